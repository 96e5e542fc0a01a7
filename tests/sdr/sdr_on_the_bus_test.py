"""The real kxtune on an SDR as the session bus and kxtunectl see it, on a private bus: right after
a tune from a strong named station to an empty channel, nothing reports the station before; and a
stick served on the local network is listed by the receiver menu, plays when chosen, and is no
longer listed once its server has gone."""

import glob
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from xsession import Tuner, XServer, wait_until  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
KXTUNECTL = os.environ["KXTUNECTL_BINARY"]
TEST_MODULES = os.environ["KXTUNE_TEST_SOAPY_MODULE_DIR"]
STICK_SERVER = os.path.join(os.path.dirname(__file__), "remote_stick_server.py")
TUNER = ("org.kxtune.Tuner", "/org/kxtune/Tuner", "org.kxtune.Tuner1")
PLAYER = ("org.mpris.MediaPlayer2.kxtune", "/org/mpris/MediaPlayer2",
          "org.mpris.MediaPlayer2.Player")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def remote_module():
    """SoapyRemote's client module where SoapySDR's packages install it."""
    found = glob.glob("/usr/lib/*/SoapySDR/modules*/libremoteSupport.so") + \
        glob.glob("/usr/local/lib*/SoapySDR/modules*/libremoteSupport.so")
    return found[0] if found else None


class SdrOnTheBus(unittest.TestCase):
    def setUp(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        x = XServer().__enter__()
        self.addCleanup(x.__exit__, None, None, None)
        self.x = x

    def start(self, environment):
        tuner = Tuner(BINARY, x_server=self.x, environment=environment)
        self.addCleanup(tuner.cleanup)
        # The window comes first: on the bus, it is there.
        self.assertTrue(wait_until(lambda: self.properties(TUNER), timeout=60),
                        "the tuner never came on the bus")
        return tuner

    def properties(self, where):
        service, path, interface = where
        try:
            reply = self.bus.call_sync(service, path, "org.freedesktop.DBus.Properties", "GetAll",
                                       GLib.Variant("(s)", (interface,)), None,
                                       Gio.DBusCallFlags.NONE, 10000, None)
        except GLib.Error:
            return None
        return reply.unpack()[0]

    def call(self, method, signature, *args):
        service, path, interface = TUNER
        self.bus.call_sync(service, path, interface, method, GLib.Variant(signature, args), None,
                           Gio.DBusCallFlags.NONE, 30000, None)

    def kxtunectl(self, tuner, *args):
        return subprocess.run([KXTUNECTL, "--pid", str(tuner.process.pid), *args],
                              capture_output=True, text=True, timeout=60)

    def status(self, tuner):
        done = self.kxtunectl(tuner, "status", "--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def test_tune_truth_after_a_tune_nothing_reports_the_station_before(self):
        tuner = self.start({"KXTUNE_CARD": "virtual-sdr", "KXTUNE_VIRTUAL_STATIONS": "99.10"})
        self.call("EnterFrequency", "(s)", "99.10")
        def on_the_station():
            status = self.status(tuner)
            return (status["station"], status["signal"], status["stereo"]) == \
                ("KX 99.10", True, True)
        self.assertTrue(wait_until(on_the_station, timeout=60), self.status(tuner))

        self.call("EnterFrequency", "(s)", "95.00")
        readings = []
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            readings.append((self.properties(TUNER), self.properties(PLAYER)["Metadata"],
                             self.status(tuner)))
        for tuner_properties, metadata, status in readings:
            with self.subTest(status=status, measured=tuner_properties["Measured"]):
                self.assertEqual(tuner_properties["Frequency"], 95000)
                self.assertEqual(tuner_properties["StationName"], "")
                self.assertFalse(tuner_properties["Signal"])
                self.assertFalse(tuner_properties["Stereo"])
                self.assertEqual(metadata["xesam:artist"], ["95.00 MHz"])
                self.assertEqual(status["frequency"], "95.00")
                self.assertEqual(status["station"], "")
                # Unknown until measured, and then the truth: nothing is heard there.
                self.assertIn(status["signal"], (None, False))
                self.assertIn(status["stereo"], (None, False))
        settled = readings[-1][2]
        self.assertEqual((settled["signal"], settled["stereo"]), (False, False), settled)

    def test_remote_stick_served_on_the_network_is_listed_plays_and_goes_with_its_server(self):
        remote = remote_module()
        self.assertIsNotNone(remote, "SoapyRemote's module is not installed")
        folder = tempfile.mkdtemp(prefix="kxtune-remote-")
        announced = os.path.join(folder, "bus")
        server = subprocess.Popen([STICK_SERVER, str(free_port()), announced],
                                  env={**os.environ, "SOAPY_SDR_PLUGIN_PATH": TEST_MODULES},
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)
        self.assertTrue(wait_until(lambda: os.path.exists(announced)), "no stand-in for Avahi")
        with open(announced) as address:
            network = address.read()
        tuner = self.start({"KXTUNE_CARD": "virtual-sdr", "SOAPY_SDR_PLUGIN_PATH": remote,
                            "SOAPY_SDR_ROOT": "/nonexistent", "DBUS_SYSTEM_BUS_ADDRESS": network})

        def served():
            done = self.kxtunectl(tuner, "receivers")
            self.assertEqual(done.returncode, 0, done.stderr)
            return [line[2:].split("\t") for line in done.stdout.splitlines()
                    if "driver=remote" in line]
        listed = wait_until(served, timeout=60)
        self.assertEqual(len(listed), 1, listed)
        choice, label = listed[0]
        self.assertEqual(label, "kxtune test SDR on 127.0.0.1")

        done = self.kxtunectl(tuner, "receiver", choice)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.call("EnterFrequency", "(s)", "99.10")
        heard = wait_until(lambda: self.status(tuner)["signal"] is True, timeout=60)
        self.assertTrue(heard, self.status(tuner))
        self.assertEqual(self.status(tuner)["receiver"], choice)

        server.terminate()
        server.wait()
        self.assertTrue(wait_until(lambda: not served(), timeout=60), served())


if __name__ == "__main__":
    unittest.main()
