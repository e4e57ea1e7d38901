"""The saver on a Wayland desktop as its users run it (swayidle timeout 300
'quelmora /s'): natively on sway's headless backend, and on its XWayland
when forced, with a pointer and a keyboard in the seat from before the saver
starts."""

import os
import signal
import subprocess
import time
import unittest
import zlib

from desktop import read_journal, tool, wait_until, write_rgb_png
from wayland_desktops import Kwin, Mutter, Sway, Weston
from test_saver_screen import assert_like_the_simulation


class SaverRun:
    """quelmora /s started from the desktop, with a journal."""

    def __init__(self, desktop, name, **env):
        self.journal = os.path.join(desktop.home, f"journal-{name}")
        self.process = desktop.start([tool("quelmora"), "/s"], QUELMORA_JOURNAL=self.journal, **env)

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
        with open(self.process.log, errors="replace") as log:
            return log.read()


class NativeSaverCases:
    """What each desktop runs through: a key, a one-device-pixel move and a
    click each end the saver, and nothing does for 5 s without input."""

    def make_desktop(self):
        raise NotImplementedError

    def setUp(self):
        self.desktop = self.make_desktop()
        self.scale = self.desktop.outputs[0][2]
        self.windows = []

    def tearDown(self):
        for window in self.windows:
            window.kill()
            window.wait()
        self.desktop.close()

    def open_window(self, command, fullscreen):
        """A window of another program, focused, with the pointer over it."""
        self.windows.append(self.desktop.open_window(command, fullscreen))

    def covered_everywhere(self):
        return all(self.desktop.covered(f"HEADLESS-{i + 1}")
                   for i in range(len(self.desktop.outputs)))

    def inputs(self):
        one_device_pixel = 1 / self.scale
        return [("a key", "key a"), ("a one-device-pixel move", f"move {one_device_pixel} 0"),
                ("a click", "click")]

    def end_with(self, run, command):
        """Whether `command` ends the saver. Where the screen can be read,
        the saver has been seen above everything and one input must do;
        elsewhere the input is given again each second, as a user would,
        since the saver may not have shown yet."""
        if not self.desktop.input_may_be_late:
            self.desktop.send(command)
            return run.wait() == 0

        def ended():
            self.desktop.send(command)
            return run.wait(timeout=1) is not None
        # Most often once is enough: a click that comes before the saver
        # shows goes to the window below, which may take the pointer for
        # itself (a toolkit's move of its window).
        time.sleep(1)
        return wait_until(ended, timeout=60, step=0) and run.wait() == 0

    def run_desktop(self, desktop, compare_journal=False, more_inputs=()):
        if hasattr(self.desktop, "point_at"):
            # The pointer rests on the saver's output, over the window if any.
            self.desktop.point_at(100, 100)
        for index, (name, command) in enumerate(self.inputs() + list(more_inputs)):
            with self.subTest(desktop=desktop, input=name):
                run = SaverRun(self.desktop, f"{desktop}-{index}".replace(" ", "-"))
                try:
                    self.assertTrue(wait_until(run.ticking, timeout=60),
                                    f"the saver never ticked: {run.errors()}")
                    if self.desktop.can_read_screen:
                        # Early, while the saver shows little but black.
                        self.assertTrue(wait_until(self.covered_everywhere, timeout=60),
                                        "the saver does not cover every output")
                    if index == 0:
                        time.sleep(5)
                        self.assertIsNone(run.process.poll(),
                                          f"the saver ended without input: {run.errors()} "
                                          f"{run.entries()[-6:]}")
                    self.assertTrue(self.end_with(run, command), f"{name} did not end the saver")
                finally:
                    run.stop()
                if compare_journal and index == 0:
                    # The journal is the simulated runtime's, tick by tick, up to the key.
                    width, height, scale = self.desktop.outputs[0]
                    assert_like_the_simulation(self, run.entries(), self.desktop.home,
                                               screen=f"{width}x{height}",
                                               twips_per_pixel=15 / scale)
                if index == 0:
                    self.assertIn("KeyDown", [e[2] for e in run.entries()])

    def test_a_window_opened_while_it_runs(self):
        """Another program's window maps over the running saver, and nothing
        grabs on Wayland: the saver keeps the top and the keyboard, so that
        each input still ends it, or it ends at once, as at a stir, saying so
        in its journal. It never runs on hidden or deaf."""
        for index, (name, command) in enumerate(self.inputs()):
            with self.subTest(input=name):
                run = SaverRun(self.desktop, f"window-{index}")
                window = None
                try:
                    self.assertTrue(wait_until(run.ticking, timeout=60),
                                    f"the saver never ticked: {run.errors()}")
                    if self.desktop.can_read_screen:
                        self.assertTrue(wait_until(self.covered_everywhere, timeout=60),
                                        "the saver does not cover every output")
                    window = self.desktop.start_window(["weston-flower"])
                    if self.desktop.can_read_screen:
                        self.assertTrue(wait_until(
                            lambda: run.process.poll() is not None or self.covered_everywhere(),
                            timeout=30), "the window shows above the saver, which runs on")
                    if run.process.poll() is None:
                        self.assertTrue(self.end_with(run, command),
                                        f"{name} did not end the saver")
                    else:
                        self.assertEqual(run.wait(), 0, run.errors())
                        self.assertIn("Deactivate", [e[2] for e in run.entries()],
                                      "it ended, not at the window's taking the keyboard")
                finally:
                    run.stop()
                    if window is not None:
                        window.kill()
                        window.wait()

    def test_on_an_empty_desktop(self):
        # Every button clicks (a wheel's turn is no click).
        self.run_desktop("empty desktop", compare_journal=True,
                         more_inputs=[("a right click", "click right"),
                                      ("a middle click", "click middle")])

    def test_over_a_focused_window(self):
        self.open_window(["weston-flower"], fullscreen=False)
        self.run_desktop("focused window")

    def test_over_a_fullscreen_window(self):
        self.open_window(["weston-fullscreen"], fullscreen=True)
        self.run_desktop("fullscreen window")

    def test_over_a_fullscreen_x_window(self):
        if not self.desktop.has_xwayland:
            self.skipTest("no XWayland on this desktop")
        self.open_window(["xclock", "-geometry", "300x300"], fullscreen=True)
        self.run_desktop("fullscreen X window")


