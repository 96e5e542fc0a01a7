"""The real kxtune: no display, and a whole run closed with the title-bar close request."""

import glob
import os
import signal
import socket
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xsession import Tuner, TunerWindow, XServer, profile_values, wait_until  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
# Nothing the user set for diagnostics or a desktop session of this machine may leak into a run.
QUIET = {"KXTUNE_DIAGNOSTICS": None, "QT_LOGGING_RULES": None, "XDG_SESSION_TYPE": None,
         "XDG_CURRENT_DESKTOP": None, "XDG_SESSION_DESKTOP": None, "XAUTHORITY": None}
WAYLAND_PLUGINS = "/usr/lib/*/qt6/plugins/platforms/libqwayland*.so"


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

    def test_a_platform_qt_cannot_start_prints_the_second_line_then_qts_reason(self):
        tuner = self.tuner(platform="no-such-platform", environment=QUIET)
        code, stdout, stderr = tuner.wait()
        self.assertEqual(code, 2)
        self.assertEqual(stdout, "Unable to create message queue.\n")
        self.assertRegex(stderr, r"^kxtune: .*no Qt platform plugin could be initialized")
        self.assertFalse(os.path.exists(tuner.profile))

    def test_diagnostics_say_why_no_display_could_be_reached(self):
        diagnostics = {**QUIET, "KXTUNE_DIAGNOSTICS": "1"}
        for display, said in ((None, "kxtune: xcb: DISPLAY is not set"),
                              (":4242", "kxtune: xcb: cannot connect to display :4242")):
            with self.subTest(display=display):
                tuner = self.tuner(environment={**diagnostics, "DISPLAY": display})
                code, stdout, stderr = tuner.wait(timeout=60)
                self.assertEqual((code, stdout), (1, "Unable to initialize anchor block handle.\n"))
                self.assertIn(said, stderr)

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


    def test_the_toolkits_own_options_are_arguments_like_any_other(self):
        def icons(window):
            return [TunerWindow(x, window).icon_pixels(name) for name in ("ICO_SIGNAL", "ICO_STEREO")]

        def painted(window):
            return all(max(max(row) for row in icon) > (0, 0, 0) for icon in icons(window))

        with XServer() as x:
            baseline = self.tuner(x_server=x)
            window = x.find_window()
            self.assertIsNotNone(window)
            self.assertTrue(wait_until(lambda: painted(window)), "the icons were never painted")
            expected = icons(window)
            x.request_close(window)
            baseline.wait(timeout=60)
            for args in (["-qwindowtitle", "Hello"], ["-reverse"], ["-platform", "no-such"],
                         ["-display", ":99"], ["-style", "fusion"]):
                with self.subTest(args=args):
                    tuner = self.tuner(x_server=x, args=args, environment=QUIET)
                    window = x.find_window()
                    self.assertIsNotNone(window, "no window titled as the tuner")
                    self.assertTrue(wait_until(lambda: icons(window) == expected),
                                    "the icons differ from a run without arguments")
                    x.request_close(window)
                    self.assertEqual(tuner.wait(timeout=60), (0, "", ""))
                    self.assertEqual(tuner.trace_lines()[0], "w 0x358 0x04")

    def test_the_first_platform_in_the_list_that_can_start_wins(self):
        with XServer() as x:
            tuner = self.tuner(x_server=x, platform="wayland;xcb", environment=QUIET)
            window = x.find_window()
            self.assertIsNotNone(window)
            x.request_close(window)
            self.assertEqual(tuner.wait(timeout=60), (0, "", ""))

    @unittest.skipIf(glob.glob(WAYLAND_PLUGINS), "Qt's Wayland plugin is installed here")
    def test_a_wayland_socket_without_qts_plugin(self):
        runtime = tempfile.mkdtemp(prefix="kxtune-wayland-")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(server.close)
        server.bind(os.path.join(runtime, "wayland-test"))
        server.listen()
        wayland = {**QUIET, "XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": "wayland-test"}
        # Chosen by the session, no platform can start; named by the user, Qt cannot start it.
        for platform, session, code, line in (
                (None, "wayland", 1, "Unable to initialize anchor block handle.\n"),
                ("wayland", None, 2, "Unable to create message queue.\n"),
                ("wayland;xcb", None, 2, "Unable to create message queue.\n")):
            with self.subTest(platform=platform, session=session):
                tuner = self.tuner(platform=platform,
                                   environment={**wayland, "XDG_SESSION_TYPE": session})
                self.assertEqual(tuner.wait(timeout=60)[:2], (code, line))

    def test_standard_error_stays_empty_unless_diagnostics_are_asked_for(self):
        folder = tempfile.mkdtemp(prefix="kxtune-auth-")
        # Without XDG_RUNTIME_DIR, Qt warns about it.
        with XServer() as x:
            tuner = self.tuner(x_server=x, environment={**QUIET, "XDG_RUNTIME_DIR": None})
            window = x.find_window()
            self.assertIsNotNone(window)
            x.request_close(window)
            self.assertEqual(tuner.wait(timeout=60), (0, "", ""))
        # Qt names the plugin it could not find before it gives up; only its fatal reason shows.
        tuner = self.tuner(platform="no-such-platform", environment=QUIET)
        code, stdout, stderr = tuner.wait(timeout=60)
        self.assertEqual((code, stdout), (2, "Unable to create message queue.\n"))
        self.assertNotIn("Could not find the Qt platform plugin", stderr)
        # libxcb prints the server's refusal of a client without its cookie.
        with XServer(authority=os.path.join(folder, "cookie")) as x:
            tuner = self.tuner(x_server=x, environment=QUIET)
            self.assertEqual(tuner.wait(timeout=60),
                             (1, "Unable to initialize anchor block handle.\n", ""))
            tuner = self.tuner(x_server=x, environment={**QUIET, "KXTUNE_DIAGNOSTICS": "1"})
            code, _, stderr = tuner.wait(timeout=60)
            self.assertEqual(code, 1)
            self.assertIn("Authorization required", stderr)


if __name__ == "__main__":
    unittest.main()
