"""Several real tuners on one profile, driven over the session bus with kxtunectl: whatever order
they close in, and however they end, no tuner's stores are lost to another's save."""

import itertools
import os
import shutil
import signal
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_test import SessionBus, run  # noqa: E402
from xsession import Tuner, XServer, profile_values, wait_until  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
KXTUNECTL = os.environ["KXTUNECTL_BINARY"]
STATIONS = "88.10 99.10/mono 107.50"
# What the n-th tuner tunes to and stores in preset n + 1.
FREQUENCIES = ("91.5", "99.1", "104.3")


def presets(values):
    return list(struct.unpack("<12I", values["PROGRAMMED"]))


class SharedProfile(unittest.TestCase):
    def setUp(self):
        self.x = XServer().__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)
        self.bus = SessionBus()
        self.addCleanup(self.bus.close)

    def ctl(self, tuner, *args):
        result = run([KXTUNECTL, "--pid", str(tuner.process.pid), *args], self.bus.environment)
        self.assertEqual(result.returncode, 0, result.stderr)

    def start(self, config_home):
        tuner = Tuner(BINARY, x_server=self.x, stations=STATIONS, config_home=config_home,
                      environment=self.bus.environment)
        self.addCleanup(tuner.cleanup)
        window = self.x.find_window(pid=tuner.process.pid)
        self.assertIsNotNone(window, "the tuner window never appeared")
        pid = str(tuner.process.pid)
        self.assertTrue(wait_until(lambda: run([KXTUNECTL, "--pid", pid, "status"],
                                               self.bus.environment).returncode == 0),
                        "the tuner never came on the bus")
        return tuner, window

    def store(self, tuner, index):
        """The tuner tunes to its own frequency and stores it in its own preset."""
        self.ctl(tuner, "tune", FREQUENCIES[index])
        self.ctl(tuner, "store", str(index + 1))

    def close(self, tuner, window):
        self.x.request_close(window)
        code, stdout, stderr = tuner.wait(timeout=60)
        self.assertEqual((code, stdout), (0, ""))
        self.assertNotIn("Cannot save", stderr)

    def expected_presets(self, count):
        return [round(float(f) * 100) for f in FREQUENCIES[:count]] + [0] * (12 - count)

    def test_tuners_closed_in_every_order_keep_every_store(self):
        for count in (2, 3):
            for order in itertools.permutations(range(count)):
                with self.subTest(tuners=count, closed=order):
                    home = tempfile.mkdtemp(prefix="kxtune-e2e-shared-")
                    self.addCleanup(shutil.rmtree, home, True)
                    tuners = [self.start(home) for _ in range(count)]
                    for index, (tuner, _) in enumerate(tuners):
                        self.store(tuner, index)
                    for index in order:
                        self.close(*tuners[index])
                    profile = os.path.join(home, "kxtune", "profile.sqlite")
                    self.assertEqual(presets(profile_values(profile)),
                                     self.expected_presets(count))

    def test_a_tuner_ended_a_second_after_a_store_keeps_it(self):
        for ending in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(signal=ending.name):
                home = tempfile.mkdtemp(prefix="kxtune-e2e-shared-")
                self.addCleanup(shutil.rmtree, home, True)
                ended, ended_window = self.start(home)
                other, other_window = self.start(home)
                self.store(ended, 0)
                self.store(other, 1)
                time.sleep(1)
                ended.process.send_signal(ending)
                ended.process.wait(timeout=60)
                profile = os.path.join(home, "kxtune", "profile.sqlite")
                self.assertEqual(presets(profile_values(profile)), self.expected_presets(2))
                # The one still running saves at its close without taking the store back.
                self.close(other, other_window)
                self.assertEqual(presets(profile_values(profile)), self.expected_presets(2))


if __name__ == "__main__":
    unittest.main()
