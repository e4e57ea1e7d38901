"""The Linux program's own options: help, version, mistakes, no display."""

import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import unittest

from desktop import XServer, tool

# (arguments, environment changes, exit status, text on stdout, text on stderr)
# None in the environment unsets the variable.
CASES = [
    (["--help"], {}, 0, "usage: quelmora", ""),
    (["-h"], {}, 0, "--window-id ID", ""),
    (["/s", "--help"], {}, 0, "usage: quelmora", ""),
    (["--version"], {}, 0, "Copyright (c) 2026", ""),
    (["/c", "--version"], {}, 0, "License MIT", ""),
    (["--saver"], {}, 2, "", "unrecognized option '--saver'; see 'quelmora --help'\n"),
    (["/s", "--foo"], {}, 2, "", "'--foo'"),
    (["--window-id"], {}, 2, "", "needs a window id"),
    (["--window-id", "twelve"], {}, 2, "", "not a window id"),
    (["-display"], {}, 2, "", "needs a display name"),
    (["--display=", "/s"], {}, 2, "", "needs a display name"),
    (["-display=:333", "/s"], {}, 2, "",
     "quelmora: unrecognized option '-display=:333' (write '-display :333' or "
     "'--display=:333'); see 'quelmora --help'\n"),
    (["/s"], {"DISPLAY": ""}, 1, "", "no display to open: DISPLAY is not set and no -display"),
    (["/c"], {"DISPLAY": None}, 1, "", "DISPLAY is not set"),
    (["/s"], {"DISPLAY": ":999"}, 1, "", 'cannot open the display ":999"'),
    (["/s"], {"DISPLAY": ":" + "9" * 300}, 1, "", "cannot open the display \":999"),
    (["/s"], {"DISPLAY": "nohost"}, 1, "", '"nohost" is not a display name'),
    (["-display", ":998", "/s"], {"DISPLAY": None}, 1, "", 'cannot open the display ":998"'),
    (["/c", "-display", ":997"], {"DISPLAY": ":0"}, 1, "", 'cannot open the display ":997"'),
    (["--root"], {"DISPLAY": ""}, 1, "", "DISPLAY is not set"),
    # A Wayland session without XWayland: X is still what is asked for.
    (["/s"], {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-0"}, 1, "",
     "cannot connect to the Wayland display wayland-0"),
    (["/s"], {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-0"}, 1, "", "DISPLAY is not set"),
    (["/s"], {"DISPLAY": ":999", "WAYLAND_DISPLAY": "wayland-0", "QUELMORA_BACKEND": "wayland"}, 1,
     "", "cannot connect to the Wayland display wayland-0"),
    (["/s"], {"QUELMORA_BACKEND": "gtk"}, 2, "", "QUELMORA_BACKEND is 'gtk'"),
    # A name too long for a socket's path: said in one short line.
    (["/s"], {"WAYLAND_DISPLAY": "w" * 4000, "XDG_RUNTIME_DIR": "/tmp",
              "QUELMORA_BACKEND": "wayland"}, 1, "",
     "its socket's path would be 4005 characters long, more than a socket's may be\n"),
    (["--when-idle"], {"WAYLAND_DISPLAY": "w" * 4000, "XDG_RUNTIME_DIR": "/tmp",
                       "DISPLAY": None}, 1, "", "more than a socket's may be"),
    # A daemon's window that is no window id: said, and nothing else done in its place.
    ([], {"XSCREENSAVER_WINDOW": "garbage", "DISPLAY": ":0"}, 1, "",
     "quelmora: $XSCREENSAVER_WINDOW is not a window id: 'garbage'\n"),
    (["--root"], {"XSCREENSAVER_WINDOW": "0x", "DISPLAY": ":0"}, 1, "", "not a window id"),
    (["--when-idle", "0"], {}, 2, "", "not a number of seconds from 1 to 32767: '0'"),
    (["--when-idle", "-5"], {}, 2, "", "not a number of seconds from 1 to 32767: '-5'"),
    (["--when-idle", "abc"], {}, 2, "", "not a number of seconds from 1 to 32767: 'abc'"),
    (["--when-idle", "/s"], {}, 2, "", "'--when-idle' takes no other switch"),
    (["--when-idle"], {"DISPLAY": None, "WAYLAND_DISPLAY": None}, 1, "",
     "quelmora: this desktop tells no idle time (no display)\n"),
    # What starts nothing needs no display.
    (["/p", "12"], {"DISPLAY": ":999"}, 0, "", ""),
    (["/x"], {"DISPLAY": None}, 0, "", ""),
]


class CommandLineTest(unittest.TestCase):
    def run_program(self, arguments, changes):
        env = {"PATH": os.environ["PATH"], "HOME": "/nonexistent"}
        for name, value in changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return subprocess.run([tool("quelmora"), *arguments], env=env, capture_output=True,
                              text=True, timeout=60)

    def test_table(self):
        for arguments, changes, status, out, err in CASES:
            with self.subTest(arguments=arguments, env=changes):
                done = self.run_program(arguments, changes)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(out, done.stdout)
                self.assertIn(err, done.stderr)
                if status:
                    self.assertEqual(done.stdout, "")
                    self.assertEqual(done.stderr.count("\n"), 1, "one line")
                    self.assertLess(len(done.stderr), 400, "a short line")
                else:
                    self.assertEqual(done.stderr, "")

    def test_output_that_cannot_be_written_is_an_error(self):
        for arguments in (["--help"], ["--version"]):
            with self.subTest(arguments=arguments), open("/dev/full", "w") as full:
                done = subprocess.run([tool("quelmora"), *arguments], stdout=full,
                                      stderr=subprocess.PIPE, text=True, timeout=60)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, "quelmora: cannot write the output: "
                                 "No space left on device\n")

    def test_output_into_a_pipe_nobody_reads_is_an_error(self):
        for arguments in (["--help"], ["--version"]):
            with self.subTest(arguments=arguments):
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    done = subprocess.run([tool("quelmora"), *arguments], stdout=writer,
                                          stderr=subprocess.PIPE, text=True, timeout=60)
                finally:
                    os.close(writer)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, "quelmora: cannot write the output: Broken pipe\n")

    def test_an_exhausted_descriptor_limit_is_said_as_such(self):
        """Under a limit of open files too low to run: status 1 and a last
        line that names the limit, at each step that needs a descriptor (the
        exit signals' pipe, the display, the watcher's hold on its saver)."""
        if "ASAN_OPTIONS" in os.environ:
            # Their checks (UndefinedBehaviorSanitizer's of an object's type,
            # LeakSanitizer's at the end) open descriptors of their own, and
            # without them report faults that are none.
            self.skipTest("the sanitizers need descriptors of their own")
        x = XServer()
        try:
            for arguments, limits in ((["/s"], (4, 5)), (["--when-idle", "1"], (4, 5, 6))):
                for limit in limits:
                    with self.subTest(arguments=arguments, limit=limit):
                        done = subprocess.run(
                            ["prlimit", f"--nofile={limit}", tool("quelmora"), *arguments],
                            env=x.env(), capture_output=True, text=True, timeout=60)
                        self.assertEqual(done.returncode, 1, done.stderr)
                        self.assertRegex(done.stderr.splitlines()[-1],
                                         "Too many open files|the limit of open files is reached")
        finally:
            x.close()

    def test_a_compositor_that_closes_the_connection_at_start_is_said_alone(self):
        """As a session ends under a saver that is just starting: the
        compositor answers, then closes. That is said in one line, with no
        X server tried after it (whose absence would be said too)."""
        folder = tempfile.mkdtemp(prefix="quelmora-closing-")
        try:
            os.chmod(folder, 0o700)
            server = socket.socket(socket.AF_UNIX)
            server.bind(os.path.join(folder, "w"))
            server.listen(1)

            def close_each():
                while True:
                    try:
                        connection, _ = server.accept()
                    except OSError:
                        return
                    connection.close()
            threading.Thread(target=close_each, daemon=True).start()
            done = self.run_program(["/s"], {"XDG_RUNTIME_DIR": folder, "WAYLAND_DISPLAY": "w",
                                             "DISPLAY": None})
            server.close()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, "quelmora: the Wayland compositor closed the connection\n")

    def test_a_switch_that_matches_nothing_still_ends_at_once_in_silence(self):
        x = XServer()
        try:
            for arguments in (["-s"], ["/x"], ["/p", "1234"]):
                done = subprocess.run([tool("quelmora"), *arguments], env=x.env(),
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout), (0, ""), arguments)
        finally:
            x.close()


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# A switch as the texts write it: /s, -h, -root, --window-id.
SWITCH = re.compile(r"(?<![\w/.$-])(--?[a-z][a-z-]*|/[a-zA-Z])(?![\w/-])")


