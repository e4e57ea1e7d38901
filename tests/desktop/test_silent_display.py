"""A display that takes the connection and then answers nothing (a stopped
X server, a compositor that hangs, a socket nobody reads): the saver and the
watcher still end at once at SIGTERM, SIGINT and SIGHUP with status 0, and
a display silent for 10 s at start-up is one line and status 1."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from desktop import XServer, read_journal, tool, wait_until

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
# Long enough for the program to reach the wait it hangs in; what is
# checked does not depend on it.
SETTLE_S = 0.5


def no_session_bus(env):
    """The watcher asks the session bus first; these tests are about the display."""
    env = dict(env)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus"
    return env


class Silent:
    """A Wayland socket that takes connections and never reads them."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="quelmora-silent-")
        self.runtime = os.path.join(self.home, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.socket = socket.socket(socket.AF_UNIX)
        self.socket.bind(os.path.join(self.runtime, "wayland-silent"))
        self.socket.listen(16)

    def env(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   WAYLAND_DISPLAY="wayland-silent")
        return no_session_bus(env)

    def close(self):
        self.socket.close()
        shutil.rmtree(self.home, ignore_errors=True)


class SilentDisplayTest(unittest.TestCase):
    def run_program(self, env, *args):
        process = subprocess.Popen([tool("quelmora"), *args], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, process)
        return process

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
        process.wait()
        process.stderr.close()

    def assert_ends_at_each_signal(self, env, *args):
        for number in SIGNALS:
            process = self.run_program(env, *args)
            time.sleep(SETTLE_S)
            self.assertIsNone(process.poll(), f"{args} {number!r}: ended before the signal")
            process.send_signal(number)
            self.assertEqual(process.wait(timeout=30), 0, f"{args} {number!r}")

    def test_a_compositor_that_never_answers(self):
        silent = Silent()
        self.addCleanup(silent.close)
        for args in (["/s"], ["--when-idle", "5"]):
            with self.subTest(args=args):
                self.assert_ends_at_each_signal(silent.env(), *args)

    def test_a_compositor_silent_for_ten_seconds_is_one_line_and_status_1(self):
        silent = Silent()
        self.addCleanup(silent.close)
        process = self.run_program(silent.env(), "/s")
        self.assertEqual(process.wait(timeout=60), 1)
        self.assertEqual(process.stderr.read(), "quelmora: the display did not answer in 10 s\n")

    def test_a_stopped_x_server_at_start(self):
        x = XServer()
        self.addCleanup(x.close)
        os.kill(x.process.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, x.process.pid, signal.SIGCONT)
        env = no_session_bus(x.env(QUELMORA_BACKEND="x11"))
        env.pop("WAYLAND_DISPLAY", None)
        for args in (["/s"], ["--when-idle", "5"]):
            with self.subTest(args=args):
                self.assert_ends_at_each_signal(env, *args)

    def test_an_x_server_stopped_while_the_saver_runs(self):
        x = XServer()
        self.addCleanup(x.close)
        journal = os.path.join(x.home, "journal")
        env = x.env(QUELMORA_BACKEND="x11", QUELMORA_JOURNAL=journal)
        env.pop("WAYLAND_DISPLAY", None)
        for number in SIGNALS:
            process = self.run_program(env, "/s")
            self.assertTrue(wait_until(lambda: os.path.exists(journal) and any(
                e[2] == "Timer" for e in read_journal(journal)), timeout=60), "it never ticked")
            os.kill(x.process.pid, signal.SIGSTOP)
            try:
                # Ticks go on drawing into the socket until it is full and
                # the server reads nothing: the saver waits on it.
                time.sleep(3)
                process.send_signal(number)
                self.assertEqual(process.wait(timeout=30), 0, repr(number))
            finally:
                os.kill(x.process.pid, signal.SIGCONT)
            os.remove(journal)


if __name__ == "__main__":
    unittest.main()
