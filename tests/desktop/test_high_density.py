"""The saver and the dialog on desktops that state 120 and 144 dots per inch."""

import math
import os
import subprocess
import time
import unittest

from desktop import XServer, read_journal, tool
from test_saver_screen import Run, is_scatter, mask, split_ticks

# The dialog's designed outer size in twips.
DIALOG_TWIPS = (6630, 5055)
# Where the dialog's texts stand, in twips (left, top, width, height): the
# about text, whose first eight lines hold four written ones, and the buttons.
ABOUT_TEXT = (600, 600, 3015, 1695)
BUTTONS = {"Command1": (5280, 4560, 1095, 375), "Command2": (3840, 4560, 1215, 375)}


def ink_rows(shot, box):
    """The runs of rows (first, last) that hold dark pixels inside `box`."""
    left, top, right, bottom = box
    runs = []
    for y in range(top, bottom):
        if any(shot.at(x, y) >> 16 < 0x60 and (shot.at(x, y) >> 8) & 0xFF < 0x60
               and shot.at(x, y) & 0xFF < 0x60 for x in range(left, right)):
            if runs and runs[-1][1] == y - 1:
                runs[-1][1] = y
            else:
                runs.append([y, y])
    return runs


class HighDensityTest(unittest.TestCase):
    def check_density(self, dpi):
        twips = 1440 // dpi
        x = XServer(xft_dpi=dpi)
        run = Run(x, "/s")
        try:
            window = x.wait_for_window("quelmora")
            self.assertEqual(x.geometry(window), (0, 0, 1024, 768), "exactly the screen")
            run.wait_for("quelmora.Image1(2)", "Visible", "True", timeout=180)
            x.xdotool("mousemove_relative", "--", "1", "0")
            self.assertEqual(run.wait(timeout=60), 0, "a one-pixel move ends it")
            entries = run.entries()
        finally:
            run.stop()
            x.close()
        reads = [e[3] for e in entries if e[2] == "GetCursorPos"]
        self.assertEqual(reads[0], "512 384", "device pixels")
        self.assertEqual(reads[-1], "513 384")
        # The same property sets as the simulated runtime at that density.
        real = split_ticks(entries)
        sim = subprocess.run([tool("quelmora-sim"), "--twips-per-pixel", str(twips),
                              "--for", str(real[-1][0] + 1), "--", "/s"],
                             capture_output=True, text=True, check=True).stdout
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"quelmora-sim-{os.getpid()}.txt")
        with open(path, "w", encoding="utf-8") as out:
            out.write(sim)
        simulated = split_ticks(read_journal(path))
        os.remove(path)
        self.assertGreater(len(real), 20)
        for index, (real_tick, sim_tick) in enumerate(zip(real[:-1], simulated)):
            scatter = is_scatter(sim_tick[1])
            self.assertEqual(mask(real_tick[1], scatter), mask(sim_tick[1], scatter),
                             f"{dpi} dpi, tick {index}")
        # The centre picture sits at the centre of 1024 x 768 pixels in twips.
        lefts = [float(e[3]) for e in entries if e[1:3] == ("quelmora.Image1(0)", "Left")]
        widths = [float(e[3]) for e in entries if e[1:3] == ("quelmora.Image1(0)", "Width")]
        self.assertEqual(lefts[0], round((1024 * twips - widths[0]) / 2))

    def test_120_dpi(self):
        self.check_density(120)

    def test_144_dpi(self):
        self.check_density(144)

    def test_the_dialog_keeps_its_twips_layout_larger(self):
        x = XServer(xft_dpi=120)
        run = Run(x, "/c")
        try:
            window = x.wait_for_window("c_mesg")
            _, _, width, height = x.geometry(window)
            # Twips to pixels rounds halves up, as the runtime does.
            self.assertEqual((width, height), tuple(int(t / 12 + 0.5) for t in DIALOG_TWIPS))
        finally:
            run.stop()
            x.close()

    def test_the_dialogs_texts_stand_whole_at_each_density(self):
        for dpi in (96, 120, 144, 168):
            with self.subTest(dpi=dpi):
                self.check_dialog_whole(dpi)

    def check_dialog_whole(self, dpi):
        x = XServer(xft_dpi=dpi)
        run = Run(x, "/c")
        try:
            window = x.wait_for_window("c_mesg")
            left, top, _, _ = x.geometry(window)

            def box(twips, inset=0):
                l, t, w, h = twips
                return (left + math.ceil(l * dpi / 1440) + inset,
                        top + math.ceil(t * dpi / 1440) + inset,
                        left + int((l + w) * dpi / 1440) - inset,
                        top + int((t + h) * dpi / 1440) - inset)

            about = box(ABOUT_TEXT)
            # Until the four written lines are drawn, however slow the machine.
            deadline = time.monotonic() + 30
            while len(ink_rows(x.screenshot(), about)) < 4 and time.monotonic() < deadline:
                time.sleep(0.1)
            shot = x.screenshot()
        finally:
            run.stop()
            x.close()
        lines = ink_rows(shot, about)
        self.assertEqual(len(lines), 4, f"the written lines of the about text: {lines}")
        # The last one ends above the box's bottom edge, with a row of the
        # box's own colour below it: not cut.
        self.assertLess(lines[-1][1], about[3] - 1, "the last line runs into the box's edge")
        for name, twips in BUTTONS.items():
            # The caption clear of the button's border (2 pixels at 96 dpi).
            inner = box(twips, inset=math.ceil(2 * dpi / 96))
            caption = shot.bounding_box(inside=box(twips, inset=math.ceil(2 * dpi / 96) + 1),
                                        dark=True)
            self.assertIsNotNone(caption, name)
            self.assertEqual(shot.bounding_box(inside=inner, dark=True), caption,
                             f"{name}'s caption runs into its border")


if __name__ == "__main__":
    unittest.main()
