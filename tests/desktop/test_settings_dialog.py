"""The settings dialog of the built quelmora on a headless X server."""

import os
import shutil
import subprocess
import time
import unittest

from desktop import XServer, hollow_glyphs, read_journal, tool, write_icon
from test_saver_screen import Run

CYAN = 0x00FFFF
OVAL_FILL = 0xFFFF80


class SettingsDialogTest(unittest.TestCase):
    WINDOW_MANAGER = False

    def setUp(self):
        self.x = XServer(window_manager=self.WINDOW_MANAGER)
        self.icons = os.path.join(self.x.home, "アイコン フォルダ")
        os.makedirs(self.icons)
        self.good = os.path.join(self.icons, "b.ico")
        write_icon(self.good, 48, 0xFF0000)
        write_icon(os.path.join(self.icons, "c.ico"), 32, 0x0000FF)
        with open(os.path.join(self.icons, "d-damaged.ico"), "w") as damaged:
            damaged.write("not a picture")
        self.settings = os.path.join(self.x.config_dir(), "Velmarin.conf")
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.stop()
        self.x.close()

    def open_dialog(self):
        cwd = os.getcwd()
        os.chdir(self.icons)  # the lists start in the current folder
        try:
            run = Run(self.x, "/c")
        finally:
            os.chdir(cwd)
        self.runs.append(run)
        self.window = self.x.wait_for_window("c_mesg")
        time.sleep(0.3)
        return run

    def keys(self, *keys):
        for key in keys:
            self.x.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.05)

    def stored(self):
        if not os.path.exists(self.settings):
            return None
        with open(self.settings, encoding="utf-8") as f:
            return f.read()

    def test_is_centred_cyan_with_the_oval_and_japanese_glyphs(self):
        self.open_dialog()
        left, top, width, height = self.x.geometry(self.window)
        self.assertEqual((width, height), (442, 337))
        self.assertEqual(left, 291)
        self.assertIn(top, (215, 216))  # 215.5 pixels
        shot = self.x.screenshot()
        self.assertEqual(shot.at(left + 10, top + 180), CYAN)
        self.assertEqual(shot.at(left + 22, top + 96), OVAL_FILL)  # the oval's left end
        self.assertEqual(shot.at(left + 439, top + 100), 0x808080)  # the grey frame, inside 441 px
        # The caption of 初期化: each of its three glyphs has ink in its middle,
        # which the hollow boxes of missing glyphs have not.
        button = (left + 256 + 4, top + 304 + 4, left + 256 + 81 - 4, top + 304 + 25 - 4)
        self.assertEqual(hollow_glyphs(shot, button, 3), [], "glyphs of 初期化 hollow or none")

    def test_starts_no_session_bus_when_there_is_none(self):
        if shutil.which("dbus-launch") is None:
            self.skipTest("dbus-x11 is not installed (the test command installs it)")
        mark = f"quelmora-bus-test-{os.getpid()}"
        env = self.x.env(QUELMORA_TEST_MARK=mark)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        dialog = subprocess.Popen([tool("quelmora"), "/c"], env=env, stderr=subprocess.PIPE,
                                  text=True)
        try:
            self.x.wait_for_window("c_mesg")
            time.sleep(0.5)
        finally:
            dialog.terminate()
            _, errors = dialog.communicate(timeout=30)
        self.assertEqual(dialog.returncode, 0)
        self.assertEqual(errors, "")
        left = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    if f"QUELMORA_TEST_MARK={mark}".encode() in environ.read().split(b"\0"):
                        left.append(pid)
                        os.kill(int(pid), 9)
            except OSError:
                pass
        self.assertEqual(left, [], "processes the dialog started outlive it")

    def test_a_pick_and_ok_save_the_path_and_the_saver_shows_it(self):
        run = self.open_dialog()
        self.keys("Tab", "Tab", "Down")  # OK, the about text, the file list: its first entry
        run.wait_for("c_mesg.Image1", "Picture", f'"{self.good}"', timeout=5)
        self.keys("shift+Tab", "shift+Tab", "Return")
        self.assertEqual(run.wait(), 0)
        self.assertIn(f"saverimage={self.good}", self.stored())
        saver = Run(self.x, "/s")
        self.runs.append(saver)
        saver.wait_for("quelmora.Image1(1)", "Visible", "True")
        time.sleep(0.3)
        shot = self.x.screenshot()
        # Slot 1 at grid point (9, 7) with the picture's own 48 pixels.
        self.assertEqual(shot.at(576 - 24 + 24, 336 - 24 + 24), 0xFF0000)
        self.assertIn(("quelmora.Image1(1)", "Picture", f'"{self.good}"'),
                      [e[1:] for e in saver.entries()])

    # The stops after OK, where the dialog opens, in twips (left, top, width, height).
    TAB_STOPS = [("Text1", (600, 600, 3015, 1695)), ("File1", (4080, 2640, 2415, 1710)),
                 ("Dir1", (720, 3000, 2775, 1770)), ("Drive1", (720, 2640, 2775, 300)),
                 ("Command2", (3840, 4560, 1215, 375)), ("Command1", (5280, 4560, 1095, 375))]

    def test_every_tab_stop_shows_that_it_has_the_focus(self):
        self.open_dialog()
        left, top, _, _ = self.x.geometry(self.window)
        for name, (x, y, width, height) in self.TAB_STOPS:
            box = (left + x // 15, top + y // 15, left + (x + width) // 15,
                   top + (y + height) // 15)
            before = self.x.screenshot().crop(*box).pixels
            self.keys("Tab")
            deadline = time.monotonic() + 10
            while self.x.screenshot().crop(*box).pixels == before:
                self.assertLess(time.monotonic(), deadline, f"{name} looks the same with the focus")
                time.sleep(0.05)

    def test_the_about_text_is_drawn_whole(self):
        self.open_dialog()
        left, top, _, _ = self.x.geometry(self.window)
        shot = self.x.screenshot()
        # The box is 113 pixels high; the text's ink, descenders included,
        # must end above its bottom edge, with cyan below it.
        box = (left + 40, top + 40, left + 241, top + 153)
        ink = shot.bounding_box(inside=box, dark=True)
        self.assertIsNotNone(ink)
        self.assertLess(ink[3], box[3], "the last line runs into the edge of the box")

    def test_reset_writes_one(self):
        run = self.open_dialog()
        self.keys("shift+Tab", "space")  # back from OK to 初期化
        self.assertEqual(run.wait(), 0)
        self.assertIn("saverimage=1", self.stored())

    def test_ok_without_a_pick_leaves_the_file_as_it_was(self):
        os.makedirs(self.x.config_dir(), exist_ok=True)
        before = "[quelmora]\nsaverimage=/somewhere/else.ico\n"
        with open(self.settings, "w", encoding="utf-8") as f:
            f.write(before)
        run = self.open_dialog()
        self.keys("Return")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(self.stored(), before)

    def test_a_damaged_icon_gives_the_message_box_and_keeps_the_earlier_pick(self):
        run = self.open_dialog()
        self.keys("Tab", "Tab", "Down")
        run.wait_for("c_mesg.Image1", "Picture", f'"{self.good}"', timeout=5)
        self.keys("End")  # the last entry: the damaged one
        box = self.x.wait_for_window("画像エラー", timeout=5)
        self.assertTrue(box)
        self.keys("Return")  # OK of the box
        deadline = time.monotonic() + 5
        while self.x.visible_window("画像エラー") and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIsNone(self.x.visible_window("画像エラー"))
        self.x.xdotool("windowactivate", "--sync", self.window)
        self.keys("shift+Tab", "shift+Tab", "Return")
        self.assertEqual(run.wait(), 0)
        self.assertIn(f"saverimage={self.good}", self.stored())

    def test_no_second_copy_while_it_is_open(self):
        self.open_dialog()
        for args in (["/s"], ["/c"]):
            second = Run(self.x, *args)
            self.runs.append(second)
            self.assertEqual(second.wait(timeout=5), 0, args)
            self.assertNotIn("Load", [e[2] for e in second.entries()], args)
        self.assertTrue(self.runs[0].running())


class SettingsDialogUnderAWindowManagerTest(SettingsDialogTest):
    """The same, with a window manager that places and focuses windows itself."""
    WINDOW_MANAGER = True


if __name__ == "__main__":
    unittest.main()
