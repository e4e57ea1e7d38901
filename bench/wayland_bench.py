#!/usr/bin/env python3
"""quelmora /s natively on a Wayland compositor beside its floor (the same
frames by the least a Wayland client does to show them,
bench/floor_replay_wayland.cpp) and beside the same program on the
compositor's XWayland (QUELMORA_BACKEND=x11), side by side in interleaved
rounds on one headless compositor per screen size: sway (pixman renderer)
and mutter, the built-in picture and a 2048 x 2048 PNG. With --before, a
second build's program runs natively in the same rounds.

For each run it measures the CPU of the program, of the compositor and of
XWayland in the steady state (from a few seconds after the first frame to
the end of the run), the program's peak resident memory (VmHWM), and on
sway, whose screen can be read back with grim, the start to the first frame
(until a corner of the screen turns from the desktop's colour to the saver's
black) and how long a one-device-pixel move takes to end the saver against
the timer's interval then in force; the runs on mutter end on SIGTERM. Then,
on sway, the native saver's time from spawn to its first frame committed (the
program's own part of the first frame, from libwayland's debug log) and its
heap allocations per steady tick (bench/wayland_allocations.cpp).

usage: bench/wayland_bench.py [BUILD_DIR] [--before BUILD_DIR] [--seconds N] [--rounds N]
                              [--sizes WIDTH...] [--compositors sway mutter]
                              [--pictures built-in png]
"""

import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
sys.path.insert(0, HERE)
from desktop_bench import (SETTLE_SECONDS, cpu_seconds, interval_in_force, intervals,  # noqa: E402
                           median, peak_rss_mib, spread)
import large_picture_bench  # noqa: E402
from large_picture_bench import SIDE, write_large_png  # noqa: E402
from wayland_desktops import Mutter, Sway  # noqa: E402

SIZES = ((1920, 1080), (3840, 2160))
TWIPS_PER_PIXEL = "15"


