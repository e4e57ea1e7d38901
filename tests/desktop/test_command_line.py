"""The Linux program's own options: help, version, mistakes, no display."""

import os
import subprocess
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
    # A daemon's window that is no window id: said, and nothing else done in its place.
    ([], {"XSCREENSAVER_WINDOW": "garbage", "DISPLAY": ":0"}, 1, "",
     "quelmora: $XSCREENSAVER_WINDOW is not a window id: 'garbage'\n"),
    (["--root"], {"XSCREENSAVER_WINDOW": "0x", "DISPLAY": ":0"}, 1, "", "not a window id"),
    (["--when-idle", "0"], {}, 2, "", "not a number of seconds from 1 to 32767: '0'"),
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

    def test_a_switch_that_matches_nothing_still_ends_at_once_in_silence(self):
        x = XServer()
        try:
            for arguments in (["-s"], ["/x"], ["/p", "1234"]):
                done = subprocess.run([tool("quelmora"), *arguments], env=x.env(),
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout), (0, ""), arguments)
        finally:
            x.close()


if __name__ == "__main__":
    unittest.main()
