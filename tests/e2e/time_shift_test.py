"""Pausing live radio in the real kxtune on the synthetic band (KXTUNE_CARD=virtual-sdr), through
MPRIS (playerctl) and kxtunectl on a private session bus: the sink is silent while paused and
plays again on Play, behind live by the pause; a seek to the end and Live return to live, and so
does any tune."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_test import KXTUNECTL, run  # noqa: E402
from synthetic_band_run import SyntheticBandRun  # noqa: E402
from xsession import wait_until  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
STATIONS = "87.50 99.10/mono"
RATE = 48000
BLOCK = RATE // 100  # frames in 10 ms
SECOND = 1_000_000  # microseconds


def runs_of(recording):
    """The recording as runs of 10 ms blocks: [heard, blocks], heard False for silence."""
    with open(recording, "rb") as sound:
        data = sound.read()
    runs = []
    size = BLOCK * 2 * 2
    for start in range(0, len(data) - size + 1, size):
        heard = any(data[start:start + size])
        if runs and runs[-1][0] == heard:
            runs[-1][1] += 1
        else:
            runs.append([heard, 1])
    return runs


class TimeShift(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory(prefix="kxtune-pause-")
        self.addCleanup(self.temporary.cleanup)
        band = SyntheticBandRun(self, BINARY, STATIONS, extra={"TMPDIR": self.temporary.name})
        self.environment, sound = band.environment, band.sound
        self.assertTrue(wait_until(lambda: self.ctl("status").returncode == 0, timeout=60),
                        "the tuner never came on the bus")
        self.recording = os.path.join(self.temporary.name, "sink.raw")
        with open(self.recording, "wb") as file:
            self.recorder = subprocess.Popen(
                ["parec", "--device=strip.monitor", "--format=s16le", f"--rate={RATE}",
                 "--channels=2", "--latency-msec=50", "--raw"],
                env={**os.environ, **sound.environment}, stdout=file, stderr=subprocess.DEVNULL)
        self.addCleanup(self.recorder.wait)
        self.addCleanup(self.recorder.terminate)

    def ctl(self, *args):
        return run([KXTUNECTL, *map(str, args)], self.environment)

    def playerctl(self, *args):
        return run(["playerctl", "-p", "kxtune", *map(str, args)], self.environment)

    def property(self, path, interface, name):
        reply = run(["gdbus", "call", "--session", "-d",
                     "org.mpris.MediaPlayer2.kxtune" if "mpris" in interface else "org.kxtune.Tuner",
                     "-o", path, "-m", "org.freedesktop.DBus.Properties.Get", interface, name],
                    self.environment).stdout
        return reply.strip().removeprefix("(<").removesuffix(">,)")

    def position(self):
        """MPRIS Position: how far behind live the sound plays, in microseconds."""
        value = self.property("/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                              "Position")
        return int(re.sub(r"^int64 ", "", value))

    def paused(self):
        return self.property("/org/kxtune/Tuner", "org.kxtune.Tuner1", "Paused") == "true"

    def tail_is(self, heard, blocks):
        """The recording ends with at least `blocks` of sound (heard) or of silence."""
        runs = runs_of(self.recording)
        return bool(runs) and runs[-1][0] == heard and runs[-1][1] >= blocks

    def test_pause_keeps_the_programme_and_play_goes_on_behind_live_until_live(self):
        self.assertTrue(wait_until(lambda: self.tail_is(True, 50), timeout=60), "no sound")
        self.assertEqual(self.property("/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                                       "CanSeek"), "true")

        self.assertEqual(self.playerctl("pause").returncode, 0)
        self.assertEqual(self.playerctl("status").stdout.strip(), "Paused")
        self.assertTrue(self.paused())
        self.assertTrue(wait_until(lambda: self.tail_is(False, 100), timeout=30),
                        "the sink was not silent while paused")
        self.assertTrue(wait_until(lambda: self.position() >= 1 * SECOND), "no delay kept")

        self.assertEqual(self.playerctl("play").returncode, 0)
        self.assertEqual(self.playerctl("status").stdout.strip(), "Playing")
        self.assertFalse(self.paused())
        self.assertGreaterEqual(self.position(), SECOND, "play goes on behind live")
        self.assertTrue(wait_until(lambda: self.tail_is(True, 50), timeout=30),
                        "the sound did not come back")
        runs = [heard for heard, blocks in runs_of(self.recording) if blocks >= 20]
        self.assertEqual(runs[-3:], [True, False, True], "sound, the pause's silence, sound")

        # A seek forward to the end is live again.
        self.assertEqual(self.playerctl("position", "3600+").returncode, 0)
        self.assertTrue(wait_until(lambda: self.position() == 0), "still behind live")
        self.assertEqual(self.playerctl("status").stdout.strip(), "Playing")

        # kxtunectl's pause, play and live.
        for word, paused in (("pause", True), ("play", False)):
            result = self.ctl(word)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.paused(), paused, word)
        self.assertTrue(wait_until(lambda: self.position() > 0))
        self.assertEqual(self.ctl("live").returncode, 0)
        self.assertEqual(self.position(), 0)

    def test_a_tune_ends_the_pause(self):
        self.assertTrue(wait_until(lambda: self.tail_is(True, 50), timeout=60), "no sound")
        self.assertEqual(self.ctl("pause").returncode, 0)
        self.assertTrue(wait_until(lambda: self.position() >= SECOND // 2), "no delay kept")
        status = self.ctl("status").stdout.splitlines()
        self.assertIn("paused: yes", status)
        behind = next(line for line in status if line.startswith("behind live: "))
        self.assertGreaterEqual(float(behind.split()[2]), 0.5, behind)
        self.assertTrue(json.loads(self.ctl("status", "--json").stdout)["paused"])
        self.assertEqual(self.ctl("tune", "99.1").returncode, 0)
        self.assertFalse(self.paused())
        self.assertEqual(self.position(), 0)
        self.assertEqual(self.playerctl("status").stdout.strip(), "Playing")
        self.assertEqual(json.loads(self.ctl("status", "--json").stdout)["behind_live_seconds"], 0)
        self.assertTrue(wait_until(lambda: self.tail_is(True, 50), timeout=30),
                        "the new station is not heard")


if __name__ == "__main__":
    unittest.main()
