#!/usr/bin/env python3
"""Runs the real saver for a long time on a headless X server and samples its
resident memory and open files each minute, to show that neither grows.
With --scr, quelmora.scr under Wine (a fresh prefix) instead.

usage: bench/soak.py [BUILD_DIR] [--minutes N] [--screen WxH] [--scr PATH]
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from desktop import XServer  # noqa: E402
from wine import WineDesktop  # noqa: E402

from desktop_bench import status_kib  # noqa: E402
from wine_bench import program_pid  # noqa: E402


def open_files(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def gdi_objects(x, counter):
    """The GDI objects quelmora.scr holds, read by the counter program, or None."""
    done = subprocess.run(["wine", counter, "quelmora.scr"], env=x.env(), capture_output=True,
                          text=True, timeout=60)
    return int(done.stdout) if done.returncode == 0 and done.stdout.strip().isdigit() else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--minutes", type=int, default=30)
    parser.add_argument("--screen", default="1920x1080")
    parser.add_argument("--scr", help="quelmora.scr to run under Wine instead")
    args = parser.parse_args()
    width, height = (int(v) for v in args.screen.split("x"))
    if args.scr:
        x = WineDesktop(width=width, height=height)
        command = ["wine", args.scr, "/s"]
        build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(args.scr))))
        counter = os.path.join(build, "bench", "quelmora-gdi-objects.exe")
    else:
        x = XServer(width, height)
        command = [os.path.join(args.build, "programs", "linux", "quelmora"), "/s"]
    try:
        process = subprocess.Popen(command, env=x.env(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        x.wait_for_window("quelmora", timeout=60)
        pid = program_pid(x, process, args.scr) if args.scr else process.pid
        print(f"{os.path.basename(command[-2])} /s at {args.screen} for {args.minutes} minutes")
        print("minute  RSS (MiB)  open files" + ("  GDI objects" if args.scr else ""))
        samples = []
        started = time.monotonic()
        for minute in range(args.minutes + 1):
            time.sleep(max(0.0, started + 60 * minute - time.monotonic()))
            if process.poll() is not None:
                print(f"the saver ended early with status {process.returncode}")
                return 1
            samples.append((status_kib(pid, "VmRSS"), open_files(pid),
                            gdi_objects(x, counter) if args.scr else None))
            gdi = "" if samples[-1][2] is None else f"  {samples[-1][2]:11d}"
            print(f"{minute:6d}  {samples[-1][0] / 1024:9.1f}  {samples[-1][1]:10d}{gdi}", flush=True)
        x.xdotool("mousemove_relative", "--", "1", "0")
        process.wait(timeout=60)
        first, last = samples[1] if len(samples) > 1 else samples[0], samples[-1]
        print(f"from minute 1 to {args.minutes}: RSS {first[0] / 1024:.1f} -> {last[0] / 1024:.1f}"
              f" MiB, open files {first[1]} -> {last[1]}"
              + (f", GDI objects {first[2]} -> {last[2]}" if args.scr else "")
              + f"; exit status {process.returncode}")
        return 0
    finally:
        x.close()


if __name__ == "__main__":
    sys.exit(main())
