"""The saved settings against other programs and a hostile environment, with the real kxtune:
a second tuner, a profile held locked, a display that dies, termination signals before the
window exists."""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xsession import (Tuner, TunerWindow, XServer, profile_values, seed_profile,  # noqa: E402
                      tuned_frequencies, wait_until)

BINARY = os.environ["KXTUNE_BINARY"]

# Stored by a newer version: the tuner refuses it with the "Error!" box.
NEWER = {"VER": struct.pack("<I", 2), "PROGRAMMED": struct.pack("<12I", *([9910] * 12)),
         "LASTFREQ": struct.pack("<I", 9910), "VOLUME": bytes([1, 0, 0, 0])}
# A version 1 profile whose values all differ from the defaults.
SAVED = {"VER": struct.pack("<I", 1), "PROGRAMMED": struct.pack("<12I", *range(8810, 9050, 20)),
         "LASTFREQ": struct.pack("<I", 9910), "VOLUME": bytes([1, 0, 0, 0])}

# Another program that holds the profile locked (BEGIN EXCLUSIVE) until its input closes.
LOCK_HOLDER = """
import sqlite3, sys
connection = sqlite3.connect(sys.argv[1], isolation_level=None)
connection.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
sys.stdin.read()
"""


def file_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def has_open(pid, path):
    """Whether the process holds the file open."""
    folder = f"/proc/{pid}/fd"
    try:
        return any(os.path.realpath(os.path.join(folder, fd)) == os.path.realpath(path)
                   for fd in os.listdir(folder))
    except OSError:
        return False


class ProfileTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="kxtune-e2e-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.profile = os.path.join(self.home, "kxtune", "profile.sqlite")

    def x_server(self):
        x = XServer().__enter__()
        self.addCleanup(x.__exit__, None, None, None)
        return x

    def tuner(self, x=None):
        tuner = Tuner(BINARY, x_server=x, config_home=self.home)
        self.addCleanup(tuner.cleanup)
        return tuner

    def hold_lock(self):
        """Another program holding the profile locked, for as long as the test lets it."""
        holder = subprocess.Popen([sys.executable, "-c", LOCK_HOLDER, self.profile],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), "locked\n")
        return holder

    def close_and_wait(self, x, tuner, window):
        x.request_close(window)
        code, stdout, stderr = tuner.wait(timeout=60)
        self.assertEqual((code, stdout), (0, ""), stderr)
        return stderr


class SecondTuner(ProfileTest):
    def test_saves_while_the_first_waits_at_its_message(self):
        seed_profile(self.profile, NEWER)
        x = self.x_server()
        first = self.tuner(x)
        first_box = x.find_window("Error!", pid=first.process.pid)
        self.assertIsNotNone(first_box, "the first tuner showed no message")

        second = self.tuner(x)
        x.answer(x.find_window("Error!", pid=second.process.pid))
        window = x.find_window(pid=second.process.pid)
        self.assertIsNotNone(window, "the second tuner window never appeared")
        TunerWindow(x, window).click("BTN_STATION_UP")
        self.assertTrue(wait_until(lambda: tuned_frequencies(second.trace_lines())[-1:] == [8770]))
        stderr = self.close_and_wait(x, second, window)
        self.assertNotIn("Cannot save", stderr)
        self.assertEqual(profile_values(self.profile)["LASTFREQ"], struct.pack("<I", 8770))

        # The first goes on as if alone; its own close saves last.
        x.answer(first_box)
        window = x.find_window(pid=first.process.pid)
        self.assertIsNotNone(window, "the first tuner window never appeared")
        self.close_and_wait(x, first, window)
        self.assertEqual(profile_values(self.profile)["VER"], struct.pack("<I", 1))


class BusyProfile(ProfileTest):
    def test_is_told_at_the_start_and_kept_at_the_close(self):
        seed_profile(self.profile, SAVED)
        before = file_bytes(self.profile)
        holder = self.hold_lock()
        x = self.x_server()
        tuner = self.tuner(x)
        # The message comes while the card is still closed, so it is no tuner window.
        box = x.find_window(pid=tuner.process.pid, timeout=30)
        self.assertIsNotNone(box, "no message about the profile")
        self.assertFalse(os.path.exists(tuner.trace), "the tuner window came without a message")

        holder.stdin.close()
        holder.wait()
        x.answer(box)
        window = x.find_window(pid=tuner.process.pid)
        self.assertIsNotNone(window, "the tuner window never appeared")
        self.assertTrue(wait_until(lambda: tuned_frequencies(tuner.trace_lines())[:1] == [8750]))
        TunerWindow(x, window).click("BTN_STATION_UP")
        self.assertTrue(wait_until(lambda: tuned_frequencies(tuner.trace_lines())[-1:] == [8770]))
        self.close_and_wait(x, tuner, window)
        self.assertEqual(file_bytes(self.profile), before)


class DisplayLoss(ProfileTest):
    def test_a_running_tuner_saves_and_ends_with_0(self):
        x = self.x_server()
        tuner = self.tuner(x)
        window = x.find_window()
        self.assertIsNotNone(window, "the tuner window never appeared")
        TunerWindow(x, window).click("BTN_STATION_UP")
        self.assertTrue(wait_until(lambda: tuned_frequencies(tuner.trace_lines())[-1:] == [8770]))
        x.die()
        code, stdout, _ = tuner.wait(timeout=60)
        self.assertEqual((code, stdout), (0, ""))
        self.assertEqual(profile_values(self.profile)["LASTFREQ"], struct.pack("<I", 8770))

    def test_before_the_window_ends_with_0_and_saves_nothing(self):
        seed_profile(self.profile, NEWER)
        before = file_bytes(self.profile)
        x = self.x_server()
        tuner = self.tuner(x)
        self.assertIsNotNone(x.find_window("Error!"), "no message about the profile")
        x.die()
        code, stdout, _ = tuner.wait(timeout=60)
        self.assertEqual((code, stdout), (0, ""))
        self.assertEqual(file_bytes(self.profile), before)


class SignalsBeforeTheWindow(ProfileTest):
    SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)

    def check_ended_without_a_trace(self, tuner, before):
        code, stdout, _ = tuner.wait(timeout=60)
        self.assertEqual((code, stdout), (0, ""))
        self.assertFalse(os.path.exists(tuner.trace), "the card was opened")
        self.assertEqual(file_bytes(self.profile), before)

    def test_end_the_wait_for_a_locked_profile(self):
        seed_profile(self.profile, SAVED)
        before = file_bytes(self.profile)
        self.hold_lock()
        x = self.x_server()
        for signal_number in self.SIGNALS:
            with self.subTest(signal=signal_number.name):
                tuner = self.tuner(x)
                self.assertTrue(wait_until(lambda: has_open(tuner.process.pid, self.profile)),
                                "the tuner never opened its profile")
                tuner.process.send_signal(signal_number)
                self.check_ended_without_a_trace(tuner, before)

    def test_end_the_run_at_the_message_and_keep_the_profile(self):
        seed_profile(self.profile, NEWER)
        before = file_bytes(self.profile)
        x = self.x_server()
        for signal_number in self.SIGNALS:
            with self.subTest(signal=signal_number.name):
                tuner = self.tuner(x)
                self.assertIsNotNone(x.find_window("Error!", pid=tuner.process.pid))
                tuner.process.send_signal(signal_number)
                self.check_ended_without_a_trace(tuner, before)


if __name__ == "__main__":
    unittest.main()
