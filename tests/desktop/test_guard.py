"""The one-copy rule when copies start at the same moment, however each
names the display and whatever its environment."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from desktop import XServer, tool

ROUNDS = 15
DETAILS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "details.md")


def owner_recipe():
    """docs/details.md's lines that name the copy holding the saver's title."""
    with open(DETAILS, encoding="utf-8") as text:
        blocks = re.findall(r"^```sh\n(.*?)^```", text.read(), re.S | re.M)
    return next(block for block in blocks if "_QUELMORA_S0_WINDOW_quelmora" in block)


def start(home, mode, journal, display, runtime):
    """Starts one copy on `display` (a name, or ("-display", name) for the
    option with DISPLAY unset), with XDG_RUNTIME_DIR `runtime` (None: unset)."""
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               QUELMORA_JOURNAL=journal)
    env.pop("XDG_RUNTIME_DIR", None)
    if runtime is not None:
        env["XDG_RUNTIME_DIR"] = runtime
    arguments = [mode]
    if isinstance(display, tuple):
        env.pop("DISPLAY", None)
        arguments = list(display) + arguments
    else:
        env["DISPLAY"] = display
    return subprocess.Popen([tool("quelmora"), *arguments], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def showed_a_form(journal):
    with open(journal, encoding="utf-8") as lines:
        return any(" Load" in line for line in lines)


class SimultaneousStartTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quelmora-guard-")
        os.makedirs(os.path.join(self.home, "runtime"), mode=0o700)

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def race(self, modes, displays=None, runtimes=None):
        """Starts one copy per mode at once; returns how many showed a form."""
        displays = displays or [self.x.display] * len(modes)
        runtimes = runtimes or [os.path.join(self.home, "runtime")] * len(modes)
        journals = [os.path.join(self.home, f"journal-{i}") for i in range(len(modes))]
        copies = [start(self.home, *copy) for copy in zip(modes, journals, displays, runtimes)]
        try:
            # The copies that lose end by themselves; wait for them, however slow.
            deadline = time.monotonic() + 60
            while sum(c.poll() is not None for c in copies) < len(copies) - 1:
                self.assertLess(time.monotonic(), deadline, "no copy gave way")
                time.sleep(0.02)
        finally:
            for copy in copies:
                if copy.poll() is None:
                    copy.kill()
                copy.wait()
        return sum(showed_a_form(journal) for journal in journals)

    def test_exactly_one_of_two_savers_runs(self):
        for round_number in range(ROUNDS):
            self.assertEqual(self.race(["/s", "/s"]), 1, f"round {round_number}")

    def test_exactly_one_of_a_saver_and_a_dialog_runs(self):
        for round_number in range(ROUNDS):
            self.assertEqual(self.race(["/s", "/c"]), 1, f"round {round_number}")

    def test_one_display_however_it_is_named_and_whatever_the_runtime_folder(self):
        number = self.x.display.lstrip(":")
        other_runtime = os.path.join(self.home, "other-runtime")
        os.makedirs(other_runtime, mode=0o700)
        spellings = [(f":{number}", f":{number}.0", f"unix:{number}"),
                     (f"unix:{number}.0", ("-display", f":{number}"), f":{number}")]
        runtimes = [os.path.join(self.home, "runtime"), other_runtime, None]
        for round_number in range(ROUNDS):
            for displays in spellings:
                with self.subTest(round=round_number, displays=displays):
                    self.assertEqual(self.race(["/s", "/s", "/c"], list(displays), runtimes), 1)
        for folder in (os.path.join(self.home, "runtime"), other_runtime):
            self.assertEqual(os.listdir(folder), [], "nothing is kept in the runtime folder")

    def test_the_copy_holding_the_title_is_found_as_the_documents_say(self):
        journal = os.path.join(self.home, "journal")
        saver = start(self.home, "/s", journal, self.x.display, os.path.join(self.home, "runtime"))
        try:
            deadline = time.monotonic() + 60
            while not (os.path.exists(journal) and showed_a_form(journal)):
                self.assertLess(time.monotonic(), deadline, "the saver showed no form")
                self.assertIsNone(saver.poll(), "the saver ended")
                time.sleep(0.02)
            # The system's python3, which has python3-xlib, as a user's shell finds it.
            env = dict(self.x.env(), PATH="/usr/bin:" + os.environ["PATH"])
            clients = subprocess.run(["xlsclients", "-l"], env=env, capture_output=True,
                                     text=True, timeout=30, check=True).stdout
            self.assertRegex(clients, r"Name:\s+quelmora\n\s+Command:\s+\S*quelmora /s\n")
            found = subprocess.run(["bash", "-euo", "pipefail", "-c", owner_recipe()], env=env,
                                   capture_output=True, text=True, timeout=30)
            self.assertEqual(found.returncode, 0, found.stderr)
            self.assertIn(f"_NET_WM_PID(CARDINAL) = {saver.pid}\n", found.stdout)
            self.assertIn(f'WM_CLIENT_MACHINE(STRING) = "{os.uname().nodename}"', found.stdout)
            self.assertRegex(found.stdout, r'WM_COMMAND\(STRING\) = \{ "[^"]*quelmora", "/s" \}')
        finally:
            saver.kill()
            saver.wait()
        # With no copy, once the server has seen the connection go, the lines
        # print nothing.
        deadline = time.monotonic() + 30
        while True:
            nothing = subprocess.run(["bash", "-euo", "pipefail", "-c", owner_recipe()], env=env,
                                     capture_output=True, text=True, timeout=30)
            self.assertEqual(nothing.returncode, 0, nothing.stderr)
            if nothing.stdout == "" or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(nothing.stdout, "")


if __name__ == "__main__":
    unittest.main()
