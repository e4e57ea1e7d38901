#!/usr/bin/env python3
"""quelmora --when-idle on each desktop it asks (a bare X server, sway,
KWin and mutter, headless as in the tests): what the watcher costs while it
waits (wake-ups a second, CPU over the wait scaled to an hour, resident
memory), and how long after the watched time the saver starts (from the
last input, given through the desktop, to the saver's process).

usage: bench/idle_bench.py [BUILD_DIR] [--seconds N] [--rounds N] [--desktops NAME...]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
from desktop import XServer  # noqa: E402
from desktop_bench import cpu_seconds  # noqa: E402
from test_when_idle import children  # noqa: E402
from wayland_desktops import Kwin, Mutter, Sway  # noqa: E402

TIMEOUT = 2  # the watched time for the start measurements, in seconds


def switches(pid):
    """Context switches of all of `pid`'s threads so far: its wake-ups."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status", encoding="ascii") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def memory_mib(pid, field, table="status"):
    """A memory figure of /proc/PID/status (or smaps_rollup), in MiB."""
    with open(f"/proc/{pid}/{table}", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


class BareX:
    """Xvfb, with input from xdotool."""

    name = "X11 (Xvfb)"

    def __init__(self):
        self.x = XServer(1024, 768)

    def start(self, command):
        env = self.x.env()
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def give_input(self):
        self.x.xdotool("mousemove_relative", "--", "1", "0")

    def close(self):
        self.x.close()


class OnWayland:
    def __init__(self, make):
        self.desktop = make()

    def start(self, command):
        return self.desktop.start(command)

    def give_input(self):
        self.desktop.send("move 1 0")

    def close(self):
        self.desktop.close()


DESKTOPS = {
    "x11": BareX,
    "sway": lambda: type("SwayDesktop", (OnWayland,), {"name": "sway 1.7"})(Sway),
    "kwin": lambda: type("KwinDesktop", (OnWayland,), {"name": "KWin 5.27"})(Kwin),
    "mutter": lambda: type("MutterDesktop", (OnWayland,), {"name": "mutter 43"})(Mutter),
}


def savers(watcher):
    return [p for p, a in children(watcher.pid).items() if a == ["quelmora", "/s"]]


def waiting_cost(desktop, program, seconds):
    """The watcher with an hour to wait, measured over `seconds` of it."""
    watcher = desktop.start([program, "--when-idle", "3600"])
    try:
        time.sleep(2)  # connected, watching
        before_switches, before_cpu = switches(watcher.pid), cpu_seconds(watcher.pid)
        time.sleep(seconds)
        wakeups = (switches(watcher.pid) - before_switches) / seconds
        cpu_hour_ms = (cpu_seconds(watcher.pid) - before_cpu) / seconds * 3600 * 1000
        return wakeups, cpu_hour_ms, memory_mib(watcher.pid, "VmRSS"), \
            memory_mib(watcher.pid, "VmHWM"), memory_mib(watcher.pid, "Pss", "smaps_rollup")
    finally:
        watcher.kill()
        watcher.wait()


def start_delays(desktop, program, rounds):
    """Seconds past the watched time from the last input to the saver."""
    watcher = desktop.start([program, "--when-idle", str(TIMEOUT)])
    delays = []
    try:
        time.sleep(1)
        for _ in range(rounds):
            seen = set(savers(watcher))
            desktop.give_input()
            given = time.monotonic()
            while not set(savers(watcher)) - seen and time.monotonic() - given < 30:
                time.sleep(0.005)
            delays.append(time.monotonic() - given - TIMEOUT)
            time.sleep(0.5)
    finally:
        watcher.kill()
        watcher.wait()
    return delays


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--desktops", nargs="*", default=list(DESKTOPS))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "programs", "linux", "quelmora")
    os.environ.setdefault("QUELMORA_QUELMORA", program)
    os.environ.setdefault("QUELMORA_QUELMORA_WAYLAND_INPUT",
                          os.path.join(build, "platform", "wayland", "quelmora-wayland-input"))
    # Resident memory counts the shared libraries' pages whole (the C and C++
    # libraries and GLib, which every desktop process shares); the
    # proportional share splits them among the processes that map them.
    print("| desktop | wake-ups a second while waiting | CPU over an idle hour | resident "
          "memory (peak) | proportional share | saver start after the watched time, "
          "min-median-max |")
    print("|---|---|---|---|---|---|")
    for key in args.desktops:
        desktop = DESKTOPS[key]()
        try:
            wakeups, cpu_ms, rss, hwm, pss = waiting_cost(desktop, program, args.seconds)
            delays = start_delays(desktop, program, args.rounds)
        finally:
            desktop.close()
        print(f"| {desktop.name} | {wakeups:.2f} | {cpu_ms:.1f} ms | {rss:.1f} MiB ({hwm:.1f}) | "
              f"{pss:.1f} MiB | "
              f"{min(delays):.3f}-{statistics.median(delays):.3f}-{max(delays):.3f} s |",
              flush=True)


if __name__ == "__main__":
    main()
