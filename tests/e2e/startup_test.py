"""The real kxtune: no display, and a whole run closed with the title-bar close request."""

import os
import signal
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xsession import Tuner, XServer, profile_values  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]


class Startup(unittest.TestCase):
    def tuner(self, **options):
        tuner = Tuner(BINARY, **options)
        self.addCleanup(tuner.cleanup)
        return tuner

    def test_without_a_display_prints_the_first_line_and_exits_1(self):
        tuner = self.tuner()
        code, stdout, _ = tuner.wait()
        self.assertEqual(code, 1)
        self.assertEqual(stdout, "Unable to initialize anchor block handle.\n")
        self.assertFalse(os.path.exists(tuner.profile))
        self.assertFalse(os.path.exists(tuner.trace))

    def test_a_platform_qt_cannot_start_prints_the_second_line_and_exits_2(self):
        tuner = self.tuner(platform="no-such-platform")
        code, stdout, _ = tuner.wait()
        self.assertEqual(code, 2)
        self.assertEqual(stdout, "Unable to create message queue.\n")
        self.assertFalse(os.path.exists(tuner.profile))

    def test_a_closed_window_ends_the_run_and_saves_the_settings(self):
        with XServer() as x:
            tuner = self.tuner(x_server=x)
            window = x.find_window()
            self.assertIsNotNone(window, "the tuner window never appeared")
            x.request_close(window)
            code, stdout, _ = tuner.wait()
        self.assertEqual((code, stdout), (0, ""))
        lines = tuner.trace_lines()
        # The initial latch, the window's volume 3, then 49 writes tuning 87.50 MHz.
        self.assertEqual(lines[0], "w 0x350 0x04")
        self.assertEqual(lines[1], "w 0x350 0x05")
        self.assertEqual(lines[50], "w 0x350 0x05")
        self.assertEqual(
            profile_values(tuner.profile),
            {"VER": struct.pack("<I", 1), "PROGRAMMED": bytes(48),
             "LASTFREQ": struct.pack("<I", 8750), "VOLUME": struct.pack("<I", 3)})

    def test_an_argument_opens_the_alternate_port(self):
        with XServer() as x:
            tuner = self.tuner(x_server=x, args=[""])
            window = x.find_window()
            self.assertIsNotNone(window)
            x.request_close(window)
            code, _, _ = tuner.wait()
        self.assertEqual(code, 0)
        self.assertEqual(tuner.trace_lines()[0], "w 0x358 0x04")

    def test_termination_signals_close_like_the_window(self):
        with XServer() as x:
            for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(signal=signal_number.name):
                    tuner = self.tuner(x_server=x)
                    self.assertIsNotNone(x.find_window())
                    tuner.process.send_signal(signal_number)
                    code, _, _ = tuner.wait()
                    self.assertEqual(code, 0)
                    self.assertIn("LASTFREQ", profile_values(tuner.profile))


if __name__ == "__main__":
    unittest.main()
