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


def open_files(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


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
    else:
        x = XServer(width, height)
        command = [os.path.join(args.build, "programs", "linux", "quelmora"), "/s"]
    try:
        process = subprocess.Popen(command, env=x.env(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        x.wait_for_window("quelmora", timeout=60)
        print(f"{os.path.basename(command[-2])} /s at {args.screen} for {args.minutes} minutes")
        print("minute  RSS (MiB)  open files")
        samples = []
        started = time.monotonic()
        for minute in range(args.minutes + 1):
            time.sleep(max(0.0, started + 60 * minute - time.monotonic()))
            if process.poll() is not None:
                print(f"the saver ended early with status {process.returncode}")
                return 1
            samples.append((status_kib(process.pid, "VmRSS"), open_files(process.pid)))
            print(f"{minute:6d}  {samples[-1][0] / 1024:9.1f}  {samples[-1][1]:10d}", flush=True)
        x.xdotool("mousemove_relative", "--", "1", "0")
        process.wait(timeout=60)
        first, last = samples[1] if len(samples) > 1 else samples[0], samples[-1]
        print(f"from minute 1 to {args.minutes}: RSS {first[0] / 1024:.1f} -> {last[0] / 1024:.1f}"
              f" MiB, open files {first[1]} -> {last[1]}; exit status {process.returncode}")
        return 0
    finally:
        x.close()


if __name__ == "__main__":
    sys.exit(main())
