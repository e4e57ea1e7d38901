"""quelmora.scr under Wine on a headless X server, in a Wine prefix of its own."""

import os
import subprocess
import tempfile

from desktop import XorgDummy, XServer, tool


class WineDesktop(XServer):
    """Xvfb plus a fresh Wine prefix set up as the tests need it."""

    def __init__(self, **kwargs):
        """With a window manager (window_manager=True), Wine's defaults: the
        window manager manages Wine's windows, as users run it."""
        super().__init__(**kwargs)
        self.prefix = os.path.join(self.home, "prefix")
        subprocess.run(["wineboot", "-i"], env=self.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        if not self.window_manager:
            # Unmanaged windows: without a window manager a managed window
            # takes two seconds to close.
            self.reg("add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
        # No crash dialog that nobody could dismiss.
        self.reg("add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
                 "/d", "0", "/f")
        self.wait_for_wineserver()

    def env(self, **extra):
        env = super().env(WINEPREFIX=os.path.join(self.home, "prefix"), WINEDEBUG="-all",
                          WINEDLLOVERRIDES="mscoree,mshtml=")
        env.update(extra)
        return env

    def reg(self, *args):
        return subprocess.run(["wine", "reg", *args], env=self.env(), check=True,
                              capture_output=True, timeout=60)

    def wait_for_wineserver(self):
        subprocess.run(["wineserver", "-w"], env=self.env(), check=False, timeout=60)

    def end_wineserver(self):
        """Ends the prefix's Wine server and every program in it; the next
        program starts them again, reading the registry and the screen anew."""
        subprocess.run(["wineserver", "-k"], env=self.env(), check=False, timeout=60)
        self.wait_for_wineserver()

    def registry_value(self, key, name):
        """A REG_SZ value of HKEY_CURRENT_USER, or None (read through an export)."""
        handle, path = tempfile.mkstemp(suffix=".reg", dir=self.home)
        os.close(handle)
        result = subprocess.run(["wine", "reg", "export", "HKCU\\" + key, path, "/y"],
                                env=self.env(), capture_output=True, timeout=60)
        if result.returncode != 0:
            return None
        with open(path, "rb") as exported:
            text = exported.read().decode("utf-16")
        wanted = f'"{name}"='
        for line in text.splitlines():
            if line.startswith(wanted):
                value = line[len(wanted):]
                if not value.startswith('"'):
                    return None
                return value[1:-1].replace("\\\\", "\\").replace('\\"', '"')
        return None

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env(), check=False, timeout=60)
        super().close()

    def windows_path(self, path):
        """The path Wine shows for a Linux path (the Z: drive is /)."""
        return "Z:" + path.replace("/", "\\")


class WineOnTwoMonitors(WineDesktop, XorgDummy):
    """A Wine prefix on Xorg's dummy driver, whose outputs Wine takes for
    monitors (Xvfb's RandR monitors it does not see)."""


def scr():
    return tool("quelmora_scr")
