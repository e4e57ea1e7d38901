"""The saver and the dialog on desktops that state 120 and 144 dots per inch."""

import os
import subprocess
import unittest

from desktop import XServer, read_journal, tool
from test_saver_screen import Run, is_scatter, mask, split_ticks

# The dialog's designed outer size in twips.
DIALOG_TWIPS = (6630, 5055)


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


if __name__ == "__main__":
    unittest.main()