def descendant(pid, name):
    """The process named `name` among `pid`'s descendants (mutter runs
    beneath its D-Bus session and a shell)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)
            comm = fields[0].split("(", 1)[1]
            parents[int(entry)] = (int(fields[1].split()[1]), comm)
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
    for child, (_, comm) in parents.items():
        if comm != name:
            continue
        up = child
        while up in parents and up != pid:
            up = parents[up][0]
        if up == pid:
            return child
    return None


def xwayland_pid(desktop):
    """The XWayland server of sway's X display, once an X client has
    started it (it is no child of sway's: it forks away)."""
    display = desktop.base_env.get("DISPLAY")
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


def servers_cpu(desktop):
    xwayland = xwayland_pid(desktop)
    return (cpu_seconds(desktop.compositor_pid),
            cpu_seconds(xwayland) if xwayland else 0.0)


def measure(desktop, command, seconds, changes, backend="wayland", end_by_move=True):
    """One run of `command`: its CPU and the servers' in the steady state,
    from SETTLE_SECONDS after its first frame (on a desktop whose screen
    cannot be read back, after its start) to `seconds` after its start;
    there it is ended, by a move or on SIGTERM."""
    readable = desktop.can_read_screen
    started = time.monotonic()
    process = desktop.start(command, QUELMORA_BACKEND=backend)
    first_frame = float("nan")
    if readable:
        while not corner_black(desktop):
            if time.monotonic() - started > 30:
                raise RuntimeError(f"{command[0]} never showed")
        first_frame = (time.monotonic() - started) * 1000
    time.sleep(SETTLE_SECONDS + (0 if readable else 1))
    steady_from = (time.monotonic(), cpu_seconds(process.pid), *servers_cpu(desktop))
    time.sleep(max(0.0, seconds - (time.monotonic() - started)))
    steady_to = (time.monotonic(), cpu_seconds(process.pid), *servers_cpu(desktop))
    rss = peak_rss_mib(process.pid)
    moved = time.monotonic()
    end_by_move = end_by_move and readable
    if end_by_move:
        # XWayland may take a first move only as where the pointer is: the
        # move is given again until the saver ends, timed from the last.
        while True:
            desktop.send(f"move {1 / desktop.outputs[0][2]} 0")
            moved = waited = time.monotonic()
            while time.monotonic() - waited < 0.5:
                pid, status, _ = os.wait4(process.pid, os.WNOHANG)
                if pid:
                    break
                time.sleep(0.002)
            if pid:
                break
    else:
        process.terminate()
        _, status, _ = os.wait4(process.pid, 0)
    if status != 0:
        raise RuntimeError(f"{command[0]} ended with status {status}")
    ended = time.monotonic()
    per_minute = 60 / (steady_to[0] - steady_from[0])
    cpu, compositor, xwayland = ((b - a) * per_minute for a, b in zip(steady_from[1:],
                                                                        steady_to[1:]))
    row = {
        "cpu": cpu,
        "compositor": compositor,
        "xwayland": xwayland,
        "total": cpu + compositor + xwayland,
        "rss": rss,
        "first_frame": first_frame,
        "move_to_exit": float("nan"),
        "past_interval": float("nan"),
    }
    if end_by_move:
        interval = interval_in_force(changes, (moved - started) * 1000)
        row["move_to_exit"] = (ended - moved) * 1000
        row["past_interval"] = row["move_to_exit"] - interval
    return row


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
    with open(process.log, encoding="utf-8", errors="replace") as log:
        for line in log:
            found = re.match(r"\[\s*([\d.]+)\]", line)
            if found:
                stamps.append((float(found.group(1)), line))
    attached = next(t for t, line in stamps if ".attach(wl_buffer" in line)
    committed = next(t for t, line in stamps if t >= attached and ".commit()" in line)
    return committed - (spawned * 1000) % (2 ** 32 / 1000)


def open_desktop(name, width, height):
    if name == "sway":
        desktop = Sway(((width, height, 1),), xwayland=True)
        desktop.compositor_pid = desktop.process.pid
    else:
        desktop = Mutter(width, height)
        desktop.compositor_pid = descendant(desktop.process.pid, "mutter")
        if desktop.compositor_pid is None:
            desktop.close()
            raise RuntimeError("no mutter process found")
    return desktop


def choose_picture(desktop, picture):
    """The saver's setting: the built-in picture (None) or a file's."""
    large_picture_bench.choose_picture(os.path.join(desktop.home, "config"), picture)
    desktop.own_files()


def run_size(args, compositor, width, height, programs):
    desktop = open_desktop(compositor, width, height)
    try:
        large = os.path.join(desktop.home, "large.png")
        write_large_png(large)
        os.chmod(large, 0o644)
        pictures = [(name, path) for name, path in (("built-in", None), ("2048 PNG", large))
                    if name in args.pictures]
        for picture_name, picture in pictures:
            settings = os.path.join(desktop.home, "sim.conf")
            with open(settings, "w", encoding="utf-8") as out:
                out.write(f"[quelmora]\nsaverimage={picture or 1}\n")
            journal = os.path.join(desktop.home, f"sim-{picture_name[0]}.txt")
            with open(journal, "w", encoding="utf-8") as out:
                subprocess.run([programs["sim"], "--settings", settings, "--screen",
                                f"{width}x{height}", "--for", str(int(args.seconds * 1000) + 5000),
                                "--", "/s"], stdout=out, check=True)
            os.chmod(journal, 0o644)
            changes = intervals(journal)
            side = "32" if picture is None else str(SIDE)
            runs = {"native": [], "floor": []}
            if args.before:
                runs["before"] = []
            if desktop.has_xwayland:
                runs["xwayland"] = []
            choose_picture(desktop, picture)
            for _ in range(args.rounds):
                runs["native"].append(measure(desktop, [programs["saver"], "/s"], args.seconds,
                                              changes))
                runs["floor"].append(measure(desktop, [programs["floor"], journal,
                                                       TWIPS_PER_PIXEL, side],
                                             args.seconds, changes, end_by_move=False))
                if "before" in runs:
                    runs["before"].append(measure(desktop, [programs["before"], "/s"],
                                                  args.seconds, changes))
                if "xwayland" in runs:
                    runs["xwayland"].append(measure(desktop, [programs["saver"], "/s"],
                                                    args.seconds, changes, backend="x11"))
            floor = median(runs["floor"], "total")
            for name, rows in runs.items():
                ratios = "/".join(f"{row['total'] / floor_row['total']:.2f}"
                                  for row, floor_row in zip(rows, runs["floor"]))
                print(f"{compositor:>6} {width}x{height:<5} {picture_name:>8} {name:>8} "
                      f"{median(rows, 'cpu'):6.3f} {median(rows, 'compositor'):6.3f} "
                      f"{median(rows, 'xwayland'):6.3f} {median(rows, 'total'):6.3f} "
                      f"{spread(rows, 'total', 3):>11} {median(rows, 'total') / floor:6.2f} "
                      f"{ratios:>15} {median(rows, 'rss'):8.1f} "
                      f"{median(rows, 'first_frame'):8.0f} {median(rows, 'move_to_exit'):8.0f} "
                      f"{max(row['past_interval'] for row in rows):8.0f}", flush=True)
        if compositor == "sway" and not args.no_extras:
            choose_picture(desktop, None)
            commits = sorted(committed_ms(desktop, programs["saver"]) for _ in range(5))
            print(f"{compositor:>6} {width}x{height:<5} native, spawn to first frame committed: "
                  f"median {commits[2]:.1f} ms ({commits[0]:.1f}-{commits[-1]:.1f})", flush=True)
            if os.path.exists(programs["counter"]):
                out = subprocess.run(desktop.as_user([programs["counter"], str(int(args.seconds)),
                                                      "20"]),
                                     env=desktop.env(), capture_output=True, text=True)
                print(f"{compositor:>6} {width}x{height:<5} allocations: "
                      f"{(out.stdout or out.stderr).strip()}", flush=True)
    finally:
        desktop.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--before", help="a second build (or its program) run natively beside")
    parser.add_argument("--seconds", type=float, default=42.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", type=int, nargs="*", help="screen widths to run (default all)")
    parser.add_argument("--compositors", nargs="*", default=["sway", "mutter"])
    parser.add_argument("--pictures", nargs="*", default=["built-in", "png"])
    parser.add_argument("--no-extras", action="store_true",
                        help="no first-commit times and no allocation counts")
    args = parser.parse_args()
    args.pictures = ["2048 PNG" if p == "png" else p for p in args.pictures]
    build = os.path.abspath(args.build)
    programs = {
        "saver": os.path.join(build, "programs", "linux", "quelmora"),
        "floor": os.path.join(build, "bench", "quelmora-floor-wayland"),
        "sim": os.path.join(build, "tools", "quelmora-sim"),
        "counter": os.path.join(build, "bench", "quelmora-wayland-allocations"),
    }
    if args.before:
        before = os.path.abspath(args.before)
        programs["before"] = before if os.path.isfile(before) else os.path.join(
            before, "programs", "linux", "quelmora")
    os.environ["QUELMORA_QUELMORA_WAYLAND_INPUT"] = os.path.join(
        build, "platform", "wayland", "quelmora-wayland-input")
    print(f"{args.rounds} interleaved rounds of {args.seconds:.0f} s, medians (range); CPU in "
          "seconds per minute in the steady state; total is program + compositor + XWayland; "
          "'/floor' is total over the floor's, then round by round")
    print(f"{'':>6} {'screen':>10} {'picture':>8} {'run':>8} {'CPU':>6} {'comp.':>6} "
          f"{'Xwl':>6} {'total':>6} {'(range)':>11} {'/floor':>6} {'(rounds)':>15} "
          f"{'RSS MiB':>8} {'1st ms':>8} {'exit ms':>8} {'past int':>8}")
    for compositor in args.compositors:
        for width, height in [size for size in SIZES if not args.sizes or size[0] in args.sizes]:
            run_size(args, compositor, width, height, programs)


if __name__ == "__main__":
    main()
