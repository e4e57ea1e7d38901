#!/usr/bin/env python3
"""Runs the real quelmora under Xvfb at 1920x1080 and 3840x2160 for a full
cycle and prints what it costs, beside an idle full-screen Qt window measured
in the same run.

usage: bench/desktop_bench.py [BUILD_DIR] [--seconds N]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from desktop import XServer, read_journal  # noqa: E402


def wait_visible(x, title, started, timeout=20):
    while time.monotonic() - started < timeout:
        if x.visible_window(title):
            return time.monotonic() - started
        time.sleep(0.002)
    raise RuntimeError(f"{title} never showed")


def measure(x, command, title, seconds, journal=None):
    env = x.env(**({"QUELMORA_JOURNAL": journal} if journal else {}))
    started = time.monotonic()
    process = subprocess.Popen(command, env=env)
    first_frame = wait_visible(x, title, started)
    time.sleep(max(0.0, seconds - (time.monotonic() - started)))
    moved = time.monotonic()
    x.xdotool("mousemove_relative", "--", "1", "0")
    _, status, usage = os.wait4(process.pid, 0)
    ended = time.monotonic()
    process.returncode = os.waitstatus_to_exitcode(status)
    elapsed = ended - started
    return {
        "cpu_s_per_min": (usage.ru_utime + usage.ru_stime) / elapsed * 60,
        "peak_rss_mib": usage.ru_maxrss / 1024,
        "first_frame_ms": first_frame * 1000,
        "move_to_exit_ms": (ended - moved) * 1000,
        "status": process.returncode,
    }


def cycle_lengths(journal):
    resets = [e[0] for e in read_journal(journal)
              if e[1] == "quelmora.Image1(9)" and e[2] == "Visible" and e[3] == "False"]
    return [resets[0]] + [b - a for a, b in zip(resets, resets[1:])] if resets else []


def simulated_first_cycle(sim, width, height):
    """The first cycle's length in timer intervals, from the simulated runtime."""
    out = subprocess.run([sim, "--screen", f"{width}x{height}", "--for", "60000", "--", "/s"],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        ms, obj, member, *rest = line.split(" ")
        if obj == "quelmora.Image1(9)" and member == "Visible" and rest == ["False"]:
            return int(ms)
    raise RuntimeError("the simulation ran no full cycle")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=45.0)
    args = parser.parse_args()
    saver = os.path.join(args.build, "platform", "qt", "quelmora")
    idle = os.path.join(args.build, "platform", "qt", "quelmora-idle-window")
    sim = os.path.join(args.build, "tools", "quelmora-sim")
    print(f"{'screen':>10} {'program':>8} {'CPU s/min':>10} {'peak RSS MiB':>13} "
          f"{'first frame ms':>15} {'move->exit ms':>14}  cycle")
    for width, height in ((1920, 1080), (3840, 2160)):
        x = XServer(width, height)
        try:
            journal = os.path.join(tempfile.mkdtemp(dir=x.home), "journal.txt")
            rows = [("idle", measure(x, [idle], "quelmora-idle-window", args.seconds), ""),
                    ("quelmora", measure(x, [saver, "/s"], "quelmora", args.seconds, journal), "")]
            lengths = cycle_lengths(journal)
            expected = simulated_first_cycle(sim, width, height)
            cycle = (f"first cycle {lengths[0] / 1000:.3f} s against {expected / 1000:.3f} s "
                     f"of intervals" if lengths else "no full cycle")
            rows[1] = (rows[1][0], rows[1][1], cycle)
            for name, row, note in rows:
                print(f"{width}x{height:<5} {name:>8} {row['cpu_s_per_min']:>10.3f} "
                      f"{row['peak_rss_mib']:>13.1f} {row['first_frame_ms']:>15.0f} "
                      f"{row['move_to_exit_ms']:>14.0f}  {note}")
        finally:
            x.close()


if __name__ == "__main__":
    main()
