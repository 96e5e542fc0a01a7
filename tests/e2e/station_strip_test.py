"""The station strip of the real kxtune on the synthetic band (KXTUNE_CARD=virtual-sdr): what a
screen reader reads in it, the line it shows while no sound server answers, and how it looks at
96 and 192 dpi in a light and a dark palette. KXTUNE_SCREENSHOTS names a folder to keep the screenshots in, to look at them."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi
from Xlib import X

sys.path.insert(0, os.path.dirname(__file__))
from accessibility_test import descendants, wait_for  # noqa: E402
from xsession import Tuner, XServer  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
# A fresh profile opens on 87.50: a stereo station with its RDS there.
STATIONS = "87.50 99.10/mono"
NAME = "KX 87.50"
TEXT = "Virtual station on 87.50 MHz"
NO_SOUND = "No sound: no sound server answers. kxtune tries again."
STRIP = {"KXTUNE_CARD": "virtual-sdr", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
# GTK is there for its palette alone: neither its own accessibility bridge, which would register
# the process a second time beside Qt's, nor GIO's virtual file systems, whose daemon the private
# bus would have to start first.
DARK = {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark", "NO_AT_BRIDGE": "1",
        "GIO_USE_VFS": "local"}


def lightness(pixel):
    return (max(pixel) + min(pixel)) / 2


class SoundServer:
    """A PulseAudio server of its own with one null sink, which the SDR plays into."""

    def __init__(self):
        """Its address is known before it starts, so a program can be pointed at it first."""
        self.folder = tempfile.mkdtemp(prefix="kxtune-pulse-")
        self.socket = os.path.join(self.folder, "native")
        self.environment = {"PULSE_SERVER": "unix:" + self.socket, "HOME": self.folder,
                            "PULSE_RUNTIME_PATH": os.path.join(self.folder, "runtime")}
        self.process = None

    def __enter__(self):
        socket = self.socket
        env = {**os.environ, **self.environment}
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disable-shm=yes", "-L", "module-null-sink sink_name=strip",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={socket}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: subprocess.run(["pactl", "info"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0)
        return self

    def __exit__(self, *exc):
        if self.process:
            self.process.terminate()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class StripRun:
    """kxtune on the synthetic band in its own X server, seen through AT-SPI."""

    def __init__(self, test, environment=None, sound=None):
        """`sound`: a sound server, started or not; else one of its own, started."""
        self.x = XServer().__enter__()
        test.addCleanup(self.x.__exit__, None, None, None)
        sound = sound or SoundServer().__enter__()
        test.addCleanup(sound.__exit__, None, None, None)
        self.tuner = Tuner(BINARY, x_server=self.x, stations=STATIONS,
                           environment={**STRIP, **sound.environment, **(environment or {})})
        test.addCleanup(self.tuner.cleanup)
        # A busy machine takes its time to start the accessibility bus.
        self.window = wait_for(self.find_window, timeout=60)
        test.assertIsNotNone(self.window, "the tuner window never appeared")
        self.dialog = wait_for(self.find_dialog, timeout=60)
        test.assertIsNotNone(self.dialog, "kxtune never showed up on the accessibility bus")
        test.assertTrue(wait_for(lambda: self.label(NAME) and self.label(TEXT), timeout=60),
                        "the station's name and text never came")

    def find_window(self):
        """Its title follows the station, so the window is known by its process."""
        pid_atom = self.x.connection.intern_atom("_NET_WM_PID")
        for window in self.x.connection.screen().root.query_tree().children:
            try:
                pid = window.get_full_property(pid_atom, X.AnyPropertyType)
                if pid and pid.value[0] == self.tuner.process.pid and \
                        window.get_attributes().map_state == X.IsViewable:
                    return window
            except Exception:  # the window went away meanwhile
                pass
        return None

    def find_dialog(self):
        """With the GTK platform theme, GTK registers the process a second time, without it."""
        return next((w for app in pyatspi.Registry.getDesktop(0)
                     if app is not None and app.get_process_id() == self.tuner.process.pid
                     for w in app if w is not None and w.getRoleName() == "dialog"), None)

    def label(self, name):
        return next((a for a in descendants(self.dialog)
                     if a.getRoleName() == "label" and a.name == name), None)

    def extents(self, accessible):
        return accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def screen_rect(self, accessible):
        """Where it lies on the X screen, in pixels: the window's origin and Qt's scale."""
        geometry = self.window.get_geometry()
        origin = self.window.translate_coords(self.x.connection.screen().root, 0, 0)
        dialog = self.extents(self.dialog)
        scale = geometry.width / dialog.width
        box = self.extents(accessible)
        return (-origin.x + round((box.x - dialog.x) * scale),
                -origin.y + round((box.y - dialog.y) * scale),
                round(box.width * scale), round(box.height * scale))

    def keep(self, name):
        folder = os.environ.get("KXTUNE_SCREENSHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["import", "-display", self.x.name, "-window", str(self.window.id),
                            os.path.join(folder, name + ".png")], check=True, timeout=60)


class StationStrip(unittest.TestCase):
    def test_a_screen_reader_reads_the_station_under_the_described_controls(self):
        run = StripRun(self)
        labels = {a.name: a for a in descendants(run.dialog) if a.getRoleName() == "label"}
        for name in (NAME, TEXT, "Pop music", "Stereo", "Virtual SDR"):
            self.assertIn(name, labels)
        self.assertEqual(labels[TEXT].description, TEXT)
        signal = next(a for a in descendants(run.dialog)
                      if a.getRoleName() == "progress bar" and a.name == "Signal in dB")
        value = signal.queryValue()
        self.assertEqual(value.maximumValue, 50)
        self.assertGreaterEqual(value.currentValue, 12, "a station stands clear of the noise")

        # Every part of the strip lies below the lowest described control, inside the window.
        controls = [a for a in descendants(run.dialog)
                    if a.getRoleName() == "push button" and a.name in ("Scan up", "Scan down")]
        lowest = max(run.extents(a).y + run.extents(a).height for a in controls)
        dialog = run.extents(run.dialog)
        for part in (NAME, TEXT, "Virtual SDR"):
            box = run.extents(labels[part])
            self.assertGreaterEqual(box.y, lowest, part)
            self.assertLessEqual(box.y + box.height, dialog.y + dialog.height, part)

    def test_without_a_sound_server_a_line_says_so_until_one_answers(self):
        sound = SoundServer()
        run = StripRun(self, sound=sound)

        def said():
            line = run.label(NO_SOUND)
            return line is not None and line.getState().contains(pyatspi.STATE_SHOWING)

        self.assertTrue(wait_for(said, timeout=60), "nothing said that there is no sound")
        sound.__enter__()
        self.assertTrue(wait_for(lambda: not said(), timeout=60),
                        "the line stayed after the sound server came")

    def test_it_reads_well_at_96_and_192_dpi_in_light_and_dark(self):
        cases = [("strip-96dpi-light", {"QT_FONT_DPI": "96"}, False),
                 ("strip-192dpi-light", {"QT_SCALE_FACTOR": "2"}, False),
                 ("strip-96dpi-dark", {"QT_FONT_DPI": "96", **DARK}, True),
                 ("strip-192dpi-dark", {"QT_SCALE_FACTOR": "2", **DARK}, True)]
        for name, environment, dark in cases:
            with self.subTest(name):
                run = StripRun(self, environment)
                time.sleep(0.5)  # the repaint after the last change
                run.keep(name)
                left, top, width, height = run.screen_rect(run.label(NAME))
                rows = run.x.pixels(left, top, width, height)
                background = rows[0][0]
                self.assertEqual(lightness(background) < 100, dark, background)
                text = [p for p in sum(rows, []) if abs(lightness(p) - lightness(background))
                        > 100]
                self.assertGreater(len(text), 20, "the name stands out from the window")
                self.assertEqual(all(lightness(p) > 150 for p in text), dark)
            # Each run ends before the next starts: synthetic bands demodulated side by side would
            # starve the machine, an instrumented build's above all.
            self.doCleanups()


if __name__ == "__main__":
    unittest.main()
