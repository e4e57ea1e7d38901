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
    (["/s"], {"DISPLAY": ""}, 1, "", 'cannot open the display ""; is DISPLAY set?\n'),
    (["/c"], {"DISPLAY": None}, 1, "", "is DISPLAY set?"),
    (["/p", "12"], {"DISPLAY": ":999"}, 1, "", 'cannot open the display ":999"'),
    (["--root"], {"DISPLAY": ""}, 1, "", "is DISPLAY set?"),
    # A Wayland session without XWayland: X is still what is asked for.
    (["/s"], {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-0"}, 1, "", "is DISPLAY set?"),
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
