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

    def __init__(self, width=1024, height=768, dpi=96):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-dpi", str(dpi), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.home = tempfile.mkdtemp(prefix="quelmora-e2e-")
        os.makedirs(self.runtime_dir(), mode=0o700)

    def runtime_dir(self):
        return os.path.join(self.home, "runtime")

    def config_dir(self):
        return os.path.join(self.home, "config")

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime_dir(),
                   XDG_CONFIG_HOME=self.config_dir(), HOME=self.home, QT_QPA_PLATFORM="xcb")
        env.update(extra)
        return env

    def close(self):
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

    def wait_for_window(self, title, timeout=10.0):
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

    def screenshot(self):
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.env(), capture_output=True,
                              check=True).stdout
        return Screenshot.from_xwd(data)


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
        if bits_per_pixel != 32:
            raise ValueError("expected a 32-bit screen")
        start = header_size + 12 * ncolors
        order = "<" if byte_order == 0 else ">"
        pixels = []
        for y in range(height):
            row = data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
            pixels.append([v & 0xFFFFFF for v in struct.unpack(f"{order}{width}I", row)])
        return cls(width, height, pixels)

    def at(self, x, y):
        return self.pixels[y][x]

    def bounding_box(self, inside=None, exclude=()):
        """Smallest (left, top, right, bottom) holding every non-black pixel."""
        left, top, right, bottom = inside or (0, 0, self.width, self.height)
        xs, ys = [], []
        for y in range(top, bottom):
            row = self.pixels[y]
            for x in range(left, right):
                if row[x] and not any(a <= x < c and b <= y < d for a, b, c, d in exclude):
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


def read_journal(path):
    """Journal lines as (ms, object, member, values)."""
    entries = []
    with open(path, encoding="utf-8") as journal:
        for line in journal:
            parts = line.rstrip("\n").split(" ", 3)
            while len(parts) < 4:
                parts.append("")
            entries.append((int(parts[0]), parts[1], parts[2], parts[3]))
    return entries