class NativeSwayTest(NativeSaverCases, unittest.TestCase):
    """sway with one output at scale 1, and a binding of a key without a
    modifier, as users bind their volume and screenshot keys."""

    def make_desktop(self):
        return Sway(((1024, 768, 1),), xwayland=True,
                    bindings=('bindsym F12 exec touch "$HOME/F12-ran"',))

    def test_a_click_on_a_picture_ends_it(self):
        """In its first seconds the centre picture lies where a resting
        pointer often is, the middle of the screen: a click there is a stir."""
        self.desktop.point_at(512, 384)
        run = SaverRun(self.desktop, "picture-click")
        try:
            self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
            self.assertTrue(wait_until(self.covered_everywhere, timeout=60), "not covered")
            self.desktop.send("click")
            self.assertEqual(run.wait(), 0, run.errors())
            self.assertEqual([e[1] for e in run.entries() if e[2] == "Click"],
                             ["quelmora.Image1(0)"], "the click was not on the picture")
        finally:
            run.stop()

    def test_a_turn_of_the_wheel_does_not_end_it(self):
        """A wheel moves no pointer and clicks nothing."""
        self.desktop.point_at(20, 20)
        run = SaverRun(self.desktop, "wheel")
        try:
            self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
            self.assertTrue(wait_until(self.covered_everywhere, timeout=60), "not covered")
            ticks = lambda: sum(1 for e in run.entries() if e[2] == "Timer")
            for _ in range(3):
                self.desktop.send("scroll")
            before = ticks()  # two ticks later the turns have been handled
            self.assertTrue(wait_until(lambda: ticks() >= before + 2 or run.process.poll(),
                                       timeout=60))
            self.assertIsNone(run.process.poll(), "a turn of the wheel ended it")
            self.desktop.send("key a")
            self.assertEqual(run.wait(), 0)
        finally:
            run.stop()

    def test_a_key_the_desktop_binds_is_a_key_to_the_saver(self):
        """sway runs its bindings whichever window has the keyboard, unless
        the window asks it not to: the saver asks, so F12 ends it and what
        it is bound to does not run beneath it."""
        ran = os.path.join(self.desktop.home, "F12-ran")
        self.desktop.send("key F12")  # first without the saver: the binding works
        self.assertTrue(wait_until(lambda: os.path.exists(ran), timeout=30), "F12 is not bound")
        os.remove(ran)
        run = SaverRun(self.desktop, "binding")
        try:
            self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
            self.assertTrue(wait_until(self.covered_everywhere, timeout=60), "not covered")
            self.desktop.send("key F12")
            self.assertEqual(run.wait(), 0, run.errors())
            self.assertIn("KeyDown", [e[2] for e in run.entries()])
        finally:
            run.stop()
        self.desktop.msg("exec", f"touch {self.desktop.home}/later")  # after the key's command
        self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(self.desktop.home, "later")),
                                   timeout=30))
        self.assertFalse(os.path.exists(ran), "F12's command ran beneath the saver")

    def test_a_termination_signal_ends_it_normally(self):
        """As a daemon or the session ends it: status 0."""
        for name in ("TERM", "INT", "HUP"):
            with self.subTest(signal=name):
                run = SaverRun(self.desktop, f"signal-{name}")
                try:
                    self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
                    run.process.send_signal(getattr(signal, "SIG" + name))
                    self.assertEqual(run.wait(), 0)
                finally:
                    run.stop()


    def test_the_compositor_going_ends_it(self):
        """The session ends under the saver: it ends too, saying why, and
        does not spin on a connection that is gone."""
        run = SaverRun(self.desktop, "compositor-gone")
        try:
            self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
            self.desktop.end_session()
            # Reaped here for its CPU time: a saver that spins on the dead
            # connection burns a core until it notices.
            ended = []
            wait_until(lambda: ended.append(os.wait4(run.process.pid, os.WNOHANG)) or
                       ended[-1][0] != 0, timeout=60)
            self.assertNotEqual(ended[-1][0], 0, "the saver outlived its compositor")
            _, status, usage = ended[-1]
            run.process.returncode = os.waitstatus_to_exitcode(status)
            self.assertEqual(run.process.returncode, 1)
            self.assertIn("the connection to the Wayland compositor was lost", run.errors())
            self.assertLess(usage.ru_utime + usage.ru_stime, 3, "it spun on the dead connection")
        finally:
            run.stop()

    def test_a_file_size_limit_below_its_buffers_is_said_and_ends_it(self):
        """The shared memory it draws into is a file: under a file size limit
        of 0 it cannot be made, which is said in one line (on a pipe: no
        file can be written), status 1, rather than a death by SIGXFSZ."""
        process = subprocess.Popen(
            self.desktop.as_user(["prlimit", "--fsize=0", tool("quelmora"), "/s"]),
            env=self.desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            _, errors = process.communicate(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertEqual(process.returncode, 1, errors)
        self.assertEqual(errors, "quelmora: cannot make a buffer to draw in: File too large\n")


class NativeSwayXdgShellTest(NativeSaverCases, unittest.TestCase):
    """sway with the saver built without the layer shell's protocol: its
    screen is a fullscreen xdg toplevel, as on compositors that offer no
    layer shell, and shows in sway's tree as one."""

    def make_desktop(self):
        return Sway(((1024, 768, 1),), xwayland=True)

    def covered_everywhere(self):
        return '"app_id": "quelmora"' in self.desktop.msg("-t", "get_tree") and \
            super().covered_everywhere()


class NativeSwayTwoOutputsTest(NativeSaverCases, unittest.TestCase):
    """sway with the saver's output at scale 2, where one device pixel is
    half a surface unit, and a second output that gets a black cover."""

    def make_desktop(self):
        return Sway(((1024, 768, 2), (800, 600, 1)), xwayland=True)


def rgb_of_png(path):
    """The RGB bytes of a PNG of quelmora-frame's (RGBA, rows unfiltered)."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat, width = 8, b"", 0
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width = int.from_bytes(body[0:4], "big")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    rgba = b"".join(raw[row + 1:row + stride] for row in range(0, len(raw), stride))
    rgb = bytearray(len(rgba) // 4 * 3)
    for channel in range(3):
        rgb[channel::3] = rgba[channel::4]
    return bytes(rgb)


class NativeSwayFramesTest(unittest.TestCase):
    """What sway shows is, at any moment, a frame the core made: read back
    at moments of the 100-ms zoom, where the stretched picture changes size
    every tick, and of the 1-s placements, each compared pixel for pixel with
    the core's frame after the tick then shown (sway's software renderer,
    which holds a buffer until the next is attached)."""

    def setUp(self):
        self.sway = Sway(((1024, 768, 1),))

    def tearDown(self):
        self.sway.close()

    def frame_after_tick(self, tick_times, count, settings):
        """The core's frame, as RGB bytes, once `count` ticks have run."""
        path = os.path.join(self.sway.home, f"frame-{count}.png")
        if not os.path.exists(path):
            at = tick_times[count - 1] if count > 0 else 0
            chosen = ["--settings", settings] if settings else []
            subprocess.run([tool("quelmora-frame"), *chosen, "1024x768", str(at), path],
                           check=True, timeout=60)
        return rgb_of_png(path)

    def check_frames(self, wanted_ticks, settings=None):
        self.sway.point_at(20, 20)
        run = SaverRun(self.sway, "frames")
        try:
            self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
            chosen = ["--settings", settings] if settings else []
            sim = subprocess.run([tool("quelmora-sim"), *chosen, "--screen", "1024x768",
                                  "--for", "16000", "--", "/s"],
                                 capture_output=True, text=True, check=True).stdout
            tick_times = [int(line.split()[0]) for line in sim.splitlines()
                          if line.split()[1:3] == ["quelmora.Timer1", "Timer"]]
            ticks = lambda: sum(1 for e in run.entries() if e[2] == "Timer")
            mismatches = []
            for wanted in wanted_ticks:
                self.assertTrue(wait_until(lambda: ticks() >= wanted or run.process.poll(),
                                           timeout=60, step=0.005))
                before = ticks()
                shot = subprocess.run(self.sway.as_user(["grim", "-t", "ppm", "-o", "HEADLESS-1",
                                                         "-"]), env=self.sway.env(), check=True,
                                      capture_output=True).stdout
                after = ticks()
                if after >= len(tick_times):
                    break
                shown = shot[shot.index(b"255\n") + 4:]
                # The screen may still show the tick before, or already the next.
                candidates = range(max(before - 1, 0), after + 1)
                if not any(shown == self.frame_after_tick(tick_times, n, settings)
                           for n in candidates):
                    mismatches.append(f"after tick {before} ({tick_times[before - 1]} ms)")
            self.assertIsNone(run.process.poll(), run.errors())
            self.assertEqual(mismatches, [], "frames the core never made were shown")
        finally:
            run.stop()

    def test_every_frame_shown_is_one_the_core_made(self):
        # Every few ticks of the zoom (to 5.3 s), then once a placement (to 13.3 s).
        self.check_frames([*range(3, 50, 4), 55, 57, 59, 61])

    def test_a_chosen_picture_too(self):
        """A chosen 600 x 400 picture, opaque: at its natural size each
        image shows the part of it that fits, and from 13.6 s the screen's
        edge cuts them too."""
        picture = os.path.join(self.sway.home, "chosen.png")
        write_rgb_png(picture, 600, 400,
                      lambda x, y: ((x * 7 + y) & 255, (x ^ y) & 255, (y * 3) & 255))
        settings = os.path.join(self.sway.home, "config", "Velmarin.conf")
        with open(settings, "w", encoding="utf-8") as out:
            out.write(f"[quelmora]\nsaverimage={picture}\n")
        self.sway.own_files()
        self.check_frames([*range(3, 50, 8), 55, 61, *range(63, 70)], settings)


class SwayOutputUnpluggedTest(unittest.TestCase):
    """The saver's output goes while it runs (a lid closed, a monitor
    unplugged): the output left shows the pictures from then on, and no
    input ends the saver until a key does. sway nested in another, whose
    output windows can be closed."""

    def setUp(self):
        self.sway = Sway(((1024, 768, 1), (800, 600, 1)), nested=True)

    def tearDown(self):
        self.sway.close()

    def shows_pictures(self, output):
        """Whether `output` shows something of the saver beside its black."""
        shot = self.sway.screenshot(output)
        background = int.from_bytes(self.sway.background_bytes, "big")
        return any(pixel not in (0, background) for row in shot.pixels[::4] for pixel in row[::4])

    def test_the_output_left_shows_the_pictures(self):
        run = SaverRun(self.sway, "unplugged")
        try:
            self.assertTrue(wait_until(run.ticking, timeout=60),
                            f"the saver never ticked: {run.errors()}")
            self.assertTrue(wait_until(lambda: self.shows_pictures("WL-1"), timeout=60),
                            "no picture on the saver's output")
            self.sway.unplug(1)
            self.assertTrue(wait_until(lambda: self.shows_pictures("WL-2"), timeout=30),
                            "no picture on the output left")
            time.sleep(2)  # the pictures go on moving there, and nothing ends it
            self.assertIsNone(run.process.poll(), run.errors())
            self.assertTrue(self.shows_pictures("WL-2"), "the pictures went from the output left")
            self.assertTrue(any(e[2] == "Placed" for e in run.entries()), "never placed again")
            self.sway.send("key a")
            self.assertEqual(run.wait(), 0, run.errors())
        finally:
            run.stop()


class SwayXWaylandAtAFractionalScaleTest(unittest.TestCase):
    """The forced X11 saver on an output at scale 1.5, where XWayland's
    monitor is narrower than its screen: every device pixel is covered."""

    def setUp(self):
        self.sway = Sway(((1024, 768, 1.5),), xwayland=True)

    def tearDown(self):
        self.sway.close()

    def test_it_covers_the_whole_output(self):
        run = SaverRun(self.sway, "xwayland-scaled", QUELMORA_BACKEND="x11")
        try:
            self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
            background = int.from_bytes(self.sway.background_bytes, "big")

            def uncovered():
                shot = self.sway.screenshot()
                return sum(1 for row in shot.pixels for pixel in row if pixel == background)
            self.assertTrue(wait_until(lambda: uncovered() == 0, timeout=30),
                            f"{uncovered()} pixels of the desktop show")
        finally:
            run.stop()


class NativeMutterTest(NativeSaverCases, unittest.TestCase):
    """GNOME's mutter, headless, with no layer shell: a fullscreen toplevel.
    Its pointer rests where the last window left it, over a native window in
    the window cases, before the saver shows."""

    def make_desktop(self):
        return Mutter()


class NativeKwinTest(NativeSaverCases, unittest.TestCase):
    """KDE Plasma's KWin, on its virtual backend: the saver is a layer-shell
    overlay with the keyboard."""

    def make_desktop(self):
        return Kwin()


class NativeWestonTest(NativeSaverCases, unittest.TestCase):
    """weston, nested on a headless X server, with no layer shell: the saver
    is a fullscreen toplevel, and must come above a fullscreen window."""

    def make_desktop(self):
        return Weston()


class SwayXWaylandTest(unittest.TestCase):
    """The saver on sway's XWayland, as users who force X11 keep it, and the
    dialog there beside the native saver."""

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

    def test_an_output_added_or_a_window_mapped_does_not_end_it(self):
        """XWayland learns where the pointer is only when it comes over one
        of its windows, as when sway adds an output or a native window maps
        beneath a still pointer: the place it then tells is no move."""
        self.sway.point_at(100, 100)  # away from XWayland's first guess, the middle
        run = SaverRun(self.sway, "xwayland-still", QUELMORA_BACKEND="x11")
        window = None
        try:
            self.assertTrue(wait_until(run.ticking, timeout=60), "the saver never ticked")
            self.assertTrue(wait_until(self.sway.covered, timeout=60), "the saver does not show")
            self.sway.msg("create_output")
            window = self.sway.start_window(["weston-flower"])
            ticks = lambda: sum(1 for e in run.entries() if e[2] == "Timer")
            after = ticks()
            # Twenty ticks, each with its exit checks, with no input.
            self.assertTrue(wait_until(lambda: ticks() >= after + 20 or run.process.poll() is not None,
                                       timeout=60))
            self.assertIsNone(run.process.poll(),
                              f"it ended without input: {run.entries()[-4:]}")
            # The window has the keyboard now (XWayland's grab does not
            # hold it, and tells nothing of its loss); a move still ends it.
            self.sway.send("move 5 0")
            self.sway.send("move 5 0")
            self.assertEqual(run.wait(), 0)
        finally:
            run.stop()
            if window is not None:
                window.kill()
                window.wait()

    def test_the_native_saver_and_the_dialog_on_xwayland_see_each_other(self):
        """One program at a time, whichever window system each runs on: the
        saver does not start over the open dialog, nor the dialog over the
        saver."""
        dialog = self.sway.start([tool("quelmora"), "/c"])
        try:
            self.assertTrue(wait_until(lambda: '"name": "c_mesg"' in self.sway.msg("-t", "get_tree"),
                                       timeout=60),
                            f"the dialog did not show (status {dialog.poll()}): "
                            f"{open(dialog.log, errors='replace').read()[-2000:]}")
            guarded = SaverRun(self.sway, "over-the-dialog")
            self.assertEqual(guarded.wait(), 0)
            self.assertIn(("user32", "FindWindowA", '"c_mesg" 1'),
                          [e[1:] for e in guarded.entries()])
            self.assertNotIn("Timer", [e[2] for e in guarded.entries()])
        finally:
            dialog.kill()
            dialog.wait()
        saver = SaverRun(self.sway, "under-the-dialog")
        try:
            self.assertTrue(wait_until(saver.ticking, timeout=60), "the saver never ticked")
            refused = self.sway.start([tool("quelmora"), "/c"],
                                      QUELMORA_JOURNAL=os.path.join(self.sway.home, "dialog"))
            self.assertEqual(refused.wait(timeout=60), 0)
            self.assertIn(("user32", "FindWindowA", '"quelmora" 1'),
                          [e[1:] for e in read_journal(os.path.join(self.sway.home, "dialog"))])
        finally:
            saver.stop()


if __name__ == "__main__":
    unittest.main()
