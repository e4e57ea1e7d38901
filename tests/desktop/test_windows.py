"""quelmora.scr, the Windows build, under Wine on a headless X server."""

import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from desktop import OtherWindow, hollow_glyphs, read_journal, tool, wait_until, write_icon
from test_saver_screen import Run, assert_sets_match, split_ticks, visible_pointer_pixels
from wine import WineDesktop, WineOnTwoMonitors, scr

CYAN = 0x00FFFF
SETTINGS_KEY = r"Software\VB and VBA Program Settings\Velmarin\quelmora"
# The dialog's designed outer size in twips, and the about text's lines
# that have text (the others are full-width spaces).
DIALOG_TWIPS = (6630, 5055)
ABOUT_LINES = ["ヴェルマリン・セーバー集", "quelmora", "制作：ヴェルマリン工房",
               "velmarin.example/quelmora"]


def quoted(text):
    """A text as the journal prints it: in quotes, backslashes doubled."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class WineRun(Run):
    """One start of quelmora.scr under Wine, with its journal."""

    def __init__(self, desktop, *args, cwd=None, env=None):
        handle, self.journal = tempfile.mkstemp(prefix="journal-", dir=desktop.home)
        os.close(handle)
        extra = dict(env or {}, QUELMORA_JOURNAL=desktop.windows_path(self.journal))
        self.process = subprocess.Popen(["wine", scr(), *args], env=desktop.env(**extra),
                                        cwd=cwd, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def wait(self, timeout=30):  # Wine starts and stops programs more slowly
        return super().wait(timeout)


class WineTestCase(unittest.TestCase):
    """One Wine prefix and X server for the whole class: a prefix takes seconds."""

    @classmethod
    def setUpClass(cls):
        cls.x = WineDesktop()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.stop()
        self.x.xdotool("mousemove", "512", "384")

    def start(self, *args, **kwargs):
        run = WineRun(self.x, *args, **kwargs)
        self.runs.append(run)
        return run

    def start_saver(self):
        run = self.start("/s")
        window = self.x.wait_for_window("quelmora", timeout=30)
        run.wait_for("user32", "SetWindowPos", timeout=30)
        return run, window


class WindowsSaverTest(WineTestCase):
    def test_covers_the_screen_topmost_and_a_key_ends_it(self):
        self.x.xdotool("mousemove", "512", "384")
        run, window = self.start_saver()
        self.assertEqual(self.x.geometry(window), (0, 0, 1024, 768))
        # Topmost: above every other top-level window, the last in the stacking order.
        stack = subprocess.run(["xwininfo", "-root", "-children"], env=self.x.env(),
                               capture_output=True, text=True).stdout
        mapped = [line.split()[0] for line in stack.splitlines()
                  if line.strip().startswith("0x") and "has no name" not in line]
        self.assertEqual(int(mapped[0], 16), int(window), "topmost")
        entries = [e[1:] for e in run.entries()]
        self.assertIn(("quelmora", "MousePointer", "99"), entries)
        self.assertIn(("quelmora", "MouseIcon", "blank"), entries)
        self.x.xdotool("key", "a")
        self.assertEqual(run.wait(), 0)
        self.assertIsNone(self.x.visible_window("quelmora"))
        self.assertIn("KeyDown", [e[2] for e in run.entries()])

    def test_the_pointer_is_not_drawn_over_the_saver(self):
        self.x.xdotool("mousemove", "512", "384")
        self.assertGreater(visible_pointer_pixels(self.x), 0, "the normal pointer at first")
        run, _ = self.start_saver()
        run.wait_for("quelmora.Timer1", "Timer")
        self.assertTrue(wait_until(lambda: visible_pointer_pixels(self.x) == 0),
                        f"{visible_pointer_pixels(self.x)} pixels of the pointer drawn")
        self.x.xdotool("key", "a")
        self.assertEqual(run.wait(), 0)

    def test_a_one_pixel_move_ends_it(self):
        self.x.xdotool("mousemove", "512", "384")
        run, _ = self.start_saver()
        run.wait_for("quelmora.Timer1", "Timer")
        self.x.xdotool("mousemove", "513", "384")
        self.assertEqual(run.wait(), 0)
        self.assertIn(("user32", "GetCursorPos", "513 384"), [e[1:] for e in run.entries()])

    def test_a_click_on_a_picture_ends_it(self):
        self.x.xdotool("mousemove", "512", "384")
        run, _ = self.start_saver()
        # The pointer rests on the centre picture, put there before the start
        # so that no move is seen.
        run.wait_for("quelmora.Image1(1)", "Visible", "True")
        self.x.xdotool("click", "1")
        self.assertEqual(run.wait(), 0)
        self.assertEqual([e[1] for e in run.entries() if e[2] == "Click"], ["quelmora.Image1(0)"])

    def test_a_click_of_any_button_on_a_bare_part_ends_it(self):
        self.x.xdotool("mousemove", "20", "20")
        for button in ("1", "2", "3"):  # X's middle is 2, its right 3
            with self.subTest(button=button):
                run, _ = self.start_saver()
                run.wait_for("quelmora.Timer1", "Timer")
                self.x.xdotool("click", button)
                self.assertEqual(run.wait(), 0)
                self.assertIn("Click", [e[2] for e in run.entries() if e[1] == "quelmora"])

    def test_a_second_copy_ends_at_once(self):
        first, _ = self.start_saver()
        second = self.start("/s")
        self.assertEqual(second.wait(), 0)
        self.assertEqual([e[1:] for e in second.entries()][-1], ("app", "End", ""))
        self.assertTrue(first.running())

    def test_preview_and_unknown_switches_show_nothing(self):
        for args in (["/p", "1234"], ["/x"], ["--help"]):
            run = self.start(*args)
            self.assertEqual(run.wait(), 0, args)
            self.assertNotIn("Load", [e[2] for e in run.entries()], args)

    def test_a_journal_that_fills_up_ends_the_program_with_an_error(self):
        # A file-size limit stands for a full disk: writes past it fail. It is
        # the program's alone: a Wine server that a client started would
        # inherit it, so one runs already, kept until the end of the test.
        self.x.end_wineserver()
        subprocess.run(["wineserver", "-p"], env=self.x.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        try:
            for mode in ("/s", "/c"):
                journal = self.x.windows_path(os.path.join(self.x.home, "full-journal.txt"))
                with self.subTest(mode=mode):
                    program = subprocess.Popen(["wine", scr(), mode], preexec_fn=limited,
                                               env=self.x.env(QUELMORA_JOURNAL=journal),
                                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    self.assertEqual(program.wait(timeout=60), 1)
                    # What is in the pipe now, with no wait for its end: the Wine
                    # services a client starts keep it open.
                    os.set_blocking(program.stderr.fileno(), False)
                    said = program.stderr.read().decode()
                    program.stderr.close()
                    self.assertRegex(said, "(^|\n)quelmora: cannot write the journal "
                                     + re.escape(journal) + ": [^\n]+\n$")
        finally:
            self.x.end_wineserver()

    def test_the_real_journal_matches_the_simulated_one(self):
        self.x.xdotool("mousemove", "512", "384")
        run, _ = self.start_saver()
        time.sleep(40)
        self.x.xdotool("key", "space")
        self.assertEqual(run.wait(), 0)
        real = split_ticks(run.entries())
        sim_out = subprocess.run(["wine", tool("quelmora_sim_exe"), "--for",
                                  str(real[-1][0] + 1), "--", "/s"], env=self.x.env(),
                                 check=True, capture_output=True, timeout=120).stdout
        sim_path = os.path.join(self.x.home, "sim.txt")
        with open(sim_path, "wb") as f:
            f.write(sim_out.replace(b"\r\n", b"\n"))  # the console's line ends
        simulated = split_ticks(read_journal(sim_path))
        self.assertGreaterEqual(len(real), 129, "a whole cycle ran")
        drift = max(abs(r[0] - s[0]) for r, s in zip(real[:-1], simulated))
        print(f"\n{len(real) - 2} ticks compared under Wine; largest tick time difference "
              f"{drift} ms", file=sys.stderr)
        assert_sets_match(self, real, simulated)


def about_text_lines(desktop):
    """(top, bottom, box height, text) of each line of the open dialog's text
    box, as the edit control lays them out."""
    out = subprocess.run(["wine", tool("text_box_lines_exe"), "c_mesg"], env=desktop.env(),
                         capture_output=True, timeout=60)
    assert out.returncode == 0, out.stderr
    lines = []
    for line in out.stdout.decode("utf-8").replace("\r\n", "\n").split("\n")[:-1]:
        top, bottom, height, text = line.split(" ", 3)
        lines.append((int(top), int(bottom), int(height), text))
    return lines


def assert_about_text_whole(case, desktop, dpi):
    """Each line of the about text stands whole in the box: not wrapped, not
    cut off at the bottom."""
    lines = about_text_lines(desktop)
    written = [(top, bottom, height, text.strip(" \u3000")) for top, bottom, height, text in lines]
    shown = [text for _, _, _, text in written if text]
    case.assertEqual(shown, ABOUT_LINES, f"{dpi} dpi: lines wrapped or missing")
    for top, bottom, height, text in written:
        if text:
            case.assertLessEqual(bottom, height, f"{dpi} dpi: {text!r} is cut off at the bottom")
            case.assertGreaterEqual(top, 0, f"{dpi} dpi: {text!r} is scrolled away")


class WindowsSettingsDialogTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.icons = os.path.join(self.x.home, "写真 フォルダ")
        os.makedirs(os.path.join(self.icons, "星"), exist_ok=True)
        self.good = os.path.join(self.icons, "星", "b.ico")
        write_icon(self.good, 48, 0xFF0000)
        write_icon(os.path.join(self.icons, "星", "c.ico"), 32, 0x0000FF)

    def open_dialog(self):
        # The lists start in the current folder, under LC_ALL=ja_JP.UTF-8 as
        # a Japanese desktop would run it.
        run = self.start("/c", cwd=self.icons, env={"LC_ALL": "ja_JP.UTF-8"})
        self.window = self.x.wait_for_window("c_mesg", timeout=30)
        run.wait_for("c_mesg", "Show", timeout=30)
        time.sleep(0.5)
        return run

    def keys(self, *keys):
        for key in keys:
            self.x.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.1)

    def stored(self):
        return self.x.registry_value(SETTINGS_KEY, "saverimage")

    def test_japanese_glyphs_render_in_the_designed_layout(self):
        self.open_dialog()
        left, top, width, height = self.x.geometry(self.window)
        self.assertEqual((width, height), (442, 337))
        shot = self.x.screenshot()
        self.assertEqual(shot.at(left + 10, top + 180), CYAN)
        self.assertEqual(shot.at(left + 439, top + 100), 0x808080)  # the grey frame
        # The caption of 初期化: each of its three glyphs has ink in its middle,
        # which the hollow boxes of missing glyphs have not.
        button = (left + 256 + 4, top + 304 + 4, left + 256 + 81 - 4, top + 304 + 25 - 4)
        self.assertEqual(hollow_glyphs(shot, button, 3), [], "glyphs of 初期化 hollow or none")

    def test_the_about_text_shows_each_line_whole(self):
        self.open_dialog()
        assert_about_text_whole(self, self.x, 96)

    def test_a_pick_in_a_japanese_folder_and_ok_write_the_registry_and_the_saver_shows_it(self):
        run = self.open_dialog()
        # OK, the about text, the file list, the folder list: open its one subfolder 星.
        self.keys("Tab", "Tab", "Tab", "Down", "Return")
        folder = self.x.windows_path(os.path.join(self.icons, "星"))
        run.wait_for("c_mesg.Dir1", "Path", quoted(folder), timeout=10)
        self.keys("shift+Tab", "Down")  # the file list: its first entry, b.ico
        picked = self.x.windows_path(self.good)
        run.wait_for("c_mesg.Image1", "Picture", quoted(picked), timeout=10)
        self.keys("shift+Tab", "shift+Tab", "Return")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(self.stored(), picked)
        saver = self.start("/s")
        saver.wait_for("quelmora.Image1(1)", "Visible", "True", timeout=30)
        time.sleep(0.5)
        shot = self.x.screenshot()
        shot.save_png(os.path.join(os.environ.get("QUELMORA_ARTIFACTS", self.x.home),
                                   "saver-windows.png"))
        # Slot 1 at grid point (9, 7) with the picture's own 48 pixels.
        self.assertEqual(shot.at(576, 336), 0xFF0000)
        self.assertIn(("quelmora.Image1(1)", "Picture", quoted(picked)),
                      [e[1:] for e in saver.entries()])

    def test_reset_writes_one(self):
        run = self.open_dialog()
        self.keys("shift+Tab", "space")  # back from OK to 初期化
        self.assertEqual(run.wait(), 0)
        self.assertEqual(self.stored(), "1")


class WindowsUnderAWindowManagerTest(WineTestCase):
    """Wine's defaults with openbox running: the window manager manages the
    windows and gives the keyboard focus."""

    @classmethod
    def setUpClass(cls):
        cls.x = WineDesktop(window_manager=True)

    def focus(self):
        return self.x.xdotool("getwindowfocus").strip()

    def net_wm_state(self, window):
        return subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], env=self.x.env(),
                              capture_output=True, text=True).stdout

    def test_the_saver_has_the_keyboard_without_a_click_and_no_taskbar_button(self):
        self.x.xdotool("mousemove", "512", "384")
        run, window = self.start_saver()
        self.assertTrue(wait_until(lambda: self.focus() == window, 30),
                        f"the focus is on {self.focus()}, not the saver {window}")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.net_wm_state(window))
        self.x.xdotool("key", "a")
        self.assertEqual(run.wait(), 0, "a key did not end it")

    def test_a_window_mapped_while_it_runs_ends_it_or_takes_neither_the_top_nor_the_keys(self):
        """openbox gives a new window the focus: the saver, no longer the
        active window, ends as Windows' own savers do, or keeps the top and
        the keys."""
        self.x.xdotool("mousemove", "512", "384")
        run, window = self.start_saver()
        run.wait_for("quelmora.Timer1", "Timer")
        other = OtherWindow(self.x, "mapped mid-run")
        try:
            self.assertTrue(other.shown, "the window manager never showed the window")
            self.assertTrue(wait_until(lambda: not run.running() or
                                       self.x.screenshot().at(other.left + 5, other.top + 5) == 0),
                            "the window shows above the saver, which runs on")
            if run.running():
                self.x.xdotool("key", "a")
                self.assertEqual(run.wait(), 0, "a key did not end it")
                self.assertIn("KeyDown", [e[2] for e in run.entries()])
            else:
                self.assertEqual(run.wait(), 0)
                self.assertIn("Deactivate", [e[2] for e in run.entries()])
        finally:
            other.close()

    def test_the_dialog_has_the_keyboard_without_a_click_and_no_taskbar_button(self):
        run = self.start("/c", env={"LC_ALL": "ja_JP.UTF-8"})
        window = self.x.wait_for_window("c_mesg", timeout=30)
        run.wait_for("c_mesg", "Show", timeout=30)
        self.assertTrue(wait_until(lambda: self.focus() == window, 30),
                        f"the focus is on {self.focus()}, not the dialog {window}")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.net_wm_state(window))
        # From OK, Tab back to 初期化 and press it: the dialog ends.
        for key in ("shift+Tab", "space"):
            self.x.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.1)
        self.assertEqual(run.wait(), 0, "the keys did not reach the dialog")
        self.assertEqual(self.x.registry_value(SETTINGS_KEY, "saverimage"), "1")


class WindowsTwoMonitorsTest(WineTestCase):
    """Two monitors of 1024 x 768 side by side, either one primary: the saver
    fills the primary, the other is covered black, and input there ends it."""

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("Xorg's dummy driver needs root")
        cls.x = WineOnTwoMonitors()

    def check(self, primary, *ending_input):
        self.x.set_outputs(1024, 768, primary)
        # The desktop process of the prefix reads the layout when it starts.
        self.x.end_wineserver()
        self.assertTrue(wait_until(lambda: self.x.visible_window("quelmora") is None, 30),
                        "an earlier saver's window is still there")
        # Wine leaves the root window to X: cyan shows wherever nothing covers it.
        subprocess.run(["xsetroot", "-solid", "#00ffff"], env=self.x.env(), check=True)
        own = (1024 * primary, 0, 1024 * primary + 1024, 768)
        other = (1024 - own[0], 0, 2048 - own[0], 768)
        # The pointer rests on the other monitor, where it must not count as a move.
        self.x.xdotool("mousemove", str(other[0] + 500), "400")
        run, window = self.start_saver()
        self.assertEqual(self.x.geometry(window), (own[0], 0, 1024, 768))
        run.wait_for("quelmora.Image1(0)", "Visible", "True", timeout=30)

        def monitors_drawn():
            shot = self.x.screenshot()
            return (shot.crop(*other).bounding_box() is None
                    and shot.crop(*own).bounding_box() is not None)

        self.assertTrue(wait_until(monitors_drawn, 30),
                        "the other monitor not covered black, or nothing on the primary")
        self.assertTrue(run.running(), "the saver ended with the pointer at rest")
        self.x.xdotool(*ending_input)
        self.assertEqual(run.wait(), 0, f"{ending_input} on the other monitor did not end it")

    def test_the_primary_on_the_left_and_a_click_on_the_right(self):
        self.check(0, "click", "1")

    def test_the_primary_on_the_right_and_a_move_on_the_left(self):
        self.check(1, "mousemove_relative", "--", "1", "0")


class WindowsHighDensityTest(WineTestCase):
    """The saver and the dialog at the densities Windows offers (the
    LogPixels value, as the display settings write it)."""

    def set_dpi(self, dpi):
        self.x.reg("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                   "/d", str(dpi), "/f")
        # Programs started from now on read it.
        self.x.end_wineserver()

    def tearDown(self):
        super().tearDown()
        self.set_dpi(96)

    def check_saver(self, dpi):
        twips = 1440 / dpi
        self.set_dpi(dpi)
        self.x.xdotool("mousemove", "512", "384")
        run, window = self.start_saver()
        self.assertEqual(self.x.geometry(window), (0, 0, 1024, 768), "exactly the screen")
        run.wait_for("quelmora.Image1(2)", "Visible", "True", timeout=30)
        self.x.xdotool("mousemove", "513", "384")
        self.assertEqual(run.wait(), 0, "a one-pixel move ends it")
        real = split_ticks(run.entries())
        sim_out = subprocess.run(["wine", tool("quelmora_sim_exe"), "--twips-per-pixel",
                                  f"{twips:g}", "--for", str(real[-1][0] + 1), "--", "/s"],
                                 env=self.x.env(), check=True, capture_output=True,
                                 timeout=120).stdout
        sim_path = os.path.join(self.x.home, f"sim-{dpi}.txt")
        with open(sim_path, "wb") as f:
            f.write(sim_out.replace(b"\r\n", b"\n"))
        self.assertGreater(len(real), 5)
        assert_sets_match(self, real, split_ticks(read_journal(sim_path)))

    def check_dialog(self, dpi):
        self.set_dpi(dpi)
        run = self.start("/c", env={"LC_ALL": "ja_JP.UTF-8"})
        window = self.x.wait_for_window("c_mesg", timeout=30)
        run.wait_for("c_mesg", "Show", timeout=30)
        left, top, width, height = self.x.geometry(window)
        # Twips to pixels rounds halves up, as the runtime does; the dialog
        # stands at the screen's centre.
        self.assertEqual((width, height), tuple(int(t * dpi / 1440 + 0.5) for t in DIALOG_TWIPS))
        self.assertLessEqual(abs(left - (1024 - width) / 2), 1, "centred across")
        self.assertLessEqual(abs(top - (768 - height) / 2), 1, "centred down")
        assert_about_text_whole(self, self.x, dpi)
        run.stop()

    def test_120_dpi(self):
        self.check_saver(120)
        self.check_dialog(120)

    def test_144_dpi(self):
        self.check_saver(144)
        self.check_dialog(144)

    def test_168_dpi_dialog(self):
        self.check_dialog(168)


if __name__ == "__main__":
    unittest.main()
