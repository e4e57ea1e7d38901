"""GNOME's session manager as far as idle inhibitors go, for the idle
watcher's tests on mutter (which runs here without a GNOME session):
org.gnome.SessionManager on the session bus, its IsInhibited answering
whether idleness is inhibited. Says "ready" once it has its name; "inhibit"
and "uninhibit" on stdin change the answer, each answered "ok"."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.gnome.SessionManager"
IDLE = 8  # the inhibition flag for idleness


class SessionManager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/SessionManager")
        self.inhibited = 0

    @dbus.service.method(NAME, in_signature="u", out_signature="b")
    def IsInhibited(self, flags):  # pylint: disable=invalid-name
        return bool(self.inhibited & flags)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    manager = SessionManager(bus)
    name = dbus.service.BusName(NAME, bus)
    loop = GLib.MainLoop()

    def command(channel, _condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        manager.inhibited = IDLE if line.strip() == "inhibit" else 0
        print("ok", flush=True)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP,
                      command)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
