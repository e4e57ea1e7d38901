"""quelmora --when-idle as users start it at login, on a bare X server and
on sway, KWin and mutter headless: the saver starts after the watched time
without input, input ends it, and the next idle time starts it again; an
application that asks for no idleness keeps it from starting until it lets
go; SIGTERM and the end of the session end the watcher with nothing of it
left running."""

import os
import signal
import subprocess
import sys
import time
import unittest


from desktop import XServer, tool, wait_until
from wayland_desktops import Kwin, Mutter, Sway

IDLE_SECONDS = 2


def children(parent):
    """The command lines of `parent`'s child processes, by process id."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rpartition(")")[2].split()
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                arguments = cmdline.read().split(b"\0")[:-1]
        except OSError:  # ended meanwhile
            continue
        if int(fields[1]) == parent:
            found[int(entry)] = [a.decode("utf-8", "replace") for a in arguments]
    return found


class Watcher:
    """quelmora --when-idle, started as the session starts it."""

    def __init__(self, start, seconds=IDLE_SECONDS):
        self.process = start([tool("quelmora"), "--when-idle", str(seconds)])

    def savers(self):
        return [pid for pid, arguments in children(self.process.pid).items()
                if arguments == ["quelmora", "/s"]]

    def wait_for_saver(self, other_than=()):
        """The saver it starts next, once it runs."""
        found = []
        wait_until(lambda: found.extend(p for p in self.savers() if p not in other_than) or found,
                   timeout=60)
        return found[0] if found else None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rpartition(")")[2].split()[0] == "Z"
    except OSError:
        return True


class WhenIdleCases:
    """What every desktop runs through. A desktop class gives start(command),
    give_input(), and inhibitor(), a context that holds an application's
    request for no idleness."""

    def start(self, command):
        raise NotImplementedError

    def give_input(self):
        raise NotImplementedError

    def end_session(self):
        raise NotImplementedError

    def start_watcher(self, seconds=IDLE_SECONDS):
        watcher = Watcher(self.start, seconds)
        self.addCleanup(watcher.stop)
        return watcher

    def end_with_input(self, saver):
        """Input until the saver ends, as a user gives it."""
        def gone():
            self.give_input()
            return wait_until(lambda: ended(saver), timeout=1)
        return wait_until(gone, timeout=60, step=0)

    def test_the_saver_starts_when_idle_ends_on_input_and_starts_again(self):
        watcher = self.start_watcher()
        first = watcher.wait_for_saver()
        self.assertIsNotNone(first, f"no saver started: {self.errors(watcher)}")
        self.assertIn("without input, told by", self.errors(watcher))
        self.assertTrue(self.end_with_input(first), "input did not end the saver")
        second = watcher.wait_for_saver(other_than=(first,))
        self.assertIsNotNone(second, "no saver at the next idle time")
        self.assertEqual(len(watcher.savers()), 1, "two savers at once")

    def test_an_application_asking_for_no_idleness_keeps_it_from_starting(self):
        with self.inhibitor():
            watcher = self.start_watcher()
            # Three whole idle times without input.
            self.assertFalse(wait_until(watcher.savers, timeout=3 * IDLE_SECONDS + 1),
                             "the saver started while idleness was inhibited")
        # And once it lets go, an idle time later.
        self.assertIsNotNone(watcher.wait_for_saver(), "no saver after the inhibitor went")

    def test_a_termination_signal_ends_the_watcher_and_its_saver(self):
        watcher = self.start_watcher()
        saver = watcher.wait_for_saver()
        self.assertIsNotNone(saver, "no saver started")
        watcher.process.send_signal(signal.SIGTERM)
        self.assertEqual(watcher.process.wait(timeout=30), 0)
        self.assertTrue(wait_until(lambda: ended(saver), timeout=30), "the saver outlived it")

    def test_the_end_of_the_session_ends_it(self):
        watcher = self.start_watcher()
        saver = watcher.wait_for_saver()
        self.assertIsNotNone(saver, "no saver started")
        self.end_session()
        try:
            status = watcher.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail(f"the watcher outlived the session: {self.errors(watcher)} "
                      f"its children: {children(watcher.process.pid)}")
        self.assertEqual(status, 0)
        self.assertTrue(wait_until(lambda: ended(saver), timeout=30), "the saver outlived it")

    def errors(self, watcher):
        with open(watcher.process.log, errors="replace") as log:
            return log.read()


class BareXTest(WhenIdleCases, unittest.TestCase):
    """An X server with no daemon and no session bus."""

    def setUp(self):
        self.x = XServer(640, 480)
        self.addCleanup(self.close_x)

    def close_x(self):
        if self.x:
            self.x.close()
            self.x = None

    def env(self):
        env = self.x.env()
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QUELMORA_BACKEND"):
            env.pop(name, None)
        return env

    def start(self, command):
        path = os.path.join(self.x.home, f"log-{len(os.listdir(self.x.home))}")
        with open(path, "wb") as log:
            process = subprocess.Popen(command, env=self.env(), stdout=subprocess.DEVNULL,
                                       stderr=log)
        process.log = path
        return process

    def give_input(self):
        self.x.xdotool("mousemove_relative", "--", "1", "0")

    def end_session(self):
        self.close_x()

    def test_an_application_asking_for_no_idleness_keeps_it_from_starting(self):
        """On X, what a video player does while it plays: it resets the
        server's screen saver (xdg-screensaver reset) far more often than the
        watched time, which sets the server's idle time back as input does.
        A watched time many times the resets' keeps a slow machine's late
        reset from counting."""
        resets = subprocess.Popen(["sh", "-c", "while :; do xset s reset; sleep 0.1; done"],
                                  env=self.env())
        self.addCleanup(resets.wait)
        try:
            watcher = self.start_watcher(seconds=4)
            self.assertIn("told by", self.wait_for_errors(watcher, "told by"))
            self.assertFalse(wait_until(watcher.savers, timeout=2 * 4 + 1),
                             "the saver started while the screen saver was reset")
        finally:
            resets.kill()
        self.assertIsNotNone(watcher.wait_for_saver(), "no saver after the resets ended")

    def xset_saver(self):
        """The server's screen-saver timeout and cycle, as xset says them."""
        out = subprocess.run(["xset", "q"], env=self.env(), capture_output=True, text=True).stdout
        return out.split("timeout:")[1].split()[0], out.split("cycle:")[1].split()[0]

    def wait_for_errors(self, watcher, text):
        wait_until(lambda: text in self.errors(watcher), timeout=30)
        return self.errors(watcher)

    def test_it_changes_nothing_of_the_servers_and_what_changes_it_changes_nothing_for_it(self):
        subprocess.run(["xset", "s", "600", "600"], env=self.env(), check=True)
        first = self.start_watcher(seconds=IDLE_SECONDS)
        second = self.start_watcher(seconds=2 * IDLE_SECONDS)
        for watcher in (first, second):
            self.assertIn("told by", self.wait_for_errors(watcher, "told by"))
        self.assertEqual(self.xset_saver(), ("600", "600"))
        # What another watcher or the user does to the server's screen saver
        # (XScreenSaver sets its timeout to 0 as `xset s off` does): heard by
        # neither, and ending one watcher leaves the other hearing.
        subprocess.run(["xset", "s", "off"], env=self.env(), check=True)
        first.process.send_signal(signal.SIGTERM)
        self.assertEqual(first.process.wait(timeout=30), 0)
        saver = second.wait_for_saver()
        self.assertIsNotNone(saver, f"the second watcher went deaf: {self.errors(second)}")
        self.assertTrue(self.end_with_input(saver), "input did not end the saver")
        self.assertIsNotNone(second.wait_for_saver(other_than=(saver,)), "no saver the next time")
        second.process.send_signal(signal.SIGTERM)
        self.assertEqual(second.process.wait(timeout=30), 0)
        self.assertEqual(self.xset_saver(), ("0", "600"), "a watcher changed the server's settings")

    def test_not_while_xscreensaver_runs(self):
        daemon = subprocess.Popen(["xscreensaver", "-no-splash"], env=self.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(daemon.wait)
        self.addCleanup(daemon.kill)
        self.assertTrue(wait_until(lambda: "_SCREENSAVER_VERSION" in subprocess.run(
            ["xprop", "-root"], env=self.env(), capture_output=True, text=True).stdout
            or self.x.xdotool("search", "--class", "xscreensaver"), timeout=30))
        watcher = self.start_watcher()
        self.assertFalse(wait_until(watcher.savers, timeout=3 * IDLE_SECONDS + 1),
                         "the saver started beside XScreenSaver")
        self.assertIn("XScreenSaver runs", self.errors(watcher))
        # Said once an idle period, not at each watched time within one: a
        # stretch of three watched times comes that adds nothing. (XScreenSaver
        # sets the server's idle time back as it starts, which begins a new
        # period; on a loaded machine that may come after the first line.)
        def quiet_stretch():
            said = self.errors(watcher).count("XScreenSaver runs")
            time.sleep(3 * IDLE_SECONDS + 1)
            return self.errors(watcher).count("XScreenSaver runs") == said
        self.assertTrue(any(quiet_stretch() for _ in range(5)),
                        "said at each watched time of one idle period")
        self.assertEqual(watcher.savers(), [])
        # Once XScreenSaver has gone, the next watched time starts the saver:
        # nothing it did to the server deafened the watcher.
        daemon.kill()
        daemon.wait()
        self.assertIsNotNone(watcher.wait_for_saver(), "no saver after XScreenSaver went")


class WaylandWhenIdleCases(WhenIdleCases):
    """On a compositor of the tests' own, with its pointer and keyboard."""

    def setUp(self):
        self.desktop = self.make_desktop()
        self.addCleanup(self.close_desktop)

    def close_desktop(self):
        if self.desktop:
            self.desktop.close()
            self.desktop = None

    def start(self, command):
        return self.desktop.start(command)

    def give_input(self):
        self.desktop.send("move 1 0")

    def end_session(self):
        self.close_desktop()

    def inhibitor(self):
        """The test's application with an idle inhibitor on its window."""
        test = self

        class Inhibitor:
            def __enter__(self):
                self.process = subprocess.Popen(
                    test.desktop.as_user([tool("quelmora-idle-inhibitor")]),
                    env=test.desktop.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                    text=True)
                if self.process.stdout.readline().strip() != "ready":
                    raise RuntimeError("the inhibitor did not show")

            def __exit__(self, *_):
                self.process.stdin.close()
                self.process.wait()
                self.process.stdout.close()

        return Inhibitor()

    def session_bus(self):
        """The environment that names the session bus the watcher and the
        session manager's stand-in share: the desktop's own, or where it has
        none (sway here), a bus of the test's own."""
        if "DBUS_SESSION_BUS_ADDRESS" in self.desktop.env():
            return {}
        bus = subprocess.Popen(self.desktop.as_user(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"]),
            env=self.desktop.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        return {"DBUS_SESSION_BUS_ADDRESS": bus.stdout.readline().strip()}

    def test_a_refusal_is_said_once_each_idle_period(self):
        """The session manager inhibits idleness: each time the user goes
        idle, the watcher says why it starts no saver, once."""
        bus = self.session_bus()
        manager = subprocess.Popen(
            self.desktop.as_user([sys.executable, "fake_session_manager.py"]),
            env=self.desktop.env(**bus), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(manager.wait)
        self.addCleanup(manager.stdin.close)
        self.assertEqual(manager.stdout.readline().strip(), "ready")
        manager.stdin.write("inhibit\n")
        manager.stdin.flush()
        self.assertEqual(manager.stdout.readline().strip(), "ok")
        watcher = Watcher(lambda command: self.desktop.start(command, **bus))
        self.addCleanup(watcher.stop)

        def said():
            return self.errors(watcher).count("not starting the saver")
        for period in (1, 2, 3):
            self.assertTrue(wait_until(lambda: said() >= period, timeout=60),
                            f"idle period {period}: {self.errors(watcher)}")
            self.assertEqual(said(), period, "said more than once in one idle period")
            self.give_input()
        self.assertEqual(watcher.savers(), [])
        manager.stdout.close()


class SwayTest(WaylandWhenIdleCases, unittest.TestCase):
    """sway 1.7: KDE's org_kde_kwin_idle."""

    def make_desktop(self):
        return Sway()


class KwinTest(WaylandWhenIdleCases, unittest.TestCase):
    """KWin: ext_idle_notifier_v1."""

    def make_desktop(self):
        return Kwin()


class MutterTest(WaylandWhenIdleCases, unittest.TestCase):
    """mutter: GNOME's idle monitor on the session bus; inhibitors are the
    session manager's, here a stand-in for it on the same bus."""

    def make_desktop(self):
        return Mutter()

    def inhibitor(self):
        test = self

        class Inhibited:
            def __enter__(self):
                self.manager = subprocess.Popen(
                    test.desktop.as_user([sys.executable, "fake_session_manager.py"]),
                    env=test.desktop.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                    text=True)
                if self.manager.stdout.readline().strip() != "ready":
                    raise RuntimeError("the session manager did not start")
                self.command("inhibit")

            def command(self, line):
                self.manager.stdin.write(line + "\n")
                self.manager.stdin.flush()
                self.manager.stdout.readline()

            def __exit__(self, *_):
                self.command("uninhibit")
                test.addCleanup(self.close)

            def close(self):
                self.manager.stdin.close()
                self.manager.wait()
                self.manager.stdout.close()

        return Inhibited()


if __name__ == "__main__":
    unittest.main()
