#!/usr/bin/env python3
"""What a large picture costs the saver and the X server, beside the
built-in picture and beside the floor of what drawing each costs, in one run.

On one headless X server per screen size, in interleaved rounds: quelmora /s
with the built-in picture and with a 2048 x 2048 PNG (the largest side the
readers take; an opaque pattern that does not compress away), and for each
the floor (bench/floor_replay.cpp: the same rectangles at the same ticks,
from the simulated journal of the saver with that picture, in plain XRender,
with a 32-pixel picture or an opaque 2048-pixel one), each for the same
time, a whole cycle of the animation by default. It prints the medians and
ranges (min-max over the rounds) of the program's and the X server's CPU
seconds per minute, the ratio of their sum to the built-in picture's and to
the floor's with the same picture, the program's peak resident memory
(VmHWM), the most pixmap memory the X server held for the window
(X-Resource, sampled every 20 ms) and the growth of the X server's resident
memory over the run.

usage: bench/large_picture_bench.py [BUILD_DIR] [--program PATH] [--seconds N]
                                    [--rounds N] [--sizes WIDTH...]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from desktop import XServer, write_rgb_png  # noqa: E402
from Xlib import display  # noqa: E402

from desktop_bench import cpu_seconds, peak_rss_mib, status_kib, wait_visible  # noqa: E402

SIZES = ((1024, 768), (1920, 1080), (3840, 2160))
SIDE = 2048


def write_large_png(path, side=SIDE):
    """An opaque RGB PNG whose rows all differ, so that neither the file nor
    any scaled copy of it is trivially small."""
    write_rgb_png(path, side, side, lambda x, y: ((x * 7 + y) & 255, (x ^ y) & 255,
                                                  (y * 3) & 255))


def choose_picture(config_dir, picture):
    """The saver's setting in `config_dir`: the built-in picture (None) or
    a file's."""
    os.makedirs(config_dir, exist_ok=True)
    settings = os.path.join(config_dir, "Velmarin.conf")
    if picture is None:
        if os.path.exists(settings):
            os.remove(settings)
        return
    with open(settings, "w", encoding="utf-8") as out:
        out.write(f"[quelmora]\nsaverimage={picture}\n")


def measure(x, command, title, seconds):
    server_before = cpu_seconds(x.process.pid)
    server_resident = status_kib(x.process.pid, "VmRSS")
    started = time.monotonic()
    process = subprocess.Popen(command, env=x.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_visible(x, title, started)
    window = int(x.wait_for_window(title), 0)
    connection = display.Display(x.display)
    pixmaps = 0
    server_peak = server_resident
    try:
        while time.monotonic() - started < seconds:
            pixmaps = max(pixmaps, connection.res_query_client_pixmap_bytes(window).bytes)
            server_peak = max(server_peak, status_kib(x.process.pid, "VmRSS"))
            time.sleep(0.02)
    finally:
        connection.close()
    rss = peak_rss_mib(process.pid)
    process.terminate()
    _, _, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - started
    return {
        "cpu": (usage.ru_utime + usage.ru_stime) / elapsed * 60,
        "server": (cpu_seconds(x.process.pid) - server_before) / elapsed * 60,
        "rss": rss,
        "pixmaps": pixmaps / 2**20,
        "server_growth": (server_peak - server_resident) / 1024,
    }


def median(rows, key):
    return statistics.median(row[key] for row in rows)


def spread(rows, key, digits):
    values = [row[key] for row in rows]
    return f"{min(values):.{digits}f}-{max(values):.{digits}f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--program", help="the quelmora to measure (default: the build's)")
    parser.add_argument("--seconds", type=float, default=42.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", type=int, nargs="*", help="screen widths to run (default all)")
    args = parser.parse_args()
    saver = args.program or os.path.join(args.build, "programs", "linux", "quelmora")
    floor = os.path.join(args.build, "bench", "quelmora-floor")
    sim = os.path.join(args.build, "tools", "quelmora-sim")
    print(f"{args.rounds} rounds of {args.seconds:.0f} s, medians (range); CPU in seconds per "
          f"minute; the ratios are (program + X server) over the built-in picture's and over "
          f"the floor's with the same picture")
    print(f"{'screen':>10} {'run':>11} {'CPU':>6} {'X CPU':>6} {'total':>6} {'(range)':>11} "
          f"{'/built-in':>9} {'/floor':>6} {'RSS MiB':>8} {'X pixmaps MiB':>13} "
          f"{'X growth MiB':>12}")
    for width, height in [size for size in SIZES if not args.sizes or size[0] in args.sizes]:
        x = XServer(width, height)
        try:
            large = os.path.join(x.home, "large.png")
            write_large_png(large)
            journals = {}
            for name, picture in (("built-in", None), ("2048 PNG", large)):
                settings = os.path.join(x.home, f"{len(journals)}.conf")
                with open(settings, "w", encoding="utf-8") as out:
                    out.write(f"[quelmora]\nsaverimage={picture or 1}\n")
                journals[name] = os.path.join(x.home, f"{len(journals)}.txt")
                with open(journals[name], "w", encoding="utf-8") as out:
                    subprocess.run([sim, "--settings", settings, "--screen", f"{width}x{height}",
                                    "--for", str(int(args.seconds * 1000) + 5000), "--", "/s"],
                                   stdout=out, check=True)
            runs = {"built-in": [], "floor 32": [], "2048 PNG": [], "floor 2048": []}
            for _ in range(args.rounds):
                for name, picture in (("built-in", None), ("2048 PNG", large)):
                    choose_picture(x.config_dir(), picture)
                    runs[name].append(measure(x, [saver, "/s"], "quelmora", args.seconds))
                    side = "32" if picture is None else str(SIDE)
                    runs[f"floor {side}"].append(
                        measure(x, [floor, journals[name], "15", side], "quelmora-floor",
                                args.seconds))
            for rows in runs.values():
                for row in rows:
                    row["total"] = row["cpu"] + row["server"]
            builtin = median(runs["built-in"], "total")
            floors = {"built-in": "floor 32", "2048 PNG": "floor 2048"}
            for name, rows in runs.items():
                total = median(rows, "total")
                over_floor = (f"{total / median(runs[floors[name]], 'total'):6.2f}"
                              if name in floors else "")
                over_builtin = f"{total / builtin:9.2f}" if name in floors else ""
                print(f"{width}x{height:<5} {name:>11} {median(rows, 'cpu'):6.3f} "
                      f"{median(rows, 'server'):6.3f} {total:6.3f} "
                      f"{spread(rows, 'total', 3):>11} {over_builtin:>9} {over_floor:>6} "
                      f"{median(rows, 'rss'):8.1f} {median(rows, 'pixmaps'):13.1f} "
                      f"{median(rows, 'server_growth'):12.1f}", flush=True)
        finally:
            x.close()


if __name__ == "__main__":
    main()
