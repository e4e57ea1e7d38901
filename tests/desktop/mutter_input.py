"""A pointer and a keyboard in mutter's seat through its RemoteDesktop
session, for the end-to-end tests: the commands of quelmora-wayland-input
("move DX DY", "click [left|right|middle]", "key NAME") one a line on stdin,
each answered "ok" once mutter has it; "ready" once the session is started. Run as the
session's user, on its bus (DBUS_SESSION_BUS_ADDRESS)."""

import sys

import dbus

KEYSYMS = {"space": 0x20, "Escape": 0xFF1B, "Super_L": 0xFFEB, "F12": 0xFFC9}
# evdev codes
BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}
SHIFT = 0xFFE1
NAME = "org.gnome.Mutter.RemoteDesktop"


def main():
    bus = dbus.SessionBus()
    manager = dbus.Interface(bus.get_object(NAME, "/org/gnome/Mutter/RemoteDesktop"), NAME)
    path = manager.CreateSession()
    session = dbus.Interface(bus.get_object(NAME, path), NAME + ".Session")
    session.Start()
    # The devices join the seat at their first event: one now, before
    # anything the test starts.
    session.NotifyPointerMotionRelative(dbus.Double(1), dbus.Double(0))
    session.NotifyPointerMotionRelative(dbus.Double(-1), dbus.Double(0))
    for pressed in (True, False):
        session.NotifyKeyboardKeysym(dbus.UInt32(SHIFT), pressed)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        done = True
        if words[:1] == ["move"]:
            session.NotifyPointerMotionRelative(dbus.Double(float(words[1])),
                                                dbus.Double(float(words[2])))
        elif words[:1] == ["click"] and (words[1:] or ["left"])[0] in BUTTONS:
            for pressed in (True, False):
                session.NotifyPointerButton(dbus.Int32(BUTTONS[(words[1:] or ["left"])[0]]),
                                            pressed)
        elif words[:1] == ["key"] and (words[1] in KEYSYMS or len(words[1]) == 1):
            keysym = KEYSYMS.get(words[1]) or ord(words[1])  # a character is its own keysym
            for pressed in (True, False):
                session.NotifyKeyboardKeysym(dbus.UInt32(keysym), pressed)
        else:
            done = False
        print("ok" if done else "error", flush=True)
    session.Stop()


if __name__ == "__main__":
    main()
