"""The commands in the README and docs/, as a newcomer types
them: every shell block parses, every program it names is there (the
repository's scripts and the build's programs at the paths given, the
system's on PATH), and the journal tool's examples, which need no display,
run as written, with /tmp/ standing for a folder of the test's own."""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), ".."))
DOCUMENTS = ["README.md", "docs/performance.md", "docs/details.md"]
# Programs a README command may name that a test machine need not have.
ELSEWHERE = {"wine", "xscreensaver-command", "sudo", "apt"}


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
    """The program each part of a command line (&&, ||, |, ;) starts."""
    for part in re.split(r"&&|\|\||[|;]", command):
        words = shlex.split(part, posix=True)
        while words and ("=" in words[0] or words[0] in ("[", "sudo")):
            words = words[1:] if words[0] != "[" else []
        if words:
            yield words[0]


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


if __name__ == "__main__":
    unittest.main()
