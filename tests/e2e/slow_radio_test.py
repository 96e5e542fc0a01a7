"""The real kxtune on an emulated USB radio that tunes slowly, on a private session bus: while the
radio holds a tune, kxtunectl and an MPRIS client get their answers, the volume set meanwhile is
the one the radio ends with, and a switch to another receiver is made at once, the radio muted
once it is free."""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from radio_test import CARD, STATIONS, EmulatedRadio  # noqa: E402
from xsession import Tuner, XServer, wait_until  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
KXTUNECTL = os.environ["KXTUNECTL_BINARY"]
MPRIS = ["gdbus", "call", "--session", "-d", "org.mpris.MediaPlayer2.kxtune",
         "-o", "/org/mpris/MediaPlayer2", "-m", "org.freedesktop.DBus.Properties.Get",
         "org.mpris.MediaPlayer2.Player"]


class SlowRadio(unittest.TestCase):
    def setUp(self):
        self.x = XServer().__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)
        self.radio = EmulatedRadio("--card", CARD, *STATIONS)
        self.addCleanup(self.radio.stop)
        env = {"KXTUNE_CARD": "v4l2", "KXTUNE_TRACE": None, "UMOCKDEV_DIR": self.radio.root,
               "LD_PRELOAD": "libumockdev-preload.so.0"}
        self.tuner = Tuner(BINARY, x_server=self.x, environment=env)
        self.addCleanup(self.tuner.cleanup)
        self.assertIsNotNone(self.x.find_window(CARD), "the tuner window never appeared")
        self.assertTrue(wait_until(lambda: self.ctl("status").returncode == 0, timeout=30),
                        "the tuner never came on the bus")

    def ctl(self, *args):
        # kxtunectl gives up after 5 s without an answer.
        return subprocess.run([KXTUNECTL, "--pid", str(self.tuner.process.pid), *args],
                              capture_output=True, text=True, timeout=60)

    def status(self):
        done = self.ctl("status", "--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def mpris(self, name):
        done = subprocess.run([*MPRIS, name], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.strip()

    def held(self):
        return self.radio.state()["held"]

    def test_the_bus_answers_while_a_tune_is_held_and_the_volume_set_meanwhile_stays(self):
        # A fresh profile: 87.50 MHz at the highest of the four levels.
        self.assertTrue(wait_until(lambda: self.radio.state()["hertz"] == "87500000"))
        self.assertTrue(wait_until(lambda: self.radio.state()["volume"] == "15"))
        self.radio.command("hold")
        self.assertEqual(self.ctl("tune", "99.10").returncode, 0)
        self.assertTrue(wait_until(lambda: self.held() == "1"), "the tune never reached the radio")

        for level in ("1", "3", "2"):
            done = self.ctl("volume", level)
            self.assertEqual(done.returncode, 0, done.stderr)
        status = self.status()
        self.assertEqual((status["frequency"], status["volume"]), ("99.10", 2))
        self.assertIsNone(status["signal"], "nothing is measured at 99.10 yet")
        self.assertAlmostEqual(float(self.mpris("Volume").strip("(<>,)")), 2 / 3)
        self.assertEqual(self.mpris("PlaybackStatus"), "(<'Playing'>,)")
        self.assertEqual(self.held(), "1", "every answer came while the tune was held")
        self.assertEqual(self.radio.state()["volume"], "15", "no write passed the held tune")

        self.radio.command("release")
        # Within half the radio's 62.5 kHz step.
        self.assertTrue(wait_until(
            lambda: abs(int(self.radio.state()["hertz"]) - 99_100_000) <= 31_250))
        self.assertTrue(wait_until(lambda: self.radio.state()["volume"] == "10"),
                        f"the radio ends at volume {self.radio.state()['volume']}")
        self.assertTrue(wait_until(lambda: self.status()["signal"] is True),
                        "the station at 99.10 is never heard")
        self.assertEqual(self.status()["volume"], 2)
        self.assertEqual(self.radio.state()["volume"], "10")

    def test_switching_away_from_a_radio_that_holds_a_tune_answers_before_the_radio_does(self):
        self.assertTrue(wait_until(lambda: self.radio.state()["muted"] == "0"),
                        "the radio never played")
        self.radio.command("hold")
        self.assertEqual(self.ctl("tune", "99.10").returncode, 0)
        self.assertTrue(wait_until(lambda: self.held() == "1"), "the tune never reached the radio")

        done = self.ctl("receiver", "virtual")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.status()["receiver"], "virtual")
        self.assertEqual(self.held(), "1", "every answer came while the tune was held")
        self.assertEqual(self.radio.state()["muted"], "0", "the close waits behind the tune")

        self.radio.command("release")
        self.assertTrue(wait_until(lambda: self.radio.state()["muted"] == "1"),
                        "the radio let go is never muted")
        self.assertEqual(self.status()["receiver"], "virtual")


if __name__ == "__main__":
    unittest.main()
