"""Headless Wayland compositors of the test's own, as desktops: sway (its
outputs, its XWayland, the screen read back) and mutter; on each a pointer
and a keyboard in the seat from before any program starts."""

import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from desktop import Screenshot, XServer, tool, wait_until


# Compositors refuse to start as root, or should not: there, the compositor
# and all it starts run as this unprivileged user instead.
UNPRIVILEGED = "nobody"


class WaylandDesktop:
    """A home and runtime folder of the desktop's own, owned by the user it
    runs as; what a program started from it has in its environment."""

    # Whether input may reach the compositor only after a while, so that a
    # test gives it again until it tells.
    input_may_be_late = False

    def __init__(self, prefix):
        self.home = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.home, 0o755)
        self.runtime = os.path.join(self.home, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(os.path.join(self.home, "config"))
        self.uid, self.gid = os.getuid(), os.getgid()
        if os.geteuid() == 0:
            user = pwd.getpwnam(UNPRIVILEGED)
            self.uid, self.gid = user.pw_uid, user.pw_gid
        self.base_env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                             XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "WAYLAND_SOCKET",
                     "QUELMORA_BACKEND", "QUELMORA_JOURNAL", "DBUS_SESSION_BUS_ADDRESS"):
            self.base_env.pop(name, None)
        self.process = None
        self.input = None

    @staticmethod
    def group_alive(group):
        try:
            os.killpg(group, 0)
            return True
        except ProcessLookupError:
            return False

    def own_files(self):
        if os.geteuid() == 0:
            for folder, _, files in os.walk(self.home):
                for path in [folder] + [os.path.join(folder, f) for f in files]:
                    os.chown(path, self.uid, self.gid)

    def as_user(self, command):
        if os.geteuid() != 0:
            return command
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups",
                *command]

    def env(self, **extra):
        env = dict(self.base_env)
        env.update(extra)
        return env

    def wayland_socket(self):
        names = [n for n in os.listdir(self.runtime) if n.startswith("wayland-")
                 and not n.endswith(".lock")]
        return names[0] if names else None

    def start_input(self, command):
        """The pointer and keyboard helper, answering "ready" once its
        devices are in the seat."""
        self.input = subprocess.Popen(self.as_user(command), env=self.env(),
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.input.stdout.readline().strip() != "ready":
            self.input.kill()
            self.input.wait()
            self.input.stdout.close()
            self.input.stdin.close()
            self.input = None
            raise RuntimeError("the pointer and keyboard did not join the seat")

    def send(self, command):
        """A command of quelmora-wayland-input's, once the compositor has it."""
        self.input.stdin.write(command + "\n")
        self.input.stdin.flush()
        answer = self.input.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"{command}: {answer or 'no answer'}")

    def log_path(self, name):
        """A file of the home for what a program prints, named after it."""
        return os.path.join(self.home, f"{name}-{len(os.listdir(self.home))}.log")

    def start(self, command, **env):
        """A program of the desktop's; what it prints on stderr goes to a
        file of the home, named by the process's `log` (a pipe that nobody
        reads would block it once full)."""
        path = self.log_path(os.path.basename(command[0]))
        with open(path, "wb") as log:
            process = subprocess.Popen(self.as_user(command), env=self.env(**env),
                                       stdout=subprocess.DEVNULL, stderr=log)
        process.log = path
        return process

    def open_window(self, command, fullscreen):
        """A window of another program, focused, once shown;
        weston-fullscreen goes fullscreen on its own key, f."""
        return self.start_window(command, "f" if fullscreen else None)

    def start_window(self, command, fullscreen_key=None):
        """A window of another program once it has shown, and fullscreen
        after its own key where asked: its protocol log says it committed a
        frame after the compositor's latest configure. A window that maps
        after the saver has started would take the keyboard from it."""
        window = self.start(command, WAYLAND_DEBUG="client")
        log_path = window.log

        def configured():
            """How many configures the window has answered with a frame."""
            with open(log_path, errors="replace") as log:
                lines = [line for line in log if "-> " in line]
            answered, acked = 0, False
            for line in lines:
                if ".ack_configure(" in line:
                    acked = True
                elif acked and re.search(r"-> wl_surface@\d+\.commit\(", line):
                    answered, acked = answered + 1, False
            return answered

        if not wait_until(lambda: configured() > 0, timeout=30):
            raise RuntimeError(f"{command[0]} showed no window")
        if fullscreen_key:
            shown = configured()
            self.send(f"key {fullscreen_key}")
            if not wait_until(lambda: configured() > shown, timeout=30):
                raise RuntimeError(f"{command[0]} did not go fullscreen")
        return window

    def start_compositor(self, command, **env):
        """The compositor, in a process group of its own, so that all it
        starts (a D-Bus session, XWayland, swaybg) goes with it."""
        self.process = subprocess.Popen(self.as_user(command), env=self.env(**env),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)

    def close(self):
        self.end_session()
        shutil.rmtree(self.home, ignore_errors=True)

    def end_session(self):
        """The compositor and all it started end; the home stays."""
        if self.input:
            self.input.stdin.close()
            self.input.wait()
            self.input.stdout.close()
            self.input = None
        if self.process:
            group = self.process.pid
            try:
                os.killpg(group, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self.process.wait()
            # What the group still holds a while later (a compositor slow to
            # end, or one that waits on a session gone) goes at once.
            if not wait_until(lambda: not self.group_alive(group), timeout=5):
                try:
                    os.killpg(group, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self.process = None


class Sway(WaylandDesktop):
    """sway's headless backend, its outputs side by side."""

    # What can be read back of the screen, and how windows are made fullscreen.
    can_read_screen = True
    has_xwayland = True

    def __init__(self, outputs=((1024, 768, 1),), xwayland=False, background="#ff0000",
                 nested=False, bindings=()):
        """`outputs`: (width, height, scale) of HEADLESS-1, HEADLESS-2...,
        side by side; `background`: the colour of a desktop with nothing on
        it, so that what covers it shows. `nested`: each output a window of
        another, headless sway instead (WL-1, WL-2...), which unplug closes,
        as a monitor pulled out. `bindings`: lines of its configuration that bind
        keys ("bindsym F12 exec ...")."""
        super().__init__("quelmora-sway-")
        self.outputs = outputs
        self.output_prefix = "WL-" if nested else "HEADLESS-"
        self.background_bytes = bytes.fromhex(background[1:])
        config = os.path.join(self.home, "sway.conf")
        x = 0
        with open(config, "w", encoding="utf-8") as out:
            out.write(f"xwayland {'enable' if xwayland else 'disable'}\n")
            for index, (width, height, scale) in enumerate(outputs):
                out.write(f"output {self.output_prefix}{index + 1} resolution {width}x{height} "
                          f"position {x} 0 scale {scale} bg {background} solid_color\n")
                x += width // scale
            out.write("default_border none\n")
            out.writelines(line + "\n" for line in bindings)
        self.layout = (x, max(h // s for _, h, s in outputs))
        self.own_files()
        self.parent = None
        if nested:
            self.parent = Sway(((x, self.layout[1], 1),))
            backend = dict(WLR_BACKENDS="wayland", WLR_WL_OUTPUTS=str(len(outputs)),
                           WAYLAND_DISPLAY=os.path.join(self.parent.runtime,
                                                        self.parent.wayland_socket()))
        else:
            backend = dict(WLR_BACKENDS="headless", WLR_HEADLESS_OUTPUTS=str(len(outputs)))
        self.start_compositor(["sway", "--config", config], WLR_LIBINPUT_NO_DEVICES="1",
                              WLR_RENDERER="pixman", **backend)
        try:
            self.settle_in(xwayland)
        except Exception:
            self.close()
            raise

    def settle_in(self, xwayland):
        """Until sway answers, then its variables and the seat's devices."""
        if not wait_until(self.ready, timeout=30):
            raise RuntimeError("sway did not start")
        # The desktop's own variables, as a program started from it has them.
        self.base_env["WAYLAND_DISPLAY"] = self.wayland_socket()
        self.base_env["SWAYSOCK"] = self.sway_socket()
        if xwayland:
            display_file = os.path.join(self.home, "display")
            self.msg("exec", f"sh -c 'echo $DISPLAY > {display_file}.part && "
                             f"mv {display_file}.part {display_file}'")
            if not wait_until(lambda: os.path.exists(display_file), timeout=30):
                raise RuntimeError("sway gave no X display")
            with open(display_file, encoding="ascii") as f:
                self.base_env["DISPLAY"] = f.read().strip()
        # A pointer and a keyboard in the seat before anything else starts.
        self.start_input([tool("quelmora-wayland-input")])

    def close(self):
        super().close()
        if self.parent:
            self.parent.close()

    def unplug(self, index):
        """Closes the window of nested output `index` (1, 2...): the
        compositor takes that output away."""
        self.parent.msg(f'[title="wlroots - {self.output_prefix}{index}"]', "kill")

    def sway_socket(self):
        names = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        return os.path.join(self.runtime, names[0]) if names else None

    def ready(self):
        if self.wayland_socket() is None or self.sway_socket() is None:
            return False
        return subprocess.run(["swaymsg", "-t", "get_outputs"], env=dict(
            self.base_env, SWAYSOCK=self.sway_socket()), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0

    def msg(self, *args):
        return subprocess.run(self.as_user(["swaymsg", *args]), env=self.env(), check=True,
                              capture_output=True, text=True).stdout

    def point_at(self, x, y):
        """The pointer to (x, y) of the whole desktop, in surface units."""
        self.send(f"to {x} {y} {self.layout[0]} {self.layout[1]}")

    def open_window(self, command, fullscreen):
        """A window of another program, focused, fullscreen or not; the
        process."""
        before = self.msg("-t", "get_tree").count('"pid"')
        window = self.start(command)
        if not wait_until(lambda: self.msg("-t", "get_tree").count('"pid"') > before, timeout=30):
            raise RuntimeError(f"{command[0]} showed no window")
        if fullscreen:
            self.msg("fullscreen", "enable")
        return window

    def screenshot(self, output="HEADLESS-1"):
        data = subprocess.run(self.as_user(["grim", "-t", "ppm", "-o", output, "-"]),
                              env=self.env(), check=True, capture_output=True).stdout
        return Screenshot.from_ppm(data)

    def covered(self, output="HEADLESS-1"):
        """Whether the output shows black nearly everywhere and nothing of
        the desktop's background: the saver or its cover is above all."""
        data = subprocess.run(self.as_user(["grim", "-t", "ppm", "-o", output, "-"]),
                              env=self.env(), capture_output=True).stdout
        if not data.startswith(b"P6"):
            return False
        body = data[data.index(b"255\n") + 4:]
        # Every 7th pixel is plenty to tell.
        samples = [body[i:i + 3] for i in range(0, len(body) - 2, 21)]
        black = sum(1 for s in samples if s == b"\0\0\0")
        return bool(samples) and black >= 0.9 * len(samples) and \
            not any(s == self.background_bytes for s in samples)


class Mutter(WaylandDesktop):
    """GNOME's compositor, headless on a virtual monitor, in a D-Bus session
    of its own; input through its RemoteDesktop session. Nothing of the
    screen can be read back without a screencast."""

    can_read_screen = False
    has_xwayland = False
    input_may_be_late = True

    def __init__(self, width=1024, height=768):
        super().__init__("quelmora-mutter-")
        self.outputs = ((width, height, 1),)
        self.own_files()
        bus_file = os.path.join(self.home, "bus")
        script = (f"echo $DBUS_SESSION_BUS_ADDRESS > {bus_file}.part && "
                  f"mv {bus_file}.part {bus_file} && "
                  f"exec mutter --headless --wayland --no-x11 --virtual-monitor {width}x{height} "
                  f"--wayland-display wayland-quelmora")
        self.start_compositor(["dbus-run-session", "--", "sh", "-c", script])
        if not wait_until(lambda: os.path.exists(bus_file) and self.wayland_socket(), timeout=30):
            self.close()
            raise RuntimeError("mutter did not start")
        with open(bus_file, encoding="ascii") as f:
            self.base_env["DBUS_SESSION_BUS_ADDRESS"] = f.read().strip()
        self.base_env["WAYLAND_DISPLAY"] = self.wayland_socket()
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mutter_input.py")
        # Until mutter's RemoteDesktop service answers on the bus.
        for _ in range(50):
            try:
                self.start_input([sys.executable, helper])
                break
            except RuntimeError:
                time.sleep(0.2)
        if self.input is None:
            self.close()
            raise RuntimeError("mutter's RemoteDesktop session did not start")


class Weston(WaylandDesktop):
    """weston on its X11 backend, as a window on a headless X server of the
    test's own (its headless backend has no seat); input is the X server's,
    sent to weston's window with xdotool, and the screen is that window."""

    can_read_screen = True
    has_xwayland = False
    # weston picks the surface under a still pointer at its next motion: the
    # first move after the saver shows may only give it the pointer (an
    # enter, which is no move), so a test moves again, as a user would.
    input_may_be_late = True

    def __init__(self, width=1024, height=768):
        super().__init__("quelmora-weston-")
        self.outputs = ((width, height, 1),)
        self.own_files()
        self.x = XServer(width, height)
        try:
            if os.geteuid() == 0:
                subprocess.run(["xhost", f"+SI:localuser:{UNPRIVILEGED}"], env=self.x.env(),
                               check=True, capture_output=True)
            self.start_compositor(["weston", "--backend=x11-backend.so", f"--width={width}",
                                   f"--height={height}", "--socket=wayland-quelmora",
                                   "--no-config"], DISPLAY=self.x.display)
            if not wait_until(self.wayland_socket, timeout=30):
                raise RuntimeError("weston did not start")
            self.base_env["WAYLAND_DISPLAY"] = self.wayland_socket()
            found = []
            wait_until(lambda: found.extend(self.x.xdotool("search", "--class", "weston").split())
                       or found, timeout=30)
            if not found:
                raise RuntimeError("weston showed no window")
            self.window = found[0]
            # weston's window has the X keyboard from the start, and keeps
            # it (no window manager takes it away): weston hands its keyboard
            # to its own surfaces only while its window has it, and gives it
            # back to the one it had at the last loss, not to a newer one.
            self.x.xdotool("windowfocus", "--sync", self.window)
            # The pointer rests inside weston's output, as a user's does.
            self.x.xdotool("mousemove", "--window", self.window, "100", "100")
        except Exception:
            self.close()
            raise

    def send(self, command):
        words = command.split()
        if words[0] == "key":
            self.x.xdotool("key", words[1])
        elif words[0] == "move":
            # The X server moves in whole pixels, one device pixel here.
            self.x.xdotool("mousemove_relative", "--", str(round(float(words[1]))),
                           str(round(float(words[2]))))
        elif words[0] == "click":
            # X numbers the middle button 2 and the right one 3.
            self.x.xdotool("click", {"left": "1", "middle": "2", "right": "3"}[
                (words[1:] or ["left"])[0]])
        else:
            raise RuntimeError(f"{command}: not a command")

    def covered(self, output="HEADLESS-1"):
        """Whether weston's output shows black nearly everywhere."""
        shot = self.x.capture()
        header_size = int.from_bytes(shot[0:4], "big")
        ncolors = int.from_bytes(shot[76:80], "big")
        pixels = shot[header_size + 12 * ncolors:]
        samples = [pixels[i:i + 3] for i in range(0, len(pixels) - 3, 28)]
        black = sum(1 for s in samples if s == b"\0\0\0")
        return bool(samples) and black >= 0.9 * len(samples)

    def close(self):
        super().close()
        if getattr(self, "x", None):
            self.x.close()
            self.x = None


class Kwin(WaylandDesktop):
    """KDE Plasma's compositor on its virtual backend, in a D-Bus session of
    its own, with its permission checks off so that the tests' helper may
    use its fake input. Nothing of the screen is read back."""

    can_read_screen = False
    has_xwayland = False
    input_may_be_late = True

    def __init__(self, width=1024, height=768):
        super().__init__("quelmora-kwin-")
        self.outputs = ((width, height, 1),)
        # A copy without the file capability the package gives the program
        # (a container may refuse to run it), under the same name: KWin's
        # own Qt platform loads only in a program of that name.
        folder = os.path.join(self.home, "bin")
        os.makedirs(folder)
        program = os.path.join(folder, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), program)
        self.own_files()
        self.start_compositor(["dbus-run-session", "--", program, "--virtual",
                               "--width", str(width), "--height", str(height),
                               "--socket", "wayland-quelmora"],
                              KWIN_WAYLAND_NO_PERMISSION_CHECKS="1")
        if not wait_until(self.wayland_socket, timeout=30):
            self.close()
            raise RuntimeError("kwin did not start")
        self.base_env["WAYLAND_DISPLAY"] = self.wayland_socket()
        # Until its fake input is offered (after its socket).
        for _ in range(50):
            try:
                self.start_input([tool("quelmora-wayland-input")])
                break
            except RuntimeError:
                time.sleep(0.2)
        if self.input is None:
            self.close()
            raise RuntimeError("kwin's fake input did not join the seat")
