"""A headless X server, the built program on it, synthetic input and screenshots."""

import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib


def tool(name):
    """Path of a program the end-to-end tests were configured with."""
    return os.environ["QUELMORA_" + name.upper().replace("-", "_")]


class XServer:
    """Xvfb with no window manager, on a display number it picks itself."""

    def __init__(self, width=1024, height=768, dpi=96, window_manager=False, xft_dpi=None):
        """`xft_dpi`: the density desktops state for scaling (the Xft.dpi
        resource), which is what programs read; Xvfb's own -dpi is not."""
        self.home = tempfile.mkdtemp(prefix="quelmora-e2e-")
        read_end, write_end = os.pipe()
        command = self.server_command(str(write_end), width, height, dpi)
        self.process = subprocess.Popen(
            command, pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            shutil.rmtree(self.home, ignore_errors=True)
            raise RuntimeError(f"{command[0]} did not start")
        self.display = ":" + number
        self.prepare()
        os.makedirs(self.runtime_dir(), mode=0o700)
        if xft_dpi:
            subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {xft_dpi}\n", text=True,
                           env=self.env(), check=True)
        self.window_manager = None
        if window_manager:
            self.window_manager = subprocess.Popen(["openbox"], env=self.env(),
                                                   stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL)
            self.wait_for_window_manager()

    def prepare(self):
        """What a kind of server needs before its first client."""

    def server_command(self, display_fd, width, height, dpi):
        return ["Xvfb", "-displayfd", display_fd, "-screen", "0", f"{width}x{height}x24",
                "-dpi", str(dpi), "-nolisten", "tcp", "-noreset"]

    def runtime_dir(self):
        return os.path.join(self.home, "runtime")

    def config_dir(self):
        return os.path.join(self.home, "config")

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime_dir(),
                   XDG_CONFIG_HOME=self.config_dir(), HOME=self.home, QT_QPA_PLATFORM="xcb")
        env.update(extra)
        return env

    def wait_for_window_manager(self, timeout=10.0):
        """Until the window manager has taken over the root window."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
                                 capture_output=True, text=True).stdout
            if "window id" in out:
                return
            time.sleep(0.05)
        raise RuntimeError("the window manager did not start")

    def close(self):
        if self.window_manager:
            self.window_manager.terminate()
            self.window_manager.wait()
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), check=False,
                              capture_output=True, text=True).stdout

    def visible_window(self, title):
        """The id of a mapped window with exactly this title, or None."""
        found = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()
        return found[0] if found else None

    def wait_for_window(self, title, timeout=30.0):
        # Far above a quiet machine's half second: with the test suites side
        # by side on two cores, a dialog once missed a 10 s deadline.
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            window = self.visible_window(title)
            if window:
                return window
            time.sleep(0.02)
        raise AssertionError(f"no visible window titled {title!r}")

    def geometry(self, window):
        out = subprocess.run(["xwininfo", "-id", window], env=self.env(), capture_output=True,
                             text=True, check=True).stdout
        fields = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def capture(self):
        """The screen's raw pixels, taken as fast as the X server gives them."""
        return subprocess.run(["xwd", "-root", "-silent"], env=self.env(), capture_output=True,
                              check=True).stdout

    def screenshot(self):
        return Screenshot.from_xwd(self.capture())


class XorgDummy(XServer):
    """Xorg with the dummy video driver: real RandR outputs (DUMMY0, DUMMY1,
    ...), which programs that read outputs rather than RandR monitors (Wine)
    see as monitors. Needs root, as Xorg does; touches no terminal."""

    CONFIG = """
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
"""

    def server_command(self, display_fd, width, height, dpi):
        config = os.path.join(self.home, "xorg.conf")
        with open(config, "w", encoding="ascii") as out:
            out.write(self.CONFIG)
        config_folder = os.path.join(self.home, "xorg.conf.d")  # none of the system's
        os.makedirs(config_folder, exist_ok=True)
        return ["Xorg", "-displayfd", display_fd, "-config", config, "-configdir", config_folder,
                "-logfile", os.path.join(self.home, "xorg.log"), "-nolisten", "tcp", "-noreset",
                "-novtswitch", "-sharevts"]

    def prepare(self):
        self.set_outputs(1024, 768, 0)

    def set_outputs(self, width, height, primary):
        """Two outputs of `width` x `height` side by side, DUMMY0 on the left;
        `primary` (0 or 1) names the primary one."""
        mode = f"{width}x{height}_quelmora"
        subprocess.run(["xrandr", "--newmode", mode, "63.50", str(width), str(width + 48),
                        str(width + 152), str(width + 304), str(height), str(height + 3),
                        str(height + 7), str(height + 30), "-hsync", "+vsync"], env=self.env(),
                       capture_output=True)
        for output in ("DUMMY0", "DUMMY1"):
            subprocess.run(["xrandr", "--addmode", output, mode], env=self.env(),
                           capture_output=True)
        subprocess.run(["xrandr", "--output", "DUMMY0", "--mode", mode, "--pos", "0x0",
                        "--output", "DUMMY1", "--mode", mode, "--pos", f"{width}x0",
                        "--output", f"DUMMY{primary}", "--primary"], env=self.env(), check=True)
        # Setting a mode does not make the server probe its outputs again:
        # until a client asks it to, DUMMY1 stays "disconnected" to clients
        # that read the cached state (XRRGetScreenResourcesCurrent, as Wine
        # does), which then see one monitor. A plain query probes.
        subprocess.run(["xrandr"], env=self.env(), stdout=subprocess.DEVNULL, check=True)


