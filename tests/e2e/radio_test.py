"""The real kxtune on an emulated USB radio (/dev/radio0 answered by umockdev in a process of its
own), driven with the mouse and keyboard: scans, indicators, volume, RDS, the receiver menu, a
stick pulled out and put back."""

import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X

sys.path.insert(0, os.path.dirname(__file__))
from xsession import Tuner, TunerWindow, XServer, is_red, is_yellow, wait_until  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
RADIO_SERVER = os.environ["KXTUNE_RADIO_SERVER"]
CARD = "Emulated FM Radio"
CARD_TITLE = "Norvik/KX FM Radio Card"
STATIONS = ["88.10/KX ONE/Morning news", "91.50/mono", "99.10"]


class EmulatedRadio:
    """The radio server: the test bed's folder, and commands to it."""

    def __init__(self, *arguments):
        # Under umockdev's preload the server's unplug and replug reach kxtune as udev events.
        self.process = subprocess.Popen([RADIO_SERVER, *arguments], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True,
                                        env={**os.environ,
                                             "LD_PRELOAD": "libumockdev-preload.so.0"})
        self.root = self.process.stdout.readline().strip()

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def state(self):
        return dict(field.split("=") for field in self.command("state").split())

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


class RadioSession(unittest.TestCase):
    def setUp(self):
        self.x = XServer().__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)
        self.radio = EmulatedRadio("--card", CARD, *STATIONS)
        self.addCleanup(self.radio.stop)

    def start(self, config_home=None, **environment):
        env = {"KXTUNE_CARD": "v4l2", "KXTUNE_TRACE": None, "UMOCKDEV_DIR": self.radio.root,
               "LD_PRELOAD": "libumockdev-preload.so.0"}
        env.update(environment)
        tuner = Tuner(BINARY, x_server=self.x, config_home=config_home, environment=env)
        self.addCleanup(tuner.cleanup)
        window = self.window_titled(lambda title: title.startswith(CARD))
        self.assertIsNotNone(window, "the tuner window never appeared")
        return tuner, TunerWindow(self.x, window)

    def titles(self):
        """Titles of the mapped top-level windows."""
        found = []
        for window in self.x.connection.screen().root.query_tree().children:
            try:
                if window.get_attributes().map_state == X.IsViewable:
                    found.append((window, window.get_wm_name() or ""))
            except Exception:  # the window went away meanwhile
                pass
        return found

    def window_titled(self, wanted, timeout=20):
        found = wait_until(lambda: [w for w, title in self.titles() if wanted(title)],
                           timeout=timeout)
        return found[0] if found else None

    def title_of(self, ui):
        return ui.window.get_wm_name()

    def pictures(self, ui):
        """(station lines in the signal picture, sound lines in the stereo picture)"""
        signal = ui.icon_pixels("ICO_SIGNAL")
        stereo = ui.icon_pixels("ICO_STEREO")
        return (any(is_yellow(p) for row in signal for p in row),
                any(is_red(p) for row in stereo for p in row))

    def expect_pictures(self, ui, expected):
        seen = wait_until(lambda: self.pictures(ui) == expected and expected, timeout=15,
                          interval=0.2)
        self.assertEqual(self.pictures(ui) if not seen else expected, expected,
                         "(station, stereo) pictures")

    def drag_volume(self, ui, start, end):
        """Drag the slider's arm from one end (0 left, 1 right) to a fraction of its width."""
        left, top, width, height = ui.rect("SLD_VOLUME")
        y = top + height // 2
        x = left + 4 if start == 0 else left + width - 4
        self.x.xdotool("mousemove", "--sync", x, y, "mousedown", "1")
        self.x.xdotool("mousemove", "--sync", left + round(end * width), y)
        self.x.xdotool("mousemove", "--sync", left + round(end * width) + (1 if end else -20), y)
        self.x.xdotool("mouseup", "1")

    def expect_tuned(self, frequency):
        """The radio is at `frequency` (10 kHz units), within half its 62.5 kHz step."""
        def near():
            return abs(int(self.radio.state()["hertz"]) - frequency * 10_000) <= 31_250
        tuned = wait_until(near, timeout=30, interval=0.1)
        self.assertTrue(tuned, f"the radio is at {self.radio.state()['hertz']} Hz, not {frequency}")

    def test_scan_indicators_volume_rds_and_a_pulled_stick(self):
        tuner, ui = self.start()
        self.expect_tuned(8750)
        self.assertEqual(self.radio.state()["muted"], "0", "opening unmutes")
        self.assertEqual(self.title_of(ui), CARD)

        ui.click("BTN_SCAN_UP")
        self.expect_tuned(8810)
        self.expect_pictures(ui, (True, True))
        named = wait_until(lambda: self.title_of(ui) == f"{CARD} - KX ONE", timeout=15)
        self.assertTrue(named, f"title {self.title_of(ui)!r} without the station's name")

        ui.click("BTN_SCAN_UP")
        self.expect_tuned(9150)
        self.assertEqual(self.title_of(ui), CARD, "a retune forgets the station's name")
        self.expect_pictures(ui, (True, False))

        ui.click("BTN_SCAN_UP")
        self.expect_tuned(9910)
        self.expect_pictures(ui, (True, True))

        for start, end, volume in ((1, 0, "0"), (0, 1, "15"), (1, 0.4, "5")):
            self.drag_volume(ui, start, end)
            self.assertTrue(wait_until(lambda: self.radio.state()["volume"] == volume),
                            f"volume {self.radio.state()['volume']}, not {volume}")

        windows_before = len(self.titles())
        self.radio.command("unplug")
        self.expect_pictures(ui, (False, False))
        notice = wait_until(lambda: len(self.titles()) == windows_before + 1, timeout=10)
        self.assertTrue(notice, "no message that the radio went away")
        time.sleep(1.5)  # three more ticks: no second message
        self.assertEqual(len(self.titles()), windows_before + 1)
        # The message sits over the window; the user reads it and closes it.
        for window, _ in self.titles():
            if window.id != ui.window.id:
                self.x.request_close(window)
        wait_until(lambda: len(self.titles()) == windows_before)

        self.radio.command("replug")
        self.expect_pictures(ui, (True, True))
        self.expect_tuned(9910)
        back = wait_until(lambda: len(self.titles()) == windows_before + 1, timeout=10)
        self.assertTrue(back, "no message that the radio is back")
        state = self.radio.state()
        self.assertEqual((state["volume"], state["muted"]), ("5", "0"))

        self.x.request_close(ui.window)
        code, stdout, stderr = tuner.wait(timeout=60)
        self.assertEqual((code, stdout), (0, ""), stderr)
        self.assertEqual(self.radio.state()["muted"], "1", "closing mutes the radio")

    def test_the_saved_choice_is_taken_and_the_menu_switches_at_once(self):
        home = tempfile.mkdtemp(prefix="kxtune-e2e-home-")
        self.addCleanup(shutil.rmtree, home, True)
        os.makedirs(os.path.join(home, "kxtune"))
        with sqlite3.connect(os.path.join(home, "kxtune", "profile.sqlite")) as connection:
            connection.execute(
                "CREATE TABLE profile (application TEXT NOT NULL, key TEXT NOT NULL, "
                "value BLOB NOT NULL, PRIMARY KEY (application, key)) WITHOUT ROWID;")
            connection.execute("INSERT INTO profile VALUES ('KXTUNE', 'RECEIVER', ?)",
                               (b"v4l2:/dev/radio0",))
        connection.close()
        tuner, ui = self.start(config_home=home, KXTUNE_CARD=None)
        self.expect_tuned(8750)
        self.x.xdotool("mousemove", "--sync", ui.left + 3, ui.top + 3, "click", "3")
        time.sleep(0.5)
        # The card at its port, the emulated radio, the virtual card: the third.
        self.x.xdotool("key", "Down", "Down", "Down", "Return")
        switched = wait_until(lambda: self.title_of(ui) == CARD_TITLE, timeout=10)
        self.assertTrue(switched, f"title {self.title_of(ui)!r} after choosing the virtual card")

        self.x.request_close(ui.window)
        code, _, stderr = tuner.wait(timeout=60)
        self.assertEqual(code, 0, stderr)
        with sqlite3.connect(f"file:{tuner.profile}?mode=ro", uri=True) as connection:
            rows = connection.execute("SELECT application, key, value FROM profile "
                                      "WHERE key = 'RECEIVER'").fetchall()
        self.assertEqual(rows, [("KXTUNE", "RECEIVER", b"virtual")])


if __name__ == "__main__":
    unittest.main()