def switches(text):
    return {found.lower() if found.startswith("/") else found for found in SWITCH.findall(text)}


class CommandLineTextsTest(unittest.TestCase):
    """--help, the README's table and the man page's OPTIONS say one
    command line: the same switches, and the same range of seconds."""

    def texts(self):
        help_text = subprocess.run([tool("quelmora"), "--help"], capture_output=True, text=True,
                                   check=True).stdout
        # The help's switches are in its usage and option lines.
        help_text = help_text.split("\nThe chosen picture")[0]
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as readme:
            section = readme.read().split("\n## The program\n")[1]
        program = next(part for part in section.split("\n\n") if part.startswith("| Command line"))
        table = "\n".join(row.split("|")[1] for row in program.splitlines()
                          if row.startswith("| `"))
        with open(os.path.join(ROOT, "data", "quelmora.6"), encoding="utf-8") as man:
            options = man.read().split("\n.SH OPTIONS\n")[1].split("\n.SH ")[0]
        lines = options.splitlines()
        items = "\n".join(lines[i + 1] for i, line in enumerate(lines) if line == ".TP")
        items = re.sub(r"\\f[BIRP]", "", items).replace("\\-", "-")
        ranges = re.sub(r"\s+", " ", re.sub(r"\\f[BIRP]", "", options).replace("\\-", "-"))
        return {"--help": (help_text, help_text), "README": (table, program),
                "man page": (items, ranges)}

    def test_the_three_texts_list_the_same_switches(self):
        texts = self.texts()
        found = {name: switches(listed) for name, (listed, _) in texts.items()}
        self.assertIn("--when-idle", found["--help"])
        self.assertIn("--display", found["--help"])
        for name, listed in found.items():
            self.assertEqual(listed, found["--help"], f"{name} and --help differ")
        for name, (_, whole) in texts.items():
            self.assertIn("1 to 32767", re.sub(r"\s+", " ", whole), f"{name}: the seconds")


if __name__ == "__main__":
    unittest.main()
