"""The commands in the README and docs/, as a newcomer types
them: every shell block parses, every program it names is there (the
repository's scripts and the build's programs at the paths given, the
system's on PATH), and the journal tool's examples, which need no display,
run as written, with /tmp/ standing for a folder of the test's own. The
recipes that change a user's files run as written in a home folder of the
test's own, as a user without sudo where the test runs as root."""

import os
import pwd
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
DOCUMENTS = ["README.md", "docs/performance.md", "docs/details.md"]
# Programs a README command may name that a test machine need not have.
ELSEWHERE = {"wine", "xscreensaver-command", "sudo", "apt"}
# The shell's own words before a command.
KEYWORDS = {"{", "}", "if", "then", "else", "fi", "!"}


def shell_blocks(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as text:
        return re.findall(r"^ *```sh\n(.*?)^ *```", text.read(), re.S | re.M)


def commands(block):
    """Each command of a block, continuation lines joined, comments gone."""
    joined = re.sub(r"\\\n\s*", " ", block)
    for line in joined.splitlines():
        line = re.sub(r"(^|\s)#.*$", "", line).strip()  # a comment to the line's end
        if line:
            yield line


def programs(command):
    """The program each part of a command line (&&, ||, |, ;, &) starts."""
    # A command substitution stands for one word; its parentheses and quotes
    # would cut the line wrongly.
    while re.search(r"\$\([^()]*\)", command):
        command = re.sub(r"\$\([^()]*\)", "WORD", command)
    lexer = shlex.shlex(command, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    starts = True
    for token in lexer:
        if token in ("&&", "||", "|", ";", "&", "(", ")"):
            starts = True
        elif starts and not ("=" in token or token == "sudo" or token in KEYWORDS):
            starts = False
            if token != "[":  # a test, which starts no program
                yield token


class ReadmeCommandsTest(unittest.TestCase):
    def test_every_block_parses_and_names_programs_that_are_there(self):
        for document in DOCUMENTS:
            for block in shell_blocks(document):
                with self.subTest(document=document, block=block.splitlines()[0]):
                    parsed = subprocess.run(["bash", "-n"], input=block, text=True,
                                            capture_output=True)
                    self.assertEqual(parsed.returncode, 0, parsed.stderr)
                    for command in commands(block):
                        for program in programs(command):
                            if "/" in program:
                                self.assertTrue(os.path.exists(os.path.join(ROOT, program)),
                                                f"{program} (in: {command})")
                            elif program not in ELSEWHERE:
                                self.assertIsNotNone(shutil.which(program),
                                                     f"{program} (in: {command})")

    def test_the_journal_tools_examples_run_as_written(self):
        folder = tempfile.mkdtemp(prefix="quelmora-readme-")
        try:
            ran = 0
            for block in shell_blocks("README.md"):
                if "quelmora-sim" not in block:
                    continue
                script = block.replace("/tmp/", folder + "/")
                done = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=ROOT,
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                self.assertIn("app End", done.stdout)
                ran += 1
            self.assertGreater(ran, 0, "no example of the journal tool")
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def readme_lines(marker):
    """The lines of the README's shell block that holds `marker`."""
    block = next(b for b in shell_blocks("README.md") if marker in b)
    return [line.strip() for line in block.splitlines()]


def as_user():
    """The command prefix that drops root's rights (to nobody), or none."""
    if os.getuid() != 0:
        return []
    nobody = pwd.getpwnam("nobody")
    return ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]


class ReadmeRecipesTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quelmora-readme-home-")
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.home, nobody.pw_uid, nobody.pw_gid)

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def run_lines(self, lines, user=True, path=None):
        env = {"HOME": self.home, "PATH": (path + ":" if path else "") + os.environ["PATH"]}
        done = subprocess.run([*(as_user() if user else []), "bash", "-euo", "pipefail", "-c",
                               "\n".join(lines)], cwd=ROOT, env=env, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        return done.stdout

    def test_the_sway_lines_start_from_the_systems_configuration(self):
        system = "/etc/sway/config"
        if not os.path.exists(system):
            self.skipTest("sway is not installed: no /etc/sway/config")
        lines = readme_lines("~/.config/sway/config")
        config = os.path.join(self.home, ".config", "sway", "config")
        with open(system, encoding="utf-8") as text:
            systems = text.read()
        exec_line = "exec quelmora --when-idle 300\n"
        # A user with no configuration gets the system's with the line added;
        # running the lines again adds nothing.
        for _ in range(2):
            self.run_lines(lines)
            with open(config, encoding="utf-8") as text:
                self.assertEqual(text.read(), systems + exec_line)
        # A configuration of the user's own is kept, the line added to it.
        own = "bindsym Mod4+Return exec foot\n"
        subprocess.run([*as_user(), "tee", config], input=own, text=True, check=True,
                       stdout=subprocess.DEVNULL)
        self.run_lines(lines)
        with open(config, encoding="utf-8") as text:
            self.assertEqual(text.read(), own + exec_line)

    def test_after_an_install_the_autostart_lines_work_and_the_uninstall_removes_only_its_own(self):
        build = os.path.join(ROOT, "build")
        install = [line.replace("build-release", build).split("#")[0]
                   for line in readme_lines("cmake --install") if "--prefix ~/.local" in line]
        uninstall = [line.replace("build-release", build).split("#")[0]
                     for line in readme_lines("scripts/uninstall") if not line.startswith("sudo")]
        self.assertEqual(len(install), 1)
        self.assertEqual(len(uninstall), 1)
        # Folders that were there before, empty: around the prefix, above it
        # and inside it where the install puts files.
        kept = [os.path.join(self.home, name) for name in
                ("empty", ".local/bin", ".local/share/man", ".local/share/doc",
                 ".local/share/applications", ".local/libexec")]
        for folder in kept:
            os.makedirs(folder)
        # The build folder is root's where the test runs as root: the
        # install writes its manifest there.
        self.run_lines(install, user=False)
        self.assertTrue(os.path.exists(os.path.join(self.home, ".local/bin/quelmora")))
        self.assertTrue(os.path.isdir(os.path.join(self.home, ".local/share/doc/quelmora")))
        # The autostart lines find the entry from the quelmora on PATH.
        self.run_lines(readme_lines("~/.config/autostart"),
                       path=os.path.join(self.home, ".local", "bin"))
        autostart = os.path.join(self.home, ".config", "autostart", "quelmora-idle.desktop")
        with open(autostart, encoding="utf-8") as entry:
            self.assertIn("Exec=quelmora --when-idle 300\n", entry.read())
        os.remove(autostart)
        shutil.rmtree(os.path.join(self.home, ".config"))
        self.run_lines(uninstall, user=False)
        left = [os.path.relpath(os.path.join(top, name), self.home)
                for top, folders, files in os.walk(self.home) for name in folders + files]
        for folder in kept:
            self.assertTrue(os.path.isdir(folder), f"{folder} was removed")
        self.assertEqual([path for path in left if not os.path.isdir(os.path.join(self.home, path))],
                         [],
                         "files left after the uninstall")
        self.assertEqual([path for path in left if "quelmora" in path], [],
                         "quelmora's folders left after the uninstall")


if __name__ == "__main__":
    unittest.main()
