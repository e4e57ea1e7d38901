#!/usr/bin/env python3
"""The real quelmora beside the floor of what its drawing costs, on headless
X servers at three screen sizes.

For each size a fresh Xvfb runs, in interleaved rounds: quelmora /s and the
floor (bench/floor_replay.cpp: the same rectangles at the same ticks, from
the simulated journal of that screen, in plain Xlib/XRender). It prints the
medians and ranges (min-max over the rounds) of the program's and the X
server's CPU seconds per minute, each program's own peak resident memory
(VmHWM), CPU until its window is shown, start to first frame, move to exit
(quelmora), and the ratio of quelmora's steady CPU (program + X server) to
the floor's, and how far past the timer's interval then in force the move
ended quelmora (the worst round); then quelmora's heap allocations per steady tick
(bench/x11_allocations.cpp) at each size. --program measures another build's
quelmora the same way (the allocation count is always this build's).

usage: bench/desktop_bench.py [BUILD_DIR] [--program PATH] [--seconds N] [--rounds N]
                              [--sizes WIDTH...]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from desktop import XServer  # noqa: E402

SIZES = ((1024, 768), (1920, 1080), (3840, 2160))


def cpu_seconds(pid):
    """CPU time of the live threads of `pid`, to the nanosecond (the
    scheduler's own count; /proc/PID/stat counts in 10 ms ticks, too coarse
    for a program that needs a few ms a second)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat", encoding="ascii") as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def wait_visible(x, title, started, timeout=30):
    while time.monotonic() - started < timeout:
        if x.visible_window(title):
            return time.monotonic() - started
        time.sleep(0.002)
    raise RuntimeError(f"{title} never showed")


def status_kib(pid, field):
    """A memory figure of /proc/PID/status in KiB (VmRSS: resident now,
    VmHWM: its peak); 0 when the process has none."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def peak_rss_mib(pid):
    """The process's own peak resident memory (ru_maxrss of a child counts
    what the forking Python held before the exec)."""
    return status_kib(pid, "VmHWM") / 1024


SETTLE_SECONDS = 2.0  # after the first frame, before the steady state is measured


def intervals(journal):
    """(ms, interval) of each setting of the timer's interval in a journal."""
    found = []
    with open(journal, encoding="utf-8") as lines:
        for line in lines:
            fields = line.split()
            if len(fields) >= 4 and fields[2] == "Interval":
                found.append((int(fields[0]), float(fields[3])))
    return found


def interval_in_force(changes, at_ms):
    """The longest interval in force within 200 ms of `at_ms` (the real
    program runs a few ms behind the simulated journal)."""
    window = [v for ms, v in changes if at_ms - 200 <= ms <= at_ms + 200]
    before = [v for ms, v in changes if ms <= at_ms - 200]
    return max(window + before[-1:], default=float("nan"))


