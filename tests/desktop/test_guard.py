"""The one-copy rule when copies start at the same moment."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from desktop import XServer, tool

ROUNDS = 15


def start(x, home, mode, journal):
    env = dict(os.environ, DISPLAY=x.display, HOME=home,
               XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), QUELMORA_JOURNAL=journal)
    return subprocess.Popen([tool("quelmora"), mode], env=env, stdout=subprocess.DEVNULL,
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

    def race(self, modes):
        """Starts one copy per mode at once; returns how many showed a form."""
        journals = [os.path.join(self.home, f"journal-{i}") for i in range(len(modes))]
        copies = [start(self.x, self.home, mode, journal) for mode, journal in zip(modes, journals)]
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


if __name__ == "__main__":
    unittest.main()
