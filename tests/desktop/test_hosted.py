"""The saver drawn into windows another program gives it, as screen-saver
daemons and previews do (--window-id, --root with $XSCREENSAVER_WINDOW)."""

import signal
import unittest

from Xlib import X, display

from desktop import XServer, wait_until
from test_saver_screen import Run, assert_like_the_simulation

HOST_GREY = 0x202020  # the host's own background, so that ours is told from it


class HostedTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.connection = display.Display(self.x.display)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.stop()
        self.connection.close()
        self.x.close()

    def host(self, left, top, width, height):
        screen = self.connection.screen()
        window = screen.root.create_window(left, top, width, height, 0, screen.root_depth,
                                           X.InputOutput, X.CopyFromParent,
                                           background_pixel=HOST_GREY)
        window.map()
        self.connection.sync()
        return window

    def start(self, *args, **env):
        run = Run(self.x, *args, **env)
        self.runs.append(run)
        return run

    def child_size(self, window):
        """The size of the one window the saver put inside `window`, or None."""
        children = window.query_tree().children
        if len(children) != 1:
            return None
        geometry = children[0].get_geometry()
        return geometry.width, geometry.height

    def wait_until(self, condition, what, timeout=60):
        if not wait_until(condition, timeout):
            self.fail(what)

    def ticks(self, run, count):
        self.wait_until(lambda: sum(e[2] == "Timer" for e in run.entries()) >= count,
                        f"{count} ticks never came")

    def test_a_preview_window_gets_the_choreography_at_its_size(self):
        window = self.host(100, 80, 320, 240)
        run = self.start("--window-id", hex(window.id))
        self.ticks(run, 40)
        self.assertEqual(self.child_size(window), (320, 240))
        shot = self.x.screenshot()
        inside = shot.crop(100, 80, 420, 320)
        self.assertIsNotNone(inside.bounding_box(), "nothing drawn in the window")
        self.assertEqual(inside.at(0, 0), 0, "the saver's black covers the host's grey")
        outside = shot.bounding_box(exclude=[(100, 80, 420, 320)])
        self.assertIsNone(outside, "drawn outside the host window")

        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(), 0)
        self.assertNotIn("End", [e[2] for e in run.entries()],
                         "the exit watch must leave ending to the host")
        assert_like_the_simulation(self, run.entries(), self.x.home, screen="320x240")

    def test_input_and_the_pointer_are_left_to_the_host(self):
        window = self.host(0, 0, 400, 300)
        run = self.start("--window-id", str(window.id))
        self.ticks(run, 3)
        for action in (["mousemove", "200", "150"], ["click", "1"], ["mousemove", "201", "150"],
                       ["key", "space"]):
            self.x.xdotool(*action)
        self.ticks(run, 25)  # the exit watch has looked many times since
        self.assertTrue(run.running())
        self.assertEqual(self.x.xdotool("getmouselocation", "--shell").split()[0], "X=201")

    def test_it_follows_the_window_when_it_is_resized(self):
        window = self.host(0, 0, 320, 240)
        run = self.start("--window-id", hex(window.id))
        self.ticks(run, 2)
        window.configure(width=640, height=480)
        self.connection.sync()
        self.wait_until(lambda: self.child_size(window) == (640, 480), "the saver kept its size")
        # Pictures placed from then on use the new width (4800 twips was the old one).
        seen = len(run.entries())

        def beyond_the_old_width():
            entries = run.entries()[seen:]
            width = {}
            for _, obj, member, value in entries:
                if member == "Width":
                    width[obj] = float(value)
                elif member == "Left" and float(value) + width.get(obj, 0) > 4800:
                    return True
            return False

        self.wait_until(beyond_the_old_width, "nothing was placed past the old width", timeout=90)

    def test_copies_run_side_by_side_in_their_windows_and_end_on_signals(self):
        windows = [self.host(0, 0, 300, 200), self.host(400, 300, 300, 200)]
        # One as a daemon starts it: --root and the window in the environment.
        runs = [self.start("--window-id", hex(windows[0].id)),
                self.start("--root", XSCREENSAVER_WINDOW=hex(windows[1].id))]
        for run in runs:
            self.ticks(run, 10)
        shot = self.x.screenshot()
        self.assertIsNotNone(shot.crop(0, 0, 300, 200).bounding_box())
        self.assertIsNotNone(shot.crop(400, 300, 700, 500).bounding_box())
        for run, number in zip(runs, (signal.SIGINT, signal.SIGHUP)):
            run.process.send_signal(number)
            self.assertEqual(run.wait(), 0, number)

    def test_it_ends_when_its_window_is_destroyed(self):
        window = self.host(0, 0, 320, 240)
        run = self.start("--window-id", hex(window.id))
        self.ticks(run, 2)
        window.destroy()
        self.connection.sync()
        self.assertEqual(run.wait(timeout=30), 0)

    def test_a_window_it_cannot_draw_in_is_refused_with_one_line_and_no_window_of_its_own(self):
        screen = self.connection.screen()
        input_only = screen.root.create_window(0, 0, 320, 240, 0, 0, X.InputOnly, X.CopyFromParent)
        input_only.map()
        tiny = self.host(10, 10, 8, 8)
        self.connection.sync()
        cases = [(0x7ffffff, "there is no window 0x7ffffff to draw into"),
                 (input_only.id, f"the window {hex(input_only.id)} takes input only"),
                 (tiny.id, f"the window {hex(tiny.id)} is 8x8 pixels: too small")]
        before = len(screen.root.query_tree().children)
        for window, says in cases:
            with self.subTest(window=hex(window)):
                run = self.start("--window-id", hex(window))
                self.assertEqual(run.wait(timeout=30), 1)
                errors = run.process.stderr.read()
                self.assertIn(says, errors)
                self.assertEqual(errors.count("\n"), 1, errors)
                self.assertEqual(len(screen.root.query_tree().children), before,
                                 "a window of its own was made")


if __name__ == "__main__":
    unittest.main()
