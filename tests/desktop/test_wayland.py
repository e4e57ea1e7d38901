"""The saver on a Wayland desktop as its users run it (swayidle timeout 300
'quelmora /s'): natively on sway's headless backend, and on its XWayland
when forced, with a pointer and a keyboard in the seat from before the saver
starts."""

import os
import subprocess
import time
import unittest

from desktop import read_journal, tool, wait_until
from sway import Sway
from test_saver_screen import assert_like_the_simulation


class SaverRun:
    """quelmora /s started from the desktop, with a journal."""

    def __init__(self, sway, name, **env):
        self.journal = os.path.join(sway.home, f"journal-{name}")
        self.process = sway.start([tool("quelmora"), "/s"], QUELMORA_JOURNAL=self.journal, **env)

    def entries(self):
        return read_journal(self.journal) if os.path.exists(self.journal) else []

    def ticking(self):
        return any(e[2] == "Timer" for e in self.entries())

    def wait(self, timeout=30):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:  # still running: the test says so
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def errors(self):
        return self.process.stderr.read().decode("utf-8", "replace") if self.process.stderr else ""


class NativeSaverCases:
    """What each desktop runs through, on the outputs of the class."""

    outputs = ((1024, 768, 1),)

    def setUp(self):
        self.sway = Sway(self.outputs, xwayland=True)
        self.scale = self.outputs[0][2]
        self.windows = []

    def tearDown(self):
        for window in self.windows:
            window.kill()
            window.wait()
        self.sway.close()

    def open_window(self, command, fullscreen):
        """A window of another program, focused, with the pointer over it."""
        before = self.sway.msg("-t", "get_tree").count('"pid"')
        self.windows.append(self.sway.start(command))
        self.assertTrue(wait_until(lambda: self.sway.msg("-t", "get_tree").count('"pid"') > before,
                                   timeout=30), f"{command[0]} showed no window")
        if fullscreen:
            self.sway.msg("fullscreen", "enable")

    def covered_everywhere(self):
        return all(self.sway.covered(f"HEADLESS-{i + 1}") for i in range(len(self.outputs)))

    def inputs(self):
        one_device_pixel = 1 / self.scale
        return [("a key", "key a"), ("a one-device-pixel move", f"move {one_device_pixel} 0"),
                ("a click", "click")]

    def run_desktop(self, desktop, compare_journal=False):
        """Each input ends the saver, and nothing does for 5 s without one."""
        # The pointer rests on the saver's output, over the window if there is one.
        self.sway.point_at(100, 100)
        for index, (name, command) in enumerate(self.inputs()):
            with self.subTest(desktop=desktop, input=name):
                run = SaverRun(self.sway, f"{desktop}-{index}".replace(" ", "-"))
                try:
                    self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
                    self.assertTrue(wait_until(self.covered_everywhere, timeout=60),
                                    "the saver does not cover every output")
                    if index == 0:
                        time.sleep(5)
                        self.assertIsNone(run.process.poll(), "the saver ended without input")
                    self.sway.send(command)
                    self.assertEqual(run.wait(), 0, f"{name} did not end the saver")
                finally:
                    run.stop()
                if compare_journal and index == 0:
                    # The journal is the simulated runtime's, tick by tick, up to the key.
                    width, height, scale = self.outputs[0]
                    assert_like_the_simulation(self, run.entries(), self.sway.home,
                                               screen=f"{width}x{height}",
                                               twips_per_pixel=15 / scale)
                if index == 0:
                    self.assertIn("KeyDown", [e[2] for e in run.entries()])

    def test_on_an_empty_desktop(self):
        self.run_desktop("empty desktop", compare_journal=True)

    def test_over_a_focused_window(self):
        self.open_window(["weston-flower"], fullscreen=False)
        self.run_desktop("focused window")

    def test_over_a_fullscreen_window(self):
        self.open_window(["weston-flower"], fullscreen=True)
        self.run_desktop("fullscreen window")

    def test_over_a_fullscreen_x_window(self):
        self.open_window(["xclock", "-geometry", "300x300"], fullscreen=True)
        self.run_desktop("fullscreen X window")


class NativeSwayTest(NativeSaverCases, unittest.TestCase):
    """One output at scale 1."""


class NativeSwayTwoOutputsTest(NativeSaverCases, unittest.TestCase):
    """The saver's output at scale 2, where one device pixel is half a
    surface unit, and a second output that gets a black cover."""

    outputs = ((1024, 768, 2), (800, 600, 1))


class SwayXWaylandTest(unittest.TestCase):
    """The saver on sway's XWayland, as users who force X11 keep it."""

    def setUp(self):
        self.sway = Sway(xwayland=True)

    def tearDown(self):
        self.sway.close()

    def test_a_key_typed_on_an_empty_desktop_ends_the_saver(self):
        run = SaverRun(self.sway, "xwayland", QUELMORA_BACKEND="x11")
        try:
            self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
            self.assertTrue(wait_until(self.sway.covered, timeout=60), "the saver does not show")
            # The compositor gives the saver's window the keyboard once it maps
            # it, which a loaded machine may do after it shows: a key pressed
            # before that goes elsewhere, so it is pressed again, as a user
            # would, until the saver ends.
            def ended_by_a_key():
                self.sway.send("key a")
                return run.wait(timeout=1) is not None
            self.assertTrue(wait_until(ended_by_a_key, timeout=60, step=0),
                            "a key typed through the compositor did not end the saver")
            self.assertEqual(run.wait(), 0)
        finally:
            run.stop()
        self.assertIn("KeyDown", [e[2] for e in run.entries()])


if __name__ == "__main__":
    unittest.main()