def measure(x, command, title, seconds, end_by_move, changes=()):
    """One run; `changes`: the simulated journal's interval settings, to
    judge a move's end against (no journal is written: it costs CPU)."""
    server_before = cpu_seconds(x.process.pid)
    started = time.monotonic()
    process = subprocess.Popen(command, env=x.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    first_frame = wait_visible(x, title, started)
    start_cpu = cpu_seconds(process.pid)
    time.sleep(SETTLE_SECONDS)
    steady_from = (time.monotonic(), cpu_seconds(process.pid), cpu_seconds(x.process.pid))
    time.sleep(max(0.0, seconds - (time.monotonic() - started)))
    steady_to = (time.monotonic(), cpu_seconds(process.pid), cpu_seconds(x.process.pid))
    steady = steady_to[0] - steady_from[0]
    rss = peak_rss_mib(process.pid)
    moved = time.monotonic()
    if end_by_move:
        x.xdotool("mousemove_relative", "--", "1", "0")
    else:
        process.terminate()
    _, _, usage = os.wait4(process.pid, 0)
    ended = time.monotonic()
    interval = interval_in_force(changes, (moved - started) * 1000) if end_by_move else float("nan")
    elapsed = ended - started
    return {
        "cpu": (usage.ru_utime + usage.ru_stime) / elapsed * 60,
        "server": (cpu_seconds(x.process.pid) - server_before) / elapsed * 60,
        "steady_cpu": (steady_to[1] - steady_from[1]) / steady * 60,
        "steady_server": (steady_to[2] - steady_from[2]) / steady * 60,
        "start_cpu": start_cpu * 1000,
        "rss": rss,
        "first_frame": first_frame * 1000,
        "move_to_exit": (ended - moved) * 1000 if end_by_move else float("nan"),
        # How far past the interval in force the end came (the goal: 20 ms at most).
        "past_interval": (ended - moved) * 1000 - interval if end_by_move else float("nan"),
    }


def median(rows, key):
    return statistics.median(row[key] for row in rows)


def spread(rows, key, digits):
    values = [row[key] for row in rows]
    return f"{min(values):.{digits}f}-{max(values):.{digits}f}"


def allocations(x, program, seconds):
    """quelmora's allocations per tick after 20 ticks of warm-up, as printed."""
    out = subprocess.run([program, str(int(seconds)), "20"], env=x.env(), capture_output=True,
                         text=True, check=False)
    return (out.stdout or out.stderr).strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--program", help="the quelmora to measure (default: the build's)")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", type=int, nargs="*", help="screen widths to run (default all)")
    args = parser.parse_args()
    saver = args.program or os.path.join(args.build, "programs", "linux", "quelmora")
    counter = os.path.join(args.build, "bench", "quelmora-x11-allocations")
    floor = os.path.join(args.build, "bench", "quelmora-floor")
    sim = os.path.join(args.build, "tools", "quelmora-sim")
    print(f"{args.rounds} rounds of {args.seconds:.0f} s, medians; CPU in seconds per minute, "
          f"over the whole run and in the steady state ({SETTLE_SECONDS:.0f} s after the first "
          "frame to the end); the ratio is the steady total's to the floor's")
    print(f"{'screen':>10} {'program':>8} {'CPU':>6} {'X CPU':>6} {'steady':>6} {'X st.':>6} "
          f"{'st.tot':>6} {'(range)':>11} {'ratio':>6} {'RSS MiB':>8} {'start CPU ms':>12} "
          f"{'1st frame ms':>12} {'move->exit ms':>13} {'past interval ms (max)':>22}")
    totals = {}
    for width, height in [size for size in SIZES if not args.sizes or size[0] in args.sizes]:
        x = XServer(width, height)
        try:
            journal = os.path.join(tempfile.mkdtemp(dir=x.home), "sim.txt")
            with open(journal, "w", encoding="utf-8") as out:
                subprocess.run([sim, "--screen", f"{width}x{height}",
                                "--for", str(int(args.seconds * 1000) + 5000), "--", "/s"],
                               stdout=out, check=True)
            changes = intervals(journal)
            runs = {"quelmora": [], "floor": []}
            for _ in range(args.rounds):
                runs["quelmora"].append(measure(x, [saver, "/s"], "quelmora", args.seconds, True,
                                                changes))
                runs["floor"].append(measure(x, [floor, journal, "15"], "quelmora-floor",
                                             args.seconds, False))
            floor_total = median(runs["floor"], "steady_cpu") + median(runs["floor"], "steady_server")
            for name, rows in runs.items():
                total = median(rows, "steady_cpu") + median(rows, "steady_server")
                for row in rows:
                    row["steady_total"] = row["steady_cpu"] + row["steady_server"]
                totals[(name, width)] = total
                ratio = f"{total / floor_total:6.2f}" if name == "quelmora" and floor_total else ""
                print(f"{width}x{height:<5} {name:>8} {median(rows, 'cpu'):6.3f} "
                      f"{median(rows, 'server'):6.3f} {median(rows, 'steady_cpu'):6.3f} "
                      f"{median(rows, 'steady_server'):6.3f} {total:6.3f} "
                      f"{spread(rows, 'steady_total', 3):>11} {ratio:>6} "
                      f"{median(rows, 'rss'):8.1f} {median(rows, 'start_cpu'):12.1f} "
                      f"{median(rows, 'first_frame'):12.0f} "
                      f"{median(rows, 'move_to_exit'):13.0f} "
                      f"{max(row['past_interval'] for row in rows):22.0f}", flush=True)
            if os.path.exists(counter):
                print(f"{width}x{height:<5} allocations: "
                      f"{allocations(x, counter, args.seconds)}", flush=True)
        finally:
            x.close()
    if totals.get(("quelmora", 1920)) and totals.get(("quelmora", 3840)):
        print(f"quelmora steady 3840x2160 / 1920x1080: "
              f"{totals[('quelmora', 3840)] / totals[('quelmora', 1920)]:.2f}")


if __name__ == "__main__":
    main()
