"""quelmora as the only saver of a real XScreenSaver daemon on a headless X
server. The daemon will not run as root: as root, it runs as `nobody`."""

import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest

from desktop import XServer, read_journal, tool, wait_until
from test_saver_screen import assert_like_the_simulation

SETTINGS = """\
mode:		one
selected:	0
timeout:	0:30:00
cycle:		0:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
programs:	"quelmora"  {program} --root  \\n
"""


README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def readme_recipe():
    """The README's lines that make quelmora XScreenSaver's saver, as written."""
    with open(README, encoding="utf-8") as readme:
        lines = readme.read().splitlines()
    start = next(i for i, line in enumerate(lines) if "[ -e ~/.xscreensaver ]" in line)
    end = next(i for i in range(start, len(lines)) if lines[i].strip() == "```")
    return "\n".join(line.strip() for line in lines[start:end]) + "\n"


@unittest.skipUnless(shutil.which("xscreensaver"), "the xscreensaver package is not installed")
class XScreenSaverTest(unittest.TestCase):
    # The daemon's settings file before it starts; None: none yet.
    SETTINGS = SETTINGS
    # False: no daemon runs when the test begins.
    DAEMON = True

    def setUp(self):
        self.as_user = []
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            self.as_user = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                            "--clear-groups"]
        if subprocess.run([*self.as_user, "test", "-x", tool("quelmora")]).returncode != 0:
            self.skipTest("the daemon's user cannot run the built program (a private folder?)")
        self.x = XServer()
        self.home = tempfile.mkdtemp(prefix="quelmora-xss-")
        if self.as_user:
            os.chown(self.home, nobody.pw_uid, nobody.pw_gid)
        self.journal = os.path.join(self.home, "journal")
        self.log = os.path.join(self.home, "xscreensaver.log")
        if self.SETTINGS is not None:
            self.write_as_user(os.path.join(self.home, ".xscreensaver"),
                               self.SETTINGS.format(program=tool("quelmora")))
        # The bare name the README's line runs, on the daemon's PATH.
        self.bin = os.path.join(self.home, "bin")
        os.makedirs(self.bin)
        os.symlink(tool("quelmora"), os.path.join(self.bin, "quelmora"))
        self.daemon = None
        open(self.log, "wb").close()
        if not self.DAEMON:
            return
        with open(self.log, "wb") as log:
            self.daemon = subprocess.Popen(
                [*self.as_user, "xscreensaver", "-no-splash", "-verbose"], env=self.env(),
                cwd=self.home, stdout=log, stderr=subprocess.STDOUT)
        self.wait_until(lambda: self.command("-time").returncode == 0, "the daemon never answered")

    def tearDown(self):
        self.command("-exit")
        if self.daemon is not None:
            try:
                self.daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.daemon.kill()
                self.daemon.wait()
        # A daemon the README's lines started is no child of ours: its
        # server going ends whatever -exit did not.
        self.x.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def env(self):
        return {"PATH": self.bin + ":" + os.environ["PATH"], "HOME": self.home,
                "DISPLAY": self.x.display,
                "QUELMORA_JOURNAL": self.journal, "XDG_CONFIG_HOME": os.path.join(self.home, "c")}

    def write_as_user(self, path, text):
        subprocess.run([*self.as_user, "tee", path], input=text, text=True, check=True,
                       stdout=subprocess.DEVNULL)

    def command(self, *args):
        return subprocess.run([*self.as_user, "xscreensaver-command", *args], env=self.env(),
                              capture_output=True, text=True, timeout=30)

    def wait_until(self, condition, what, timeout=60):
        if wait_until(condition, timeout, step=0.1):
            return
        with open(self.log, encoding="utf-8", errors="replace") as log:
            self.fail(f"{what}\n{log.read()[-3000:]}")

    def ticks(self):
        if not os.path.exists(self.journal):
            return 0
        return sum(entry[2] == "Timer" for entry in read_journal(self.journal))

    def saver_pid(self):
        with open(self.log, encoding="utf-8", errors="replace") as log:
            found = re.search(r'forked "[^"]*quelmora --root" in pid (\d+)', log.read())
        return int(found.group(1)) if found else None

    def test_runs_in_the_daemons_window_and_the_daemon_ends_it(self):
        self.assertEqual(self.command("-activate").returncode, 0)
        self.wait_until(lambda: self.ticks() >= 20, "quelmora never ran its choreography")
        pid = self.saver_pid()
        self.assertIsNotNone(pid)
        self.assertIsNotNone(self.x.screenshot().bounding_box(), "the screen stayed black")

        self.x.xdotool("key", "space")
        self.wait_until(lambda: not os.path.exists(f"/proc/{pid}"), "quelmora was left running")
        entries = read_journal(self.journal)
        self.assertIn(("app", "Command", '"/s"'), [e[1:] for e in entries])
        self.assertNotIn("End", [e[2] for e in entries], "the daemon ended it, not its exit watch")
        assert_like_the_simulation(self, entries, self.home, screen="1024x768")
        with open(self.log, encoding="utf-8", errors="replace") as log:
            text = log.read()
        # When the daemon takes its window away before its SIGTERM arrives,
        # quelmora ends by itself with status 0, which XScreenSaver logs as
        # "exited abnormally with status 0": a race between the two, not a fault.
        self.assertNotRegex(text, r"exited abnormally with status [1-9]|\(code [1-9]|crashed|"
                                  r"core dumped|killed by signal|terminated with signal")