class Screenshot:
    """Pixels of the whole screen as 0xRRGGBB values."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @classmethod
    def from_xwd(cls, data):
        header = struct.unpack(">25I", data[:100])
        header_size, width, height = header[0], header[4], header[5]
        byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
        ncolors = header[19]
        step = bits_per_pixel // 8
        if bits_per_pixel not in (24, 32):
            raise ValueError(f"unsupported screen format: {bits_per_pixel} bits a pixel")
        start = header_size + 12 * ncolors
        pixels = []
        for y in range(height):
            row = data[start + y * bytes_per_line:start + y * bytes_per_line + step * width]
            skip = step - 3 if byte_order else 0  # most significant byte first: padding leads
            pixels.append([int.from_bytes(row[x * step + skip:x * step + skip + 3],
                                          "big" if byte_order else "little")
                           for x in range(width)])
        return cls(width, height, pixels)

    @classmethod
    def from_ppm(cls, data):
        """A binary PPM (P6, 8 bits a channel), as grim writes it."""
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        body = data[at + 1:]
        pixels = [[int.from_bytes(body[(y * width + x) * 3:(y * width + x) * 3 + 3], "big")
                   for x in range(width)] for y in range(height)]
        return cls(width, height, pixels)

    def crop(self, left, top, right, bottom):
        return Screenshot(right - left, bottom - top,
                          [row[left:right] for row in self.pixels[top:bottom]])

    def at(self, x, y):
        return self.pixels[y][x]

    def bounding_box(self, inside=None, exclude=(), dark=False):
        """Smallest (left, top, right, bottom) holding every non-black pixel,
        or with `dark` every dark one (each channel below 0x60)."""
        left, top, right, bottom = inside or (0, 0, self.width, self.height)

        def wanted(p):
            if dark:
                return (p >> 16) < 0x60 and ((p >> 8) & 0xFF) < 0x60 and (p & 0xFF) < 0x60
            return p != 0

        xs, ys = [], []
        for y in range(top, bottom):
            row = self.pixels[y]
            for x in range(left, right):
                if wanted(row[x]) and not any(a <= x < c and b <= y < d for a, b, c, d in exclude):
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) + 1, max(ys) + 1

    def save_png(self, path):
        raw = b"".join(b"\0" + b"".join(struct.pack(">I", p)[1:] for p in row)
                       for row in self.pixels)

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            out.write(chunk(b"IEND", b""))


def hollow_glyphs(shot, box, count):
    """Of `count` glyphs drawn side by side inside `box`, the numbers (from 1)
    of those with no ink in their middle, as the hollow boxes of missing
    glyphs have none; None when nothing is drawn there at all."""
    ink = shot.bounding_box(inside=box, exclude=[], dark=True)
    if ink is None:
        return None
    cell = (ink[2] - ink[0]) / count
    hollow = []
    for glyph in range(count):
        x0 = int(ink[0] + glyph * cell + cell / 4)
        x1 = int(ink[0] + (glyph + 1) * cell - cell / 4)
        y0 = int(ink[1] + (ink[3] - ink[1]) / 4)
        y1 = int(ink[3] - (ink[3] - ink[1]) / 4)
        if shot.bounding_box(inside=(x0, y0, x1, y1), dark=True) is None:
            hollow.append(glyph + 1)
    return hollow


def write_icon(path, size, rgb):
    """An icon file of one size x size image of one colour (32 bits a pixel)."""
    pixels = struct.pack("<I", 0xFF000000 | rgb) * (size * size)
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), 22)
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, 1) + entry + image)


def wait_until(condition, timeout=60.0, step=0.05):
    """Whether `condition()` came true within `timeout` seconds (a slow
    machine only makes the wait longer)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


def read_journal(path):
    """Journal lines as (ms, object, member, values). A running program may
    be in the middle of writing its last line: only whole lines count."""
    entries = []
    with open(path, "rb") as journal:
        text = journal.read()
    for line in text.split(b"\n")[:-1]:
        parts = line.decode("utf-8").split(" ", 3)
        while len(parts) < 4:
            parts.append("")
        entries.append((int(parts[0]), parts[1], parts[2], parts[3]))
    return entries


class OtherWindow:
    """A plain white 300 x 200 window of another X client, mapped once the
    window manager (if any) shows it, as a program that opens one does."""

    def __init__(self, x, title):
        from Xlib import display  # imported only where an X window is made
        self.connection = display.Display(x.display)
        screen = self.connection.screen()
        self.window = screen.root.create_window(0, 0, 300, 200, 0, screen.root_depth,
                                                background_pixel=screen.white_pixel)
        self.window.set_wm_name(title)
        self.window.map()
        self.connection.sync()
        self.shown = wait_until(lambda: self.window.get_attributes().map_state == 2, step=0.2)
        self.left, self.top, _, _ = x.geometry(str(self.window.id))

    def close(self):
        self.connection.close()


def write_rgb_png(path, width, height, colour):
    """An RGB PNG whose pixel (x, y) is colour(x, y), an (r, g, b)."""
    raw = b"".join(b"\0" + b"".join(bytes(colour(x, y)) for x in range(width))
                   for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))
