"""Recording on the synthetic band (KXTUNE_CARD=virtual-sdr) through the real window, its own
sound server and session bus: kxtunectl starts and stops a recording, and the file decodes to
the tones of the station tuned, with its tags; a timed recording is kept in the profile."""

import datetime
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import shutil
import time
import unittest

import numpy
import soundfile

sys.path.insert(0, os.path.dirname(__file__))
from desktop_test import Lines, run  # noqa: E402
from synthetic_band_run import SyntheticBandRun  # noqa: E402
from xsession import wait_until  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
KXTUNECTL = os.environ["KXTUNECTL_BINARY"]
# A fresh profile opens on 87.50: the first station, 500 Hz on the left, 650 Hz on the right.
STATIONS = "87.50 99.10/mono"
NAME = "KX 87.50"


def loudest_hz(samples, rate):
    spectrum = numpy.abs(numpy.fft.rfft(samples * numpy.hanning(len(samples))))
    return numpy.argmax(spectrum) * rate / len(samples)


class Recording(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kxtune-recording-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.music = os.path.join(self.folder, "music")
        config = os.path.join(self.folder, "config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
            dirs.write(f'XDG_MUSIC_DIR="{self.music}"\n')
        band = SyntheticBandRun(self, BINARY, STATIONS, config_home=config)
        self.environment, self.tuner = band.environment, band.tuner
        self.assertTrue(wait_until(lambda: self.station() == NAME, timeout=60),
                        "the station's name never came")

    def ctl(self, *args):
        return run([KXTUNECTL, *args], self.environment)

    def station(self):
        status = self.ctl("status", "--json")
        return json.loads(status.stdout).get("station") if status.returncode == 0 else None

    def record(self, *format_words):
        started = self.ctl("record", "start", *format_words)
        self.assertEqual((started.returncode, started.stderr), (0, ""))
        path = started.stdout.strip()
        self.assertEqual(os.path.dirname(path), os.path.join(self.music, "kxtune"))
        self.assertTrue(os.path.basename(path).startswith(NAME + " "), path)
        time.sleep(3)
        stopped = self.ctl("record", "stop")
        self.assertEqual((stopped.returncode, stopped.stdout.strip()),
                         (0, f"The recording is kept in {path}."))
        return path

    def expect_station_tones(self, path):
        samples, rate = soundfile.read(path)
        self.assertEqual(samples.shape[1], 2)
        self.assertGreater(len(samples), 2 * rate)
        steady = samples[len(samples) // 2:]
        self.assertAlmostEqual(loudest_hz(steady[:, 0], rate), 500, delta=5)
        self.assertAlmostEqual(loudest_hz(steady[:, 1], rate), 650, delta=5)

    def test_a_recording_started_and_stopped_by_kxtunectl_holds_the_station(self):
        path = self.record()
        self.assertTrue(path.endswith(".flac"), path)
        self.assertEqual(subprocess.run(["flac", "-t", "-s", path]).returncode, 0)
        # Vorbis comment names are the same in either case.
        lines = subprocess.run(["metaflac", "--export-tags-to=-", path], capture_output=True,
                               text=True).stdout.splitlines()
        tags = [name.upper() + "=" + value for name, _, value in
                (line.partition("=") for line in lines)]
        self.assertIn(f"TITLE={NAME}", tags)
        self.assertTrue(any(tag.startswith("COMMENT=87.50 MHz, ") for tag in tags), tags)
        self.assertTrue(any(tag.startswith("DATE=") for tag in tags), tags)
        self.expect_station_tones(path)

        # Another format, on request; the first file stays as it was.
        size = os.path.getsize(path)
        wav = self.record("--format", "wav")
        self.assertTrue(wav.endswith(".wav"), wav)
        self.expect_station_tones(wav)
        self.assertEqual(os.path.getsize(path), size)

        refused = self.ctl("record", "stop")
        self.assertEqual((refused.returncode, refused.stderr),
                         (1, "kxtunectl: Nothing is being recorded.\n"))
        wrong = self.ctl("record", "start", "--format", "mp3")
        self.assertEqual(wrong.returncode, 2)

    def test_a_recording_that_ends_with_its_sound_is_told_on_the_bus(self):
        changes = Lines(["gdbus", "monitor", "--session", "--dest", "org.kxtune.Tuner",
                         "--object-path", "/org/kxtune/Tuner"], self.environment)
        self.addCleanup(changes.stop)
        self.assertIsNotNone(changes.wait_for_one(lambda line: line.startswith("Monitoring")))
        started = self.ctl("record", "start")
        self.assertEqual((started.returncode, started.stderr), (0, ""))
        begun = changes.wait_for_one(lambda line: "'Recording': <true>" in line)
        self.assertIsNotNone(begun, "the start was not told")
        self.assertIn(f"'RecordingFile': <'{started.stdout.strip()}'>", begun)
        # kxtune plays no sound of the card's, so the recording ends with the SDR's.
        switched = self.ctl("receiver", "virtual")
        self.assertEqual((switched.returncode, switched.stderr), (0, ""))
        self.assertIsNotNone(changes.wait_for_one(lambda line: "'Recording': <false>" in line),
                             "the end was not told")

    def test_a_timed_recording_is_kept_in_the_profile(self):
        # Times of day ahead of the clock, so that the second always falls inside the first.
        now = datetime.datetime.now()
        at = (now + datetime.timedelta(hours=2)).strftime("%H:%M")
        inside = (now + datetime.timedelta(hours=2, minutes=30)).strftime("%H:%M")
        timed = self.ctl("record", "--at", at, "--for", "1h30m", "--frequency", "99.1")
        self.assertEqual((timed.returncode, timed.stderr), (0, ""))
        self.assertTrue(timed.stdout.startswith(f"99.10 MHz at {at} on "), timed.stdout)
        self.assertTrue(timed.stdout.strip().endswith(" for 1 h 30 min"), timed.stdout)
        overlapping = self.ctl("record", "--at", inside, "--for", "10m", "--frequency", "87.5")
        self.assertEqual(overlapping.returncode, 1)
        self.assertIn("overlaps", overlapping.stderr)
        with sqlite3.connect(self.tuner.profile) as profile:
            (value,) = profile.execute(
                "SELECT value FROM profile WHERE application='KXTUNE' AND key='TIMERS'").fetchone()
        self.assertEqual(len(value), 17)
        self.assertEqual(int.from_bytes(value[8:12], "little"), 5400)
        self.assertEqual(int.from_bytes(value[12:16], "little"), 9910)


if __name__ == "__main__":
    unittest.main()