class ReadmeRecipeTest(XScreenSaverTest):
    """A daemon with no settings yet, and the README's lines run as they are
    written: then the daemon shows quelmora, and quelmora alone."""

    SETTINGS = None

    def test_runs_in_the_daemons_window_and_the_daemon_ends_it(self):
        # As typed at a prompt: -restart may fail with "window unexpectedly
        # deleted" when it did restart, as the README says.
        subprocess.run([*self.as_user, "sh", "-c", readme_recipe()], env=self.env(),
                       cwd=self.home, capture_output=True, timeout=60)
        self.wait_until(lambda: self.command("-time").returncode == 0,
                        "the daemon did not come back")
        seen = []
        for done in range(2):  # at random among its own, another saver would show
            # Until the last activation's drawing process has unfaded and
            # gone: an activation while it still unfades is lost.
            self.wait_until(lambda: self.log_text().count("SIGTERM: exiting") >= done,
                            "the daemon's drawing process did not end")
            self.wait_until(lambda: "non-blanked" in self.command("-time").stdout,
                            "the daemon stayed blanked")
            # The daemon that answered may be the one the restart is ending,
            # which takes no command once gone: asked again until one has
            # taken it (or a saver started, should the answer be lost).
            self.wait_until(lambda: len(self.savers_forked()) > len(seen) or
                            self.command("-activate").returncode == 0,
                            "the daemon took no activation")
            self.wait_until(lambda: len(self.savers_forked()) > len(seen), "no saver started")
            seen = self.savers_forked()
            pid = int(seen[-1][1])
            self.x.xdotool("mousemove_relative", "--", "5", "0")
            self.wait_until(lambda: not os.path.exists(f"/proc/{pid}"), "the saver was left running")
        self.assertEqual([command for command, _ in seen], ["quelmora --root"] * 2)

    def log_text(self):
        with open(self.log, encoding="utf-8", errors="replace") as log:
            return log.read()

    def savers_forked(self):
        """(command, pid) of each saver the daemon started (not its helpers)."""
        return [found for found in re.findall(r'forked "([^"]*)" in pid (\d+)', self.log_text())
                if not found[0].startswith("xscreensaver-")]


class ReadmeRecipeWithoutADaemonTest(XScreenSaverTest):
    """The README's lines where no daemon runs yet, as after Debian's package
    is installed: they start one, and it shows quelmora."""

    SETTINGS = None
    DAEMON = False

    def test_runs_in_the_daemons_window_and_the_daemon_ends_it(self):
        self.assertNotEqual(self.command("-time").returncode, 0, "a daemon was running")
        done = subprocess.run([*self.as_user, "sh", "-c", readme_recipe()], env=self.env(),
                              cwd=self.home, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.wait_until(lambda: self.command("-time").returncode == 0,
                        "the README's lines started no daemon")
        self.wait_until(lambda: self.command("-activate").returncode == 0,
                        "the daemon took no activation")
        self.wait_until(lambda: self.ticks() >= 10, "quelmora never ran its choreography")
        entries = read_journal(self.journal)
        self.assertIn(("app", "Command", '"/s"'), [e[1:] for e in entries])
        pids = self.savers_running()
        self.assertEqual(len(pids), 1, "one saver")
        self.x.xdotool("mousemove_relative", "--", "5", "0")
        self.wait_until(lambda: not os.path.exists(f"/proc/{pids[0]}"), "the saver was left running")

    def savers_running(self):
        """The pids of the savers that write this test's journal (the daemon
        that started them is no child of the test's, and logs nowhere)."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    if f"QUELMORA_JOURNAL={self.journal}".encode() in environ.read().split(b"\0"):
                        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                            if cmdline.read().split(b"\0")[:2] == [b"quelmora", b"--root"]:
                                found.append(int(pid))
            except OSError:
                continue
        return found

if __name__ == "__main__":
    unittest.main()
