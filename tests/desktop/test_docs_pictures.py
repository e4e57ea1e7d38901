"""The README's pictures, made from the program itself: the saver screen at
5.3 s (the core's reference frame from the simulated runtime, the same on
every machine), the settings dialog on Linux and under Wine (screenshots,
over folders of fixed names). Each is written to $QUELMORA_ARTIFACTS/docs
and must equal the committed one in docs/; scripts/docs-pictures writes
them into docs/ instead (QUELMORA_DOCS_FOLDER)."""

import os
import shutil
import subprocess
import time
import unittest

from desktop import XServer, tool, write_icon
from test_saver_screen import Run

DOCS = os.path.join(os.path.dirname(__file__), "..", "..", "docs")


def picture_path(name):
    folder = os.environ.get("QUELMORA_DOCS_FOLDER") or os.path.join(
        os.environ.get("QUELMORA_ARTIFACTS", "/tmp"), "docs")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


def assert_current(case, name, path):
    """`path` is what the build makes now; the committed picture must be it."""
    if os.environ.get("QUELMORA_DOCS_FOLDER"):
        return  # being made
    with open(path, "rb") as made, open(os.path.join(DOCS, name), "rb") as committed:
        case.assertTrue(made.read() == committed.read(),
                        f"docs/{name} is not what the build makes now ({path}); "
                        "scripts/docs-pictures makes it again")


def save_window(x, window, name):
    """The window as the screen shows it, into the picture `name`."""
    left, top, width, height = x.geometry(window)
    path = picture_path(name)
    x.screenshot().crop(left, top, left + width, top + height).save_png(path)
    return path


def fixed_folder(path):
    """A folder at a fixed path (it shows in the dialog's folder list), made
    afresh."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


class DocsPicturesTest(unittest.TestCase):
    def test_the_saver_screen(self):
        path = picture_path("saver-screen.png")
        subprocess.run([tool("quelmora-frame"), "1024x768", "5300", path], check=True, timeout=60)
        assert_current(self, "saver-screen.png", path)

    def test_the_settings_dialog(self):
        icons = fixed_folder("/tmp/quelmora-docs/アイコン フォルダ")
        write_icon(os.path.join(icons, "b.ico"), 48, 0xFF0000)
        write_icon(os.path.join(icons, "c.ico"), 32, 0x0000FF)
        with open(os.path.join(icons, "d-damaged.ico"), "w") as damaged:
            damaged.write("not a picture")
        x = XServer()
        cwd = os.getcwd()
        os.chdir(icons)  # the lists start in the current folder
        try:
            run = Run(x, "/c")
            os.chdir(cwd)
            window = x.wait_for_window("c_mesg")
            run.wait_for("c_mesg", "Show")
            time.sleep(0.5)
            path = save_window(x, window, "settings-dialog.png")
            run.stop()
        finally:
            os.chdir(cwd)
            x.close()
            shutil.rmtree("/tmp/quelmora-docs", ignore_errors=True)
        assert_current(self, "settings-dialog.png", path)


class WindowsDocsPictureTest(unittest.TestCase):
    def test_the_settings_dialog_under_wine(self):
        from test_windows import WineRun
        from wine import WineDesktop
        folder = fixed_folder("/tmp/quelmora-docs-windows/写真 フォルダ")
        os.makedirs(os.path.join(folder, "星"))
        x = WineDesktop()
        try:
            run = WineRun(x, "/c", cwd=folder, env={"LC_ALL": "ja_JP.UTF-8"})
            window = x.wait_for_window("c_mesg", timeout=30)
            run.wait_for("c_mesg", "Show", timeout=30)
            time.sleep(1)
            path = save_window(x, window, "settings-dialog-windows.png")
            run.stop()
        finally:
            x.close()
            shutil.rmtree("/tmp/quelmora-docs-windows", ignore_errors=True)
        assert_current(self, "settings-dialog-windows.png", path)


if __name__ == "__main__":
    unittest.main()
