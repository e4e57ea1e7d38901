"""The built quelmora program on a headless X server with no window manager."""

import os
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from Xlib import Xatom, display

from desktop import OtherWindow, Screenshot, XorgDummy, XServer, read_journal, tool, wait_until

SET_MEMBERS = {"Left", "Top", "Width", "Height", "Visible", "Picture", "Interval",
               "MousePointer", "MouseIcon"}


class Run:
    """One start of the program, with its journal."""

    def __init__(self, x, *args, **env):
        handle, self.journal = tempfile.mkstemp(prefix="journal-", dir=x.home)
        os.close(handle)
        self.process = subprocess.Popen([tool("quelmora"), *args],
                                        env=x.env(QUELMORA_JOURNAL=self.journal, **env),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def wait(self, timeout=10):
        self.process.wait(timeout=timeout)
        return self.process.returncode

    def running(self):
        return self.process.poll() is None

    def entries(self):
        return read_journal(self.journal)

    def wait_for(self, obj, member, value=None, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for entry in self.entries():
                if entry[1] == obj and entry[2] == member and value in (None, entry[3]):
                    return entry
            time.sleep(0.02)
        raise AssertionError(f"the journal never had {obj} {member} {value}")

    def stop(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        for pipe in (self.process.stdout, self.process.stderr):
            if pipe is not None:
                pipe.close()


def write_png_bomb(path, size):
    """A PNG whose header claims 65535 x 65535 pixels of 16-bit RGBA, followed
    by about `size` bytes of deflated zeros (each kilobyte a mebibyte)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    deflate = zlib.compressobj(9)
    zeros = bytes(1 << 20)
    first = deflate.compress(zeros) + deflate.flush(zlib.Z_FULL_FLUSH)
    again = deflate.compress(zeros) + deflate.flush(zlib.Z_FULL_FLUSH)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" +
                  chunk(b"IHDR", struct.pack(">IIBBBBB", 65535, 65535, 16, 6, 0, 0, 0)) +
                  chunk(b"IDAT", first + again * ((size - len(first)) // len(again))) +
                  chunk(b"IEND", b""))


class SaverScreenTest(unittest.TestCase):
    WINDOW_MANAGER = False

    def setUp(self):
        self.x = XServer(window_manager=self.WINDOW_MANAGER)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.stop()
        self.x.close()

    def start(self, *args):
        run = Run(self.x, *args)
        self.runs.append(run)
        return run

    def last_set(self, entries, obj, member):
        values = [e[3] for e in entries if e[1] == obj and e[2] == member]
        return float(values[-1])

    def test_window_covers_the_screen_and_a_key_ends_it(self):
        run = self.start("/s")
        window = self.x.wait_for_window("quelmora")
        self.assertEqual(self.x.geometry(window), (0, 0, 1024, 768))
        self.x.xdotool("key", "a")
        self.assertEqual(run.wait(), 0)
        self.assertIsNone(self.x.visible_window("quelmora"))
        self.assertIn("KeyDown", [e[2] for e in run.entries()])

    def capture_between_ticks(self, run, attempts=20):
        """A screenshot and the journal as it stood while it was taken: the
        capture alone lies between the two looks at the journal, and is taken
        again if a tick ran meanwhile, however slow the machine."""
        for _ in range(attempts):
            before = run.entries()
            data = self.x.capture()
            if len(run.entries()) == len(before):
                return Screenshot.from_xwd(data), before
        self.fail(f"a tick ran during each of {attempts} captures")

    def test_screenshot_shows_the_pictures_where_the_journal_puts_them(self):
        run = self.start("/s")
        run.wait_for("quelmora.Image1(1)", "Visible", "True")
        shot, before = self.capture_between_ticks(run)

        def rect(slot):
            obj = f"quelmora.Image1({slot})"
            left, top = (round(self.last_set(before, obj, m) / 15) for m in ("Left", "Top"))
            return left, top

        # The centre picture, stretched to pic_w and centred; slot 1, placed
        # first, at (9, 7) of the grid until the sweeps begin.
        width = self.last_set(before, "quelmora.Image1(0)", "Width")
        left, top = rect(0)
        size = round(width / 15)
        self.assertEqual(rect(1), (560, 320))
        satellites = [rect(i) + (rect(i)[0] + 32, rect(i)[1] + 32) for i in (1, 2, 3, 4, 6, 7, 8, 9)
                      if self.last_set_text(before, f"quelmora.Image1({i})", "Visible") == "True"]
        centre = shot.bounding_box(exclude=satellites)
        self.assertIsNotNone(centre)
        self.assertGreaterEqual(centre[0], left)
        self.assertGreaterEqual(centre[1], top)
        self.assertLessEqual(centre[2], left + size)
        self.assertLessEqual(centre[3], top + size)
        self.assertGreater(centre[2] - centre[0], 0.9 * size, "the picture fills its width")
        # The satellite at its natural 32 x 32 pixels.
        box = shot.bounding_box(inside=satellites[0])
        self.assertIsNotNone(box)
        self.assertLessEqual(box[2] - box[0], 32)
        self.assertGreaterEqual(box[2] - box[0], 28)
        # Transparent pixels show the black form.
        self.assertEqual(shot.at(5, 5), 0)
        run.stop()

    def last_set_text(self, entries, obj, member):
        values = [e[3] for e in entries if e[1] == obj and e[2] == member]
        return values[-1] if values else None

    def test_a_one_pixel_move_ends_it_at_the_next_check(self):
        run = self.start("/s")
        self.x.wait_for_window("quelmora")
        time.sleep(0.5)
        self.x.xdotool("mousemove_relative", "--", "1", "0")
        self.assertEqual(run.wait(), 0)
        entries = run.entries()
        moved = next(i for i, e in enumerate(entries)
                     if e[2] == "GetCursorPos" and e[3] == "513 384")
        self.assertEqual([e[1:3] for e in entries[moved + 1:moved + 3]],
                         [("quelmora", "MousePointer"), ("quelmora", "Unload")])
        self.assertEqual(entries[-1][1:3], ("app", "End"))
        reads = [e[3] for e in entries[:moved] if e[2] == "GetCursorPos"]
        self.assertTrue(reads and set(reads) == {"512 384"}, "only the move itself was seen")

    def test_a_click_on_a_picture_ends_it(self):
        run = self.start("/s")
        run.wait_for("quelmora.Image1(1)", "Visible", "True")
        self.x.xdotool("click", "1")  # the pointer rests on the centre picture
        self.assertEqual(run.wait(), 0)
        self.assertEqual([e[1] for e in run.entries() if e[2] == "Click"], ["quelmora.Image1(0)"])

    def test_a_click_of_any_button_ends_it_and_a_turn_of_the_wheel_does_not(self):
        subprocess.run(["xdotool", "mousemove", "3", "3"], env=self.x.env(), check=True)
        for button in ("2", "3"):
            with self.subTest(button=button):
                run = self.start("/s")
                self.x.wait_for_window("quelmora")
                ticks = lambda: sum(1 for e in run.entries() if e[2] == "Timer")
                self.assertTrue(wait_until(lambda: ticks() > 0), "the saver never ticked")
                for wheel in ("4", "5", "6", "7"):
                    self.x.xdotool("click", wheel)
                before = ticks()  # two ticks later the turns have been handled
                self.assertTrue(wait_until(lambda: ticks() >= before + 2 or not run.running()))
                self.assertTrue(run.running(), "a turn of the wheel ended it")
                self.x.xdotool("click", button)
                self.assertEqual(run.wait(), 0)
                self.assertIn(("quelmora", "Click"), [e[1:3] for e in run.entries()])

    def test_a_click_without_a_move_on_the_bare_form_ends_it(self):
        subprocess.run(["xdotool", "mousemove", "3", "3"], env=self.x.env(), check=True)
        run = self.start("/s")
        self.x.wait_for_window("quelmora")
        time.sleep(0.3)
        self.x.xdotool("click", "1")
        self.assertEqual(run.wait(), 0)
        members = [e[1:3] for e in run.entries()]
        self.assertIn(("quelmora", "Click"), members)

    def test_a_second_copy_exits_at_once(self):
        first = self.start("/s")
        self.x.wait_for_window("quelmora")
        for args in (["/s"], ["/c"], []):
            second = self.start(*args)
            self.assertEqual(second.wait(timeout=60), 0)
            self.assertNotIn("Load", [e[2] for e in second.entries()])
        self.assertTrue(first.running())

    def test_a_killed_copy_does_not_block_the_next(self):
        first = self.start("/s")
        self.x.wait_for_window("quelmora")
        first.process.send_signal(signal.SIGKILL)
        first.process.wait()
        second = self.start("/s")
        self.x.wait_for_window("quelmora")
        self.assertTrue(second.running())

    def test_a_journal_that_fills_up_ends_the_program_with_an_error(self):
        # A file-size limit stands for a full disk: writes past it fail.
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        for mode in ("/s", "/c"):
            with self.subTest(mode=mode), \
                    tempfile.NamedTemporaryFile(dir=self.x.home, prefix="journal-") as journal:
                done = subprocess.run([tool("quelmora"), mode], preexec_fn=limited,
                                      env=self.x.env(QUELMORA_JOURNAL=journal.name),
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stderr, f"quelmora: cannot write the journal {journal.name}: "
                                 "File too large\n")

    def test_preview_and_unknown_switches_show_nothing(self):
        for args in (["/p", "1234"], ["/x"], ["-s"]):
            run = self.start(*args)
            self.assertEqual(run.wait(timeout=60), 0, args)
            members = [e[2] for e in run.entries()]
            self.assertNotIn("Load", members, args)
            self.assertEqual(members[-1], "End", args)

    def test_help_and_version(self):
        for flag, text in (("--help", "usage: quelmora"), ("--version", "quelmora 1.12")):
            out = subprocess.run([tool("quelmora"), flag], capture_output=True, text=True,
                                 env={"PATH": os.environ["PATH"]}, check=True).stdout
            self.assertIn(text, out)


    def test_signals_end_it_normally(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            run = self.start("/s")
            self.x.wait_for_window("quelmora")
            run.process.send_signal(number)
            self.assertEqual(run.wait(timeout=30), 0, number)

    def test_a_signal_while_it_loads_ends_it_normally(self):
        # AddressSanitizer wants its runtime first of the libraries loaded,
        # and a preloaded one comes before it (the option is AddressSanitizer's
        # alone; other builds ignore it).
        options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                         "verify_asan_link_order=0"]))
        run = Run(self.x, "/s", LD_PRELOAD=tool("quelmora-sigterm-at-load"), ASAN_OPTIONS=options)
        self.runs.append(run)
        self.assertEqual(run.wait(timeout=30), 0)

    def test_a_picture_claiming_too_much_is_refused_at_its_header(self):
        """20 MiB of compressed zeros behind a header that claims 65535 x
        65535 pixels: inflated, a minute of CPU during which no signal is
        heard. Run under a CPU limit of 10 s, it must show the built-in
        picture, tick, and end at SIGTERM with status 0."""
        bomb = os.path.join(self.x.home, "bomb.png")
        write_png_bomb(bomb, 20 << 20)
        os.makedirs(self.x.config_dir(), exist_ok=True)
        with open(os.path.join(self.x.config_dir(), "Velmarin.conf"), "w", encoding="utf-8") as f:
            f.write(f"[quelmora]\nsaverimage={bomb}\n")
        journal = os.path.join(self.x.home, "bomb-journal")
        saver = subprocess.Popen(["prlimit", "--cpu=10", tool("quelmora"), "/s"],
                                 env=self.x.env(QUELMORA_JOURNAL=journal),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            ticked = wait_until(lambda: os.path.exists(journal) and any(
                e[2] == "Timer" for e in read_journal(journal)), timeout=60)
            self.assertTrue(ticked, f"it never ticked (status {saver.poll()})")
            saver.send_signal(signal.SIGTERM)
            self.assertEqual(saver.wait(timeout=30), 0)
        finally:
            if saver.poll() is None:
                saver.kill()
                saver.wait()
        loads = [e[3] for e in read_journal(journal) if e[2] == "LoadPicture"]
        self.assertTrue(loads and loads[0].endswith("Error 481"), loads)

    def test_the_x_server_going_away_ends_it_with_status_1(self):
        run = self.start("/s")
        self.x.wait_for_window("quelmora")
        self.x.process.kill()
        self.x.process.wait()
        self.assertEqual(run.wait(timeout=30), 1)
        self.assertIn("connection to the X server was lost", run.process.stderr.read())

    def test_the_pointer_over_it_is_hidden(self):
        self.assertGreater(visible_pointer_pixels(self.x), 0, "the normal pointer at first")
        run = self.start("/s")
        self.x.wait_for_window("quelmora")
        self.assertTrue(wait_until(lambda: visible_pointer_pixels(self.x) == 0),
                        "the pointer is still drawn over the saver")
        self.x.xdotool("key", "a")
        self.assertEqual(run.wait(), 0)


def visible_pointer_pixels(x):
    """How many pixels of the pointer the server draws now (XFixes)."""
    connection = display.Display(x.display)
    try:
        connection.xfixes_query_version()
        image = connection.xfixes_get_cursor_image(connection.screen().root)
        return sum(1 for pixel in image.cursor_image if pixel >> 24)
    finally:
        connection.close()


def mapped_top_level_windows(x):
    """(left, top, width, height) of each mapped child of the root window."""
    connection = display.Display(x.display)
    try:
        found = []
        for child in connection.screen().root.query_tree().children:
            if child.get_attributes().map_state == 2:  # viewable
                g = child.get_geometry()
                found.append((g.x, g.y, g.width, g.height))
        return found
    finally:
        connection.close()


class SaverScreenUnderAWindowManagerTest(SaverScreenTest):
    """The same, with a window manager that could get in the way."""
    WINDOW_MANAGER = True

    def test_it_goes_above_a_window_kept_on_top(self):
        connection = display.Display(self.x.display)
        try:
            screen = connection.screen()
            window = screen.root.create_window(0, 0, 300, 200, 0, screen.root_depth,
                                               background_pixel=screen.white_pixel)
            window.change_property(connection.intern_atom("_NET_WM_STATE"), Xatom.ATOM, 32,
                                   [connection.intern_atom("_NET_WM_STATE_ABOVE")])
            window.set_wm_name("kept on top")
            window.map()
            connection.sync()
            def shown():
                # Asked again each time: a window manager still starting up
                # may have dropped the first request.
                window.map()
                connection.sync()
                return window.get_attributes().map_state == 2
            self.assertTrue(wait_until(shown, step=0.2), "the window manager never showed the window")
            left, top, width, height = self.x.geometry(str(window.id))
            middle = (left + 5, top + 5)  # clear of the pictures at the centre
            self.assertTrue(wait_until(lambda: self.x.screenshot().at(*middle) == 0xFFFFFF))
            run = self.start("/s")
            self.x.wait_for_window("quelmora")
            self.assertTrue(wait_until(lambda: self.x.screenshot().at(*middle) == 0),
                            "the window kept on top still shows")
            self.x.xdotool("key", "a")
            self.assertEqual(run.wait(), 0)
        finally:
            connection.close()


    def test_a_window_mapped_while_it_runs_stays_beneath_it(self):
        """The grabs and the saver's place above every window hold: a window
        that maps mid-run neither shows nor takes the keys."""
        run = self.start("/s")
        self.x.wait_for_window("quelmora")
        window = OtherWindow(self.x, "mapped mid-run")
        try:
            self.assertTrue(window.shown, "the window manager never showed the window")
            self.assertEqual(self.x.screenshot().at(window.left + 5, window.top + 5), 0,
                             "the window shows above the saver")
            self.assertIsNone(run.process.poll(), "the window ended the saver")
            self.x.xdotool("key", "a")
            self.assertEqual(run.wait(), 0)
        finally:
            window.close()


class TwoMonitorsTest(unittest.TestCase):
    """Two RandR monitors side by side, 800 x 600 and 640 x 480, either primary."""

    def test_the_saver_is_on_the_primary_and_the_other_is_covered(self):
        for left_primary in (True, False):
            with self.subTest(left_primary=left_primary):
                x = XServer(width=1440, height=600)
                try:
                    self.check(x, left_primary)
                finally:
                    x.close()

    def check(self, x, left_primary):
        left = ("*left" if left_primary else "left", "800/211x600/158+0+0", "screen")
        right = ("right" if left_primary else "*right", "640/169x480/127+800+0", "none")
        for monitor in (left, right):
            subprocess.run(["xrandr", "--setmonitor", *monitor], env=x.env(), check=True)
        run = Run(x, "/s")
        try:
            window = x.wait_for_window("quelmora")
            primary = (0, 0, 800, 600) if left_primary else (800, 0, 640, 480)
            other = (800, 0, 640, 480) if left_primary else (0, 0, 800, 600)
            self.assertEqual(x.geometry(window), primary)
            self.assertIn(other, mapped_top_level_windows(x), "no cover on the other monitor")
            x.xdotool("key", "a")
            self.assertEqual(run.wait(), 0)
        finally:
            run.stop()


class MonitorUnpluggedTest(unittest.TestCase):
    """The saver's monitor is unplugged while it runs (a lid closed, a cable
    pulled): the saver moves to the monitor left and goes on showing its
    pictures there, and no input ends it until a key does."""

    def test_the_saver_moves_to_the_monitor_left(self):
        # Real RandR outputs, which the server tells of when one goes off
        # (Xvfb's monitors change without a word). The saver is on the
        # right one, the primary.
        if os.geteuid() != 0:
            self.skipTest("Xorg's dummy driver needs root")
        x = XorgDummy()
        self.addCleanup(x.close)
        x.set_outputs(1024, 768, 1)
        run = Run(x, "/s")
        self.addCleanup(run.stop)
        window = x.wait_for_window("quelmora")
        self.assertEqual(x.geometry(window), (1024, 0, 1024, 768))
        run.wait_for("quelmora.Image1(1)", "Visible", "True")
        subprocess.run(["xrandr", "--output", "DUMMY1", "--off"], env=x.env(), check=True)
        self.assertTrue(wait_until(lambda: x.geometry(window) == (0, 0, 1024, 768), timeout=30),
                        f"the saver stays at {x.geometry(window)}")
        self.assertTrue(wait_until(lambda: any(any(row) for row in Screenshot.from_xwd(
            x.capture()).crop(0, 0, 1024, 768).pixels), timeout=30),
            "no picture shows on the monitor left")
        self.assertTrue(run.running(), "it ended with no input")
        self.assertEqual([e for e in run.entries() if e[2] == "Placed"][-1][3], "0 0 1024 768 0")
        x.xdotool("key", "a")
        self.assertEqual(run.wait(timeout=30), 0)


def cpu_ticks(pid):
    """User and system CPU of a process so far, in clock ticks."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rpartition(")")[2].split()
    return int(fields[11]) + int(fields[12])


class MonitorLayoutsTest(unittest.TestCase):
    """Monitors that show the same pixels: a projector mirroring the laptop,
    three clones, one inside another, one overlapping the primary or reaching
    beyond the screen. The saver draws, the server stays idle between ticks,
    and a key, a move and SIGTERM each end it."""

    LAYOUTS = {
        "mirrored": [("M2", "1024/50x768/40+0+0", "none")],
        "three clones": [("M2", "1024/50x768/40+0+0", "none"), ("M3", "1024/50x768/40+0+0", "none")],
        "inside the primary": [("M2", "640/50x480/40+100+100", "none")],
        "overlapping": [("*A", "600/50x768/40+0+0", "screen"), ("B", "600/50x768/40+424+0", "none")],
        "beyond the screen": [("*A", "1024/50x768/40+0+0", "screen"),
                              ("C", "1024/50x768/40+500+400", "none")],
    }

    def test_each_layout(self):
        endings = ("key", "move", "SIGTERM")
        for index, (name, monitors) in enumerate(self.LAYOUTS.items()):
            with self.subTest(layout=name):
                x = XServer(width=1024, height=768)
                try:
                    for monitor in monitors:
                        subprocess.run(["xrandr", "--setmonitor", *monitor], env=x.env(),
                                       check=True)
                    self.check(x, endings[index % len(endings)])
                finally:
                    x.close()

    def check(self, x, ending):
        run = Run(x, "/s")
        try:
            run.wait_for("quelmora.Image1(1)", "Visible", "True")
            self.assertTrue(wait_until(lambda: any(
                any(row) for row in Screenshot.from_xwd(x.capture()).crop(0, 0, 600, 768).pixels),
                timeout=30), "no picture drawn")
            # Between ticks the server has little to do: a storm of raises
            # keeps it busy all the time.
            before, started = cpu_ticks(x.process.pid), time.monotonic()
            time.sleep(2)
            busy = (cpu_ticks(x.process.pid) - before) / os.sysconf("SC_CLK_TCK")
            self.assertLess(busy, 0.5 * (time.monotonic() - started), "the X server is kept busy")
            if ending == "key":
                x.xdotool("key", "a")
            elif ending == "move":
                x.xdotool("mousemove_relative", "--", "1", "0")
            else:
                run.process.send_signal(signal.SIGTERM)
            self.assertEqual(run.wait(timeout=30), 0)
        finally:
            run.stop()


def root_size(x):
    connection = display.Display(x.display)
    try:
        geometry = connection.screen().root.get_geometry()
        return geometry.width, geometry.height
    finally:
        connection.close()


class ChangingScreenTest(unittest.TestCase):
    """The screen grows while the saver runs (a monitor plugged in, a higher
    resolution): the new part is covered black; it shrinks again: the
    covers go. The saver's own window stays where it was placed."""

    def test_the_new_part_of_a_grown_screen_is_covered(self):
        x = XServer(1024, 768)
        try:
            env = x.env()
            # Xvfb grows only back up to the size it started with. Its output
            # cannot be made smaller: the shrink turns it off (and says so
            # with an error), leaving the root's size as the one monitor.
            subprocess.run(["xrandr", "--fb", "800x600"], env=env, capture_output=True)
            self.assertEqual(root_size(x), (800, 600))
            # A desktop that shows where nothing covers it.
            subprocess.run(["xsetroot", "-solid", "#ff0000"], env=env, check=True)
            run = Run(x, "/s")
            try:
                window = x.wait_for_window("quelmora")
                self.assertEqual(x.geometry(window), (0, 0, 800, 600))
                subprocess.run(["xrandr", "--fb", "1024x768"], env=env, check=True)

                def new_part_black():
                    shot = Screenshot.from_xwd(x.capture())
                    return shot.width == 1024 and not any(
                        any(row) for row in shot.crop(0, 600, 1024, 768).pixels) and not any(
                        any(row) for row in shot.crop(800, 0, 1024, 600).pixels)
                self.assertTrue(wait_until(new_part_black, timeout=30),
                                "the grown part of the screen is not covered")
                subprocess.run(["xrandr", "--fb", "800x600"], env=env, check=True)
                self.assertTrue(wait_until(
                    lambda: mapped_top_level_windows(x) == [(0, 0, 800, 600)], timeout=30),
                    f"covers left over: {mapped_top_level_windows(x)}")
                self.assertEqual(x.geometry(window), (0, 0, 800, 600))
                x.xdotool("key", "a")
                self.assertEqual(run.wait(timeout=30), 0)
            finally:
                run.stop()
        finally:
            x.close()


class OnePictureHeldOnceTest(unittest.TestCase):
    """Ten copies of one picture cost the X server one copy of it (and one
    of each width it is scaled to), not one a copy: its pixmap memory for
    the saver, asked through X-Resource, over the first 12 s, when most
    copies show."""

    SIDE = 256

    def test_the_server_holds_few_copies(self):
        x = XServer(1024, 768)
        try:
            picture = os.path.join(x.home, "picture.png")
            Screenshot(self.SIDE, self.SIDE, [[(px * 5 + py) & 0xFFFFFF for px in range(self.SIDE)]
                                              for py in range(self.SIDE)]).save_png(picture)
            os.makedirs(x.config_dir(), exist_ok=True)
            with open(os.path.join(x.config_dir(), "Velmarin.conf"), "w", encoding="utf-8") as f:
                f.write(f"[quelmora]\nsaverimage={picture}\n")
            run = Run(x, "/s")
            connection = display.Display(x.display)
            try:
                window = int(x.wait_for_window("quelmora"), 0)
                most = 0

                def sampled_to_12_s():
                    nonlocal most
                    most = max(most, connection.res_query_client_pixmap_bytes(window).bytes)
                    return any(e[2] == "Timer" and e[0] >= 12000 for e in run.entries())
                self.assertTrue(wait_until(sampled_to_12_s, timeout=120, step=0.02))
                copies = most / (self.SIDE * self.SIDE * 4)
                self.assertGreaterEqual(copies, 1, "the picture was never held")
                self.assertLess(copies, 4, f"the server held {copies:.1f} copies")
            finally:
                connection.close()
                run.stop()
        finally:
            x.close()


class NoRenderServer(XServer):
    """An X server without RENDER, as some VNC and remote servers are."""

    def server_command(self, display_fd, width, height, dpi):
        return super().server_command(display_fd, width, height, dpi) + ["-extension", "RENDER"]


class NoRenderTest(unittest.TestCase):
    """A server without what the saver draws with is refused at once, in one
    line that names it, with status 1, on its own and hosted alike."""

    def test_refused_at_once(self):
        x = NoRenderServer(640, 480)
        try:
            for switch in ("/s", "--root"):
                with self.subTest(switch=switch):
                    run = Run(x, switch)
                    try:
                        self.assertEqual(run.wait(timeout=30), 1)
                        self.assertEqual(run.process.stderr.read(),
                                         "quelmora: the X server has no RENDER extension, "
                                         "which quelmora draws with\n")
                    finally:
                        run.stop()
        finally:
            x.close()


class HeldKeyboardTest(unittest.TestCase):
    """Another program holds the keyboard (a menu left open): the saver says
    so in one line once it has stopped trying, runs on, and a move ends it."""

    def test_a_held_keyboard_is_said_and_a_move_still_ends_it(self):
        x = XServer(640, 480)
        holder = display.Display(x.display)
        try:
            root = holder.screen().root
            self.assertEqual(root.grab_keyboard(False, 1, 1, 0), 0)  # GrabSuccess
            holder.sync()
            run = Run(x, "/s")
            try:
                # Its tries end 2 s after it shows (on the journal's clock):
                # a tick well after that follows the round that said so.
                self.assertTrue(wait_until(lambda: any(
                    e[2] == "Timer" and e[0] >= 3100 for e in run.entries()), timeout=60))
                x.xdotool("mousemove_relative", "--", "1", "0")
                self.assertEqual(run.wait(timeout=30), 0)
                self.assertIn("quelmora: cannot take the keyboard from the program that holds it",
                              run.process.stderr.read())
            finally:
                run.stop()
        finally:
            holder.close()
            x.close()


class RealAgainstSimulatedTest(unittest.TestCase):
    """Forty real seconds give the same journal as the simulated runtime."""

    def setUp(self):
        self.x = XServer()

    def tearDown(self):
        self.x.close()

    def test_property_sets_match_and_no_tick_comes_early(self):
        run = Run(self.x, "/s")
        try:
            self.x.wait_for_window("quelmora")
            # A whole cycle, however long a loaded machine takes for it.
            self.assertTrue(wait_until(lambda: len(split_ticks(run.entries())) >= 132,
                                       timeout=200, step=0.5), "no whole cycle ran")
            self.x.xdotool("key", "space")
            self.assertEqual(run.wait(), 0)
        finally:
            run.stop()
        real = split_ticks(run.entries())
        self.assertGreaterEqual(len(real), 129, "a whole cycle ran")
        drift = assert_like_the_simulation(self, run.entries(), self.x.home)
        print(f"\n{len(real) - 2} ticks compared; largest tick time difference {drift} ms",
              file=sys.stderr)


def assert_like_the_simulation(case, entries, folder, screen=None, twips_per_pixel=None):
    """Every tick of a real journal sets what the simulated runtime's does
    (scatter positions aside, which are random), and none comes early.
    Returns the largest difference in tick times, in ms."""
    real = split_ticks(entries)
    screen_args = ["--screen", screen] if screen else []
    if twips_per_pixel:
        screen_args += ["--twips-per-pixel", str(twips_per_pixel)]
    sim_out = subprocess.run([tool("quelmora-sim"), *screen_args, "--for", str(real[-1][0] + 1),
                              "--", "/s"], capture_output=True, text=True, check=True).stdout
    sim_path = os.path.join(folder, "sim.txt")
    with open(sim_path, "w", encoding="utf-8") as f:
        f.write(sim_out)
    simulated = split_ticks(read_journal(sim_path))
    assert_sets_match(case, real, simulated)
    for index, (real_tick, sim_tick) in enumerate(zip(real[:-1], simulated)):
        # A timer never fires before its time; how late it fires depends on
        # the machine, so that is only printed (and measured by the benchmark).
        case.assertGreaterEqual(real_tick[0], sim_tick[0] - 2,
                                f"tick {index}: real {real_tick[0]} ms, simulated {sim_tick[0]} ms")
    return max((abs(r[0] - s[0]) for r, s in zip(real[:-1], simulated)), default=0)


def assert_sets_match(case, real, simulated):
    """Each tick of `real` sets what the same tick of `simulated` does, the
    scatter's random positions aside (both from split_ticks). The last real
    tick may have been cut short by the end of the program."""
    for index, (real_tick, sim_tick) in enumerate(zip(real[:-1], simulated)):
        scatter = is_scatter(sim_tick[1])
        case.assertEqual(mask(real_tick[1], scatter), mask(sim_tick[1], scatter),
                         f"tick {index} at {sim_tick[0]} ms")


def split_ticks(entries):
    """[(time of the tick, [(object, member, value) set during it])]; tick 0 is the start-up."""
    ticks = [(0, [])]
    for ms, obj, member, values in entries:
        if member == "Timer":
            ticks.append((ms, []))
        elif member in SET_MEMBERS:
            ticks[-1][1].append((obj, member, values))
    return ticks


def is_scatter(sets):
    return len([s for s in sets if s[1] in ("Top", "Left")]) == 20 and not any(
        s[1] == "Visible" for s in sets)


def mask(sets, scatter):
    return [(o, m, "*" if scatter and m in ("Top", "Left") else v) for o, m, v in sets]


if __name__ == "__main__":
    unittest.main()
