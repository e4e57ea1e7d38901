#!/usr/bin/env python3
"""quelmora.scr under Wine beside a trivial Win32 window under Wine, in one run.

On one headless X server (1024 x 768) and one fresh Wine prefix, in
interleaved rounds: the idle full-screen window (bench/idle_window_win32.cpp)
and quelmora.scr /s, each for the same time. It prints the medians of CPU
seconds per minute (the program, the X server and wineserver) and of peak
resident memory, quelmora's CPU over the idle window's, and the time from a
one-pixel move of the pointer to the saver's exit.

usage: bench/wine_bench.py [BUILD_DIR] [--seconds N] [--rounds N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from wine import WineDesktop  # noqa: E402

from desktop_bench import cpu_seconds  # noqa: E402


def peak_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def wineserver_pid(x):
    out = subprocess.run(["pgrep", "-f", "wineserver"], capture_output=True, text=True).stdout
    for pid in out.split():
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if f"WINEPREFIX={x.prefix}".encode() in environ.read():
                    return int(pid)
        except OSError:
            continue
    return None


def measure(x, command, title, seconds, end_by_move):
    process = subprocess.Popen(["wine", *command], env=x.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    x.wait_for_window(title, timeout=60)
    server = wineserver_pid(x)
    before = (cpu_seconds(process.pid), cpu_seconds(x.process.pid),
              cpu_seconds(server) if server else 0.0)
    time.sleep(seconds)
    after = (cpu_seconds(process.pid), cpu_seconds(x.process.pid),
             cpu_seconds(server) if server else 0.0)
    memory = peak_kib(process.pid)
    # A one-pixel move ends the saver; the idle window ends on a key.
    moved = time.monotonic()
    if end_by_move:
        x.xdotool("mousemove", "513", "384")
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
            "memory": memory, "exit": exit_seconds}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build-mingw")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    scr = os.path.join(args.build, "programs", "windows", "quelmora.scr")
    idle = os.path.join(args.build, "bench", "quelmora-idle-window.exe")
    x = WineDesktop()
    rows = {"idle": [], "quelmora": []}
    try:
        for _ in range(args.rounds):
            x.xdotool("mousemove", "512", "384")
            rows["idle"].append(measure(x, [idle], "idle", args.seconds, False))
            x.xdotool("mousemove", "512", "384")
            rows["quelmora"].append(measure(x, [scr, "/s"], "quelmora", args.seconds, True))
    finally:
        x.close()
    print(f"{args.rounds} interleaved rounds of {args.seconds:.0f} s at 1024x768 under Wine; "
          "medians; CPU seconds per minute")
    print(f"{'':10} {'program':>8} {'X server':>9} {'wineserver':>11} {'total':>7} {'peak RSS':>10}")
    totals = {}
    for name, measured in rows.items():
        program = statistics.median(r["program"] for r in measured)
        xserver = statistics.median(r["x"] for r in measured)
        server = statistics.median(r["wineserver"] for r in measured)
        memory = statistics.median(r["memory"] for r in measured)
        totals[name] = program + xserver + server
        print(f"{name:10} {program:8.3f} {xserver:9.3f} {server:11.3f} {totals[name]:7.3f} "
              f"{memory / 1024:8.1f} MiB")
    exits = sorted(r["exit"] for r in rows["quelmora"])
    print(f"one-pixel move to exit (quelmora): median {statistics.median(exits):.2f} s, "
          f"range {exits[0]:.2f} to {exits[-1]:.2f} s")
    if totals["idle"] > 0:
        print(f"quelmora / idle window (CPU): {totals['quelmora'] / totals['idle']:.2f}")


if __name__ == "__main__":
    main()
