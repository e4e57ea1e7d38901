"""The saver under a Wayland compositor's XWayland, as sway users run it
(swayidle timeout 300 'quelmora /s'): sway's headless backend, a key typed
through the compositor."""

import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from desktop import read_journal, tool, wait_until


# sway refuses to start as root: there, the compositor and all it starts run
# as this unprivileged user instead.
UNPRIVILEGED = "nobody"


class SwayTest(unittest.TestCase):
    def as_user(self, command):
        if os.geteuid() != 0:
            return command
        return ["setpriv", f"--reuid={UNPRIVILEGED}", f"--regid={self.gid}", "--clear-groups",
                *command]

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quelmora-sway-")
        os.chmod(self.home, 0o755)
        self.runtime = os.path.join(self.home, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        config = os.path.join(self.home, "sway.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write("xwayland enable\n")
        self.gid = os.getgid()
        if os.geteuid() == 0:
            user = pwd.getpwnam(UNPRIVILEGED)
            self.gid = user.pw_gid
            for folder, _, files in os.walk(self.home):
                for path in [folder] + [os.path.join(folder, f) for f in files]:
                    os.chown(path, user.pw_uid, user.pw_gid)
        self.env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_RENDERER="pixman")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"):
            self.env.pop(name, None)
        self.sway = subprocess.Popen(self.as_user(["sway", "--config", config]), env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(wait_until(self.sockets_ready), "sway did not start")
        self.env["WAYLAND_DISPLAY"] = self.wayland_socket()
        self.env["SWAYSOCK"] = self.sway_socket()

    def tearDown(self):
        self.sway.terminate()
        self.sway.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def wayland_socket(self):
        names = [n for n in os.listdir(self.runtime) if n.startswith("wayland-")
                 and not n.endswith(".lock")]
        return names[0] if names else None

    def sway_socket(self):
        names = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        return os.path.join(self.runtime, names[0]) if names else None

    def sockets_ready(self):
        return self.wayland_socket() is not None and self.sway_socket() is not None

    def test_a_key_typed_on_an_empty_desktop_ends_the_saver(self):
        journal = os.path.join(self.home, "journal")
        status = os.path.join(self.home, "status")
        # Started by sway, as swayidle does: with the DISPLAY of its XWayland.
        command = (f"QUELMORA_JOURNAL={journal} XDG_CONFIG_HOME={self.home}/config "
                   f"sh -c '{tool('quelmora')} /s; echo $? > {status}.part; mv {status}.part {status}'")
        subprocess.run(self.as_user(["swaymsg", "exec", command]), env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

        def shown():
            return os.path.exists(journal) and any(
                e[2] == "Timer" for e in read_journal(journal))
        self.assertTrue(wait_until(shown, timeout=60), "the saver never ticked")
        # The compositor gives the saver's window the keyboard once it maps
        # it, which a loaded machine may do after the first tick: a key
        # pressed before that goes elsewhere, so it is pressed again, as a
        # user would, until the saver ends.
        def ended_by_a_key():
            subprocess.run(self.as_user(["wtype", "a"]), env=self.env, check=True)
            return wait_until(lambda: os.path.exists(status), timeout=1)
        self.assertTrue(wait_until(ended_by_a_key, timeout=60, step=0),
                        "a key typed through the compositor did not end the saver")
        with open(status, encoding="ascii") as code:
            self.assertEqual(code.read().strip(), "0")
        self.assertIn("KeyDown", [e[2] for e in read_journal(journal)])


if __name__ == "__main__":
    unittest.main()
