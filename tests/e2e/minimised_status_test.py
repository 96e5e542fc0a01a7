"""What kxtunectl reports of the real kxtune while its window is minimised, on a private session
bus: the virtual SDR, which costs nothing to ask, keeps its status current, and after a tune the
status names the new frequency with its own station, or says it was not measured yet, never the
station before; the card is not read while minimised, and its status says it was not measured."""

import json
import os
import subprocess
import sys
import time
import unittest

from Xlib import X

sys.path.insert(0, os.path.dirname(__file__))
from xsession import Tuner, XServer, wait_until  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
KXTUNECTL = os.environ["KXTUNECTL_BINARY"]
# A fresh profile opens on 87.50. On the synthetic band each station is named after itself.
STATIONS = "87.50 91.50/mono 99.10"
# Where the status settles after each tune: frequency, station, signal, stereo.
TUNES = [("99.10", "KX 99.10", True, True), ("91.50", "KX 91.50", True, False),
         ("95.00", "", False, False), ("87.50", "KX 87.50", True, True),
         ("99.10", "KX 99.10", True, True)]


class MinimisedStatus(unittest.TestCase):
    def start(self, environment=None):
        x = XServer().__enter__()
        self.addCleanup(x.__exit__, None, None, None)
        tuner = Tuner(BINARY, x_server=x, stations=STATIONS, environment=environment)
        self.addCleanup(tuner.cleanup)
        window = wait_until(lambda: self.window_of(x, tuner.process.pid), timeout=60)
        self.assertTrue(window, "the tuner window never appeared")
        return x, tuner, window

    @staticmethod
    def window_of(x, pid):
        pid_atom = x.connection.intern_atom("_NET_WM_PID")
        for window in x.connection.screen().root.query_tree().children:
            try:
                owner = window.get_full_property(pid_atom, X.AnyPropertyType)
                if owner and owner.value[0] == pid and window.get_wm_name() and \
                        window.get_attributes().map_state == X.IsViewable:
                    return window
            except Exception:  # gone meanwhile
                pass
        return None

    def status(self, tuner):
        done = subprocess.run([KXTUNECTL, "--pid", str(tuner.process.pid), "status", "--json"],
                              capture_output=True, text=True, timeout=60)
        return json.loads(done.stdout) if done.returncode == 0 else None

    def tune(self, tuner, frequency):
        done = subprocess.run([KXTUNECTL, "--pid", str(tuner.process.pid), "tune", frequency],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_the_sdr_keeps_its_status_current_and_each_tune_names_only_its_own_station(self):
        x, tuner, window = self.start({"KXTUNE_CARD": "virtual-sdr"})
        heard = wait_until(lambda: (self.status(tuner) or {}).get("station") == "KX 87.50",
                           timeout=60)
        self.assertTrue(heard, self.status(tuner))
        x.iconify(window)
        self.assertTrue(wait_until(lambda: window.get_attributes().map_state != X.IsViewable))
        before = "KX 87.50"
        for frequency, station, signal, stereo in TUNES:
            with self.subTest(frequency=frequency):
                self.tune(tuner, frequency)
                seen = []

                def settled():
                    status = self.status(tuner)
                    seen.append(status)
                    return status["station"] == station and status["signal"] == signal and \
                        status["stereo"] == stereo
                self.assertTrue(wait_until(settled, timeout=60), seen[-1])
                for status in seen:
                    self.assertEqual(status["frequency"], frequency, status)
                    self.assertIn(status["station"], ("", station), status)
                    self.assertNotEqual(status["station"], before or None, status)
                    # Until it is measured it is not reported, and then it is the truth.
                    self.assertIn(status["signal"], (None, signal), status)
                    self.assertIn(status["stereo"], (None, stereo), status)
                before = station

    def test_the_card_is_not_read_while_minimised_and_says_its_status_was_not_measured(self):
        x, tuner, window = self.start()
        self.assertTrue(wait_until(lambda: (self.status(tuner) or {}).get("signal") is True))
        x.iconify(window)
        self.assertTrue(wait_until(lambda: self.status(tuner)["signal"] is None),
                        self.status(tuner))
        reads = sum(line.startswith("r ") for line in tuner.trace_lines())
        self.tune(tuner, "91.50")
        # Ticks come twice a second: a few of them pass without a read.
        for _ in range(4):
            time.sleep(0.5)
            status = self.status(tuner)
            self.assertEqual(status["frequency"], "91.50")
            self.assertIsNone(status["signal"])
            self.assertIsNone(status["stereo"])
        self.assertEqual(sum(line.startswith("r ") for line in tuner.trace_lines()), reads)
        x.deiconify(window)
        self.assertTrue(wait_until(lambda: self.status(tuner)["stereo"] is False),
                        self.status(tuner))
        self.assertGreater(sum(line.startswith("r ") for line in tuner.trace_lines()), reads)


if __name__ == "__main__":
    unittest.main()
