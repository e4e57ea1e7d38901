#!/usr/bin/env python3
"""quelmora.scr under Wine beside the floor of what its drawing costs, in one run.

For each screen size, on one headless X server and one fresh Wine prefix,
in interleaved rounds: an idle full-screen window, the GDI floor (the same
rectangles at the same ticks, from the simulated journal of that screen, in
plain GDI) and quelmora.scr /s, each for the same time. The idle window is
the floor's program (bench/floor_replay_win32.cpp) without a journal. It prints the medians and ranges of
CPU seconds per minute (the program, the X server and wineserver), peak
resident memory, start to first frame and, for quelmora, the time from a
one-pixel move of the pointer to its exit; then quelmora over the floor, in
all and the program alone.

usage: bench/wine_bench.py [BUILD_DIR] [--linux-build DIR] [--seconds N] [--rounds N]
                           [--sizes WIDTH...]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from wine import WineDesktop  # noqa: E402

from desktop_bench import cpu_seconds, status_kib  # noqa: E402


def prefix_pids(x, pattern):
    """The processes of x's Wine prefix whose command line has pattern."""
    out = subprocess.run(["pgrep", "-f", pattern], capture_output=True, text=True).stdout
    pids = []
    for pid in out.split():
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if f"WINEPREFIX={x.prefix}".encode() in environ.read():
                    pids.append(int(pid))
        except OSError:
            continue
    return pids


def wineserver_pid(x):
    pids = prefix_pids(x, "wineserver")
    return pids[0] if pids else None


def program_pid(x, process, program):
    """The process that runs program. Where a 32-bit Wine is installed, `wine`
    is its loader, and it runs a 64-bit program in a process of its own,
    started by start.exe."""
    for pid in prefix_pids(x, re.escape(os.path.basename(program))):
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            if b"start.exe" not in cmdline.read():
                return pid
    return process.pid


SIZES = ((1024, 768), (1920, 1080))


def measure(x, command, title, seconds, end_by_move):
    started = time.monotonic()
    process = subprocess.Popen(["wine", *command], env=x.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    x.wait_for_window(title, timeout=60)
    first_frame = time.monotonic() - started
    server = wineserver_pid(x)
    program = program_pid(x, process, command[0])
    before = (cpu_seconds(program), cpu_seconds(x.process.pid),
              cpu_seconds(server) if server else 0.0)
    time.sleep(seconds)
    after = (cpu_seconds(program), cpu_seconds(x.process.pid),
             cpu_seconds(server) if server else 0.0)
    memory = status_kib(program, "VmHWM")
    # A one-pixel move ends the saver; the others end on a key.
    moved = time.monotonic()
    if end_by_move:
        x.xdotool("mousemove_relative", "--", "1", "0")
    else:
        x.xdotool("key", "space")
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    exit_seconds = time.monotonic() - moved
    per_minute = [(a - b) * 60.0 / seconds for a, b in zip(after, before)]
    return {"program": per_minute[0], "x": per_minute[1], "wineserver": per_minute[2],
            "total": sum(per_minute), "memory": memory / 1024, "first": first_frame * 1000,
            "exit": exit_seconds * 1000}


def median(rows, key):
    return statistics.median(row[key] for row in rows)


def spread(rows, key):
    values = [row[key] for row in rows]
    return f"{min(values):.3f}-{max(values):.3f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build-mingw")
    parser.add_argument("--linux-build", default="build",
                        help="where the journal tool is (quelmora-sim), for the floor's journal")
    parser.add_argument("--seconds", type=float, default=42.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", type=int, nargs="*", help="screen widths to run (default all)")
    args = parser.parse_args()
    scr = os.path.join(args.build, "programs", "windows", "quelmora.scr")
    floor = os.path.join(args.build, "bench", "quelmora-floor-win32.exe")
    sim = os.path.join(args.linux_build, "tools", "quelmora-sim")
    print(f"{args.rounds} interleaved rounds of {args.seconds:.0f} s under Wine; medians (range); "
          "CPU seconds per minute (program + X server + wineserver)")
    print(f"{'screen':>10} {'':9} {'program':>8} {'X':>7} {'wine':>7} {'total':>7} "
          f"{'(range)':>11} {'peak MiB':>9} {'1st frame ms':>12} {'move->exit ms':>13}")
    for width, height in [size for size in SIZES if not args.sizes or size[0] in args.sizes]:
        x = WineDesktop(width=width, height=height)
        try:
            journal = os.path.join(x.home, "sim.txt")
            with open(journal, "w", encoding="utf-8") as out:
                subprocess.run([sim, "--screen", f"{width}x{height}",
                                "--for", str(int(args.seconds * 1000) + 60000), "--", "/s"],
                               stdout=out, check=True)
            rows = {"idle": [], "floor": [], "quelmora": []}
            for _ in range(args.rounds):
                for name, command, title, by_move in (
                        ("idle", [floor], "idle", False),
                        ("floor", [floor, "Z:" + journal, "15"], "quelmora-floor", False),
                        ("quelmora", [scr, "/s"], "quelmora", True)):
                    x.xdotool("mousemove", str(width // 2), str(height // 2))
                    rows[name].append(measure(x, command, title, args.seconds, by_move))
        finally:
            x.close()
        for name, measured in rows.items():
            exit_ms = f"{median(measured, 'exit'):13.0f}" if name == "quelmora" else ""
            print(f"{width}x{height:<5} {name:9} {median(measured, 'program'):8.3f} "
                  f"{median(measured, 'x'):7.3f} {median(measured, 'wineserver'):7.3f} "
                  f"{median(measured, 'total'):7.3f} {spread(measured, 'total'):>11} "
                  f"{median(measured, 'memory'):9.1f} {median(measured, 'first'):12.0f} "
                  f"{exit_ms:>13}", flush=True)
        ratios = [q["total"] / f["total"] for q, f in zip(rows["quelmora"], rows["floor"])]
        own = [q["program"] / f["program"] for q, f in zip(rows["quelmora"], rows["floor"])]
        print(f"{width}x{height:<5} quelmora / floor per round: "
              f"{', '.join(f'{r:.2f}' for r in ratios)} in all; "
              f"{', '.join(f'{r:.2f}' for r in own)} the program alone", flush=True)


if __name__ == "__main__":
    main()
