#!/usr/bin/env python3
"""quelmora /s natively on a Wayland compositor beside the same program on
the compositor's XWayland (QUELMORA_BACKEND=x11), side by side in
interleaved rounds on one headless sway per screen size.

For each run it measures start to first frame (until a corner of the screen
turns from the desktop's colour to the saver's black, read back with grim),
the CPU of the program, of the compositor and of XWayland over the run and
in the steady state, the program's peak resident memory (VmHWM), and how
long a one-device-pixel move takes to end it, against the timer's interval
then in force; then the native saver's time from spawn to its first frame committed (the
program's own part of the first frame, from libwayland's debug log) and its
heap allocations per steady tick (bench/wayland_allocations.cpp).

usage: bench/wayland_bench.py [BUILD_DIR] [--seconds N] [--rounds N] [--sizes WIDTH...]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
sys.path.insert(0, HERE)
from desktop_bench import (SETTLE_SECONDS, cpu_seconds, interval_in_force, intervals,  # noqa: E402
                           median, peak_rss_mib, spread)
from wayland_desktops import Sway  # noqa: E402

SIZES = ((1920, 1080), (3840, 2160))


def xwayland_pid(sway):
    """The XWayland server of sway's X display, once an X client has
    started it (it is no child of sway's: it forks away)."""
    display = sway.base_env.get("DISPLAY")
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                words = cmdline.read().split(b"\0")
        except (FileNotFoundError, ProcessLookupError):
            continue
        if words and words[0].endswith(b"Xwayland") and display and display.encode() in words:
            return int(pid)
    return None


def corner_black(sway):
    """Whether the screen's top left corner shows black, not the desktop."""
    data = subprocess.run(sway.as_user(["grim", "-t", "ppm", "-g", "0,0 16x16", "-"]),
                          env=sway.env(), capture_output=True).stdout
    return data.startswith(b"P6") and data.endswith(b"\0" * 48)


def servers_cpu(sway):
    xwayland = xwayland_pid(sway)
    return cpu_seconds(sway.process.pid), cpu_seconds(xwayland) if xwayland else 0.0


def measure(sway, saver, backend, seconds, changes):
    compositor_before, xwayland_before = servers_cpu(sway)
    started = time.monotonic()
    process = sway.start([saver, "/s"], QUELMORA_BACKEND=backend)
    while not corner_black(sway):
        if time.monotonic() - started > 30:
            raise RuntimeError(f"the {backend} saver never showed")
    first_frame = time.monotonic() - started
    time.sleep(SETTLE_SECONDS)
    steady_from = (time.monotonic(), cpu_seconds(process.pid), *servers_cpu(sway))
    time.sleep(max(0.0, seconds - (time.monotonic() - started)))
    steady_to = (time.monotonic(), cpu_seconds(process.pid), *servers_cpu(sway))
    steady = steady_to[0] - steady_from[0]
    rss = peak_rss_mib(process.pid)
    moved = time.monotonic()
    sway.send(f"move {1 / sway.outputs[0][2]} 0")
    _, _, usage = os.wait4(process.pid, 0)
    ended = time.monotonic()
    compositor_after, xwayland_after = servers_cpu(sway)
    elapsed = ended - started
    interval = interval_in_force(changes, (moved - started) * 1000)
    return {
        "cpu": (usage.ru_utime + usage.ru_stime) / elapsed * 60,
        "compositor": (compositor_after - compositor_before) / elapsed * 60,
        "xwayland": (xwayland_after - xwayland_before) / elapsed * 60,
        "steady_total": sum(b - a for a, b in zip(steady_from[1:], steady_to[1:])) / steady * 60,
        "rss": rss,
        "first_frame": first_frame * 1000,
        "move_to_exit": (ended - moved) * 1000,
        "past_interval": (ended - moved) * 1000 - interval,
    }


def committed_ms(sway, saver):
    """From spawn to the native saver's first frame committed (its first
    buffer on a surface, then the commit), read off libwayland's debug log,
    whose clock is the realtime one in ms modulo 2^32 microseconds: what
    the program takes, without the compositor's drawing of it."""
    spawned = time.time()
    process = sway.start([saver, "/s"], QUELMORA_BACKEND="wayland", WAYLAND_DEBUG="1")
    time.sleep(1.0)
    process.kill()
    process.wait()
    stamps = []
    for line in process.stderr.read().decode("utf-8", "replace").splitlines():
        found = re.match(r"\[\s*([\d.]+)\]", line)
        if found:
            stamps.append((float(found.group(1)), line))
    attached = next(t for t, line in stamps if ".attach(wl_buffer" in line)
    committed = next(t for t, line in stamps if t >= attached and ".commit()" in line)
    return committed - (spawned * 1000) % (2 ** 32 / 1000)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=42.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", type=int, nargs="*", help="screen widths to run (default all)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    saver = os.path.join(build, "programs", "linux", "quelmora")
    sim = os.path.join(build, "tools", "quelmora-sim")
    counter = os.path.join(build, "bench", "quelmora-wayland-allocations")
    os.environ["QUELMORA_QUELMORA_WAYLAND_INPUT"] = os.path.join(
        build, "platform", "wayland", "quelmora-wayland-input")
    print(f"{args.rounds} interleaved rounds of {args.seconds:.0f} s on sway, medians; CPU in "
          "seconds per minute over the whole run; 'steady' is program + compositor + XWayland "
          f"from {SETTLE_SECONDS:.0f} s after the first frame to the end")
    print(f"{'screen':>10} {'saver':>8} {'CPU':>6} {'sway':>6} {'Xwl':>6} {'steady':>6} "
          f"{'(range)':>11} {'RSS MiB':>8} {'1st frame ms':>12} {'(range)':>9} "
          f"{'move->exit ms':>13} {'past interval ms (max)':>22}")
    for width, height in [size for size in SIZES if not args.sizes or size[0] in args.sizes]:
        sway = Sway(((width, height, 1),), xwayland=True)
        try:
            journal = os.path.join(tempfile.mkdtemp(dir=sway.home), "sim.txt")
            with open(journal, "w", encoding="utf-8") as out:
                subprocess.run([sim, "--screen", f"{width}x{height}",
                                "--for", str(int(args.seconds * 1000) + 5000), "--", "/s"],
                               stdout=out, check=True)
            changes = intervals(journal)
            runs = {"native": [], "xwayland": []}
            for _ in range(args.rounds):
                runs["native"].append(measure(sway, saver, "wayland", args.seconds, changes))
                runs["xwayland"].append(measure(sway, saver, "x11", args.seconds, changes))
            for name, rows in runs.items():
                print(f"{width}x{height:<5} {name:>8} {median(rows, 'cpu'):6.3f} "
                      f"{median(rows, 'compositor'):6.3f} {median(rows, 'xwayland'):6.3f} "
                      f"{median(rows, 'steady_total'):6.3f} {spread(rows, 'steady_total', 3):>11} "
                      f"{median(rows, 'rss'):8.1f} {median(rows, 'first_frame'):12.0f} "
                      f"{spread(rows, 'first_frame', 0):>9} {median(rows, 'move_to_exit'):13.0f} "
                      f"{max(row['past_interval'] for row in rows):22.0f}", flush=True)
            commits = sorted(committed_ms(sway, saver) for _ in range(5))
            print(f"{width}x{height:<5} native, spawn to first frame committed: median "
                  f"{commits[2]:.1f} ms ({commits[0]:.1f}-{commits[-1]:.1f})", flush=True)
            if os.path.exists(counter):
                out = subprocess.run(sway.as_user([counter, str(int(args.seconds)), "20"]),
                                     env=sway.env(), capture_output=True, text=True)
                print(f"{width}x{height:<5} allocations: {(out.stdout or out.stderr).strip()}",
                      flush=True)
        finally:
            sway.close()


if __name__ == "__main__":
    main()
