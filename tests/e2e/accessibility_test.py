"""The real kxtune as a screen reader sees it: through AT-SPI, on the accessibility bus of the
private session bus this test runs in (dbus-run-session), in its own X server."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import gi
import pyatspi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))
from xsession import Tuner, TunerWindow, XServer, port_events, profile_values  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
# A fresh profile starts at 87.50 at the loudest level; a scan up finds 88.10 in stereo.
STATIONS = "88.10 99.10/mono"
ACCESSIBLE = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
# An instrumented build on a busy machine answers slowly: the answers count here, not their speed
# (AT-SPI's own limits are 0.8 s a call and 15 s for an application to start).
CALL_TIMEOUT_MS, STARTUP_TIMEOUT_MS = 20_000, 60_000
Atspi.set_timeout(CALL_TIMEOUT_MS, STARTUP_TIMEOUT_MS)

EVERY_CONTROL = [
    ("push button", "Station up"), ("push button", "Station down"),
    ("push button", "Fine step up"), ("push button", "Fine step down"),
    ("push button", "Scan down"), ("push button", "Scan up"), ("push button", "Set"),
    *[("push button", f"Preset {label}, empty") for label in "123456789ABC"],
    ("text", "Frequency"), ("slider", "Volume"), ("image", "No station"), ("image", "Mono"),
    ("label", "Volume"), ("label", "Station"), ("label", "Fine"), ("label", "MHz"),
]


def pump(seconds=0.0):
    """Lets the AT-SPI client library handle what arrived (events, cache updates)."""
    deadline = time.monotonic() + seconds
    while True:
        while GLib.MainContext.default().iteration(False):
            pass
        if time.monotonic() >= deadline:
            return
        time.sleep(0.02)


def wait_for(condition, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        pump()
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(0.05)


def accessibility_bus():
    """The bus on which applications and screen readers meet, started for this session."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 20000,
                                None).unpack()[0]
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
             Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def descendants(accessible):
    for child in accessible:
        if child is not None:
            yield child
            yield from descendants(child)


class TunerOnTheBus(unittest.TestCase):
    """The real kxtune in its own X server, found on the accessibility bus."""

    def setUp(self):
        self.x = XServer().__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)
        self.tuner = Tuner(BINARY, x_server=self.x, stations=STATIONS, environment=ACCESSIBLE)
        self.addCleanup(self.tuner.cleanup)
        window = self.x.find_window(timeout=60)
        self.assertIsNotNone(window, "the tuner window never appeared")
        self.ui = TunerWindow(self.x, window)
        self.dialog = wait_for(self.find_dialog, timeout=60)
        self.assertIsNotNone(self.dialog, "kxtune never showed up on the accessibility bus")

    def find_dialog(self):
        pid = self.tuner.process.pid
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return next((w for w in app if w is not None and w.getRoleName() == "dialog"),
                            None)
        return None


class ScreenReaderView(TunerOnTheBus):
    def setUp(self):
        super().setUp()
        self.names_changed = []
        pyatspi.Registry.registerEventListener(self.name_changed,
                                               "object:property-change:accessible-name")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, self.name_changed,
                        "object:property-change:accessible-name")
        self.shown = []
        self.menus = []
        pyatspi.Registry.registerEventListener(self.showing, "object:state-changed:showing")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, self.showing,
                        "object:state-changed:showing")

    def name_changed(self, event):
        self.names_changed.append((event.source.getRoleName(), event.source.name))

    def showing(self, event):
        if event.detail1 and event.source.getRoleName() == "popup menu":
            self.menus.append([item.name for item in event.source])
        elif event.detail1:
            self.shown.append((event.source.getRoleName(), event.source.name))

    def control(self, role, name):
        found = [a for a in descendants(self.dialog) if a.getRoleName() == role and a.name == name]
        self.assertEqual(len(found), 1, f"{role} {name!r}")
        return found[0]

    def press(self, name):
        """What a screen reader's 'activate' does: the button's first action."""
        self.control("push button", name).queryAction().doAction(0)

    def test_every_control_is_found_by_role_and_name(self):
        seen = {(a.getRoleName(), a.name) for a in descendants(self.dialog)}
        for role, name in EVERY_CONTROL:
            self.assertIn((role, name), seen)
        for role, name in EVERY_CONTROL:
            if role in ("push button", "text", "slider", "image"):
                self.assertNotEqual(self.control(role, name).description, "", name)
        self.assertEqual(self.control("text", "Frequency").queryText().getText(0, -1), "87.50")

    def test_getall_on_every_interface_of_every_control_answers(self):
        """What Accerciser asks of each object: all properties of each interface it has."""
        bus = accessibility_bus()

        def call(name, path, interface, method, arguments=None, reply="(v)"):
            return bus.call_sync(name, path, interface, method, arguments,
                                 GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 20000,
                                 None).unpack()

        names = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "ListNames", reply="(as)")[0]
        name = next(n for n in names if n.startswith(":") and call(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", GLib.Variant("(s)", (n,)),
            reply="(u)")[0] == self.tuner.process.pid)
        paths = ["/org/a11y/atspi/accessible/root"]
        answered = {}
        while paths:
            path = paths.pop()
            for interface in call(name, path, "org.a11y.atspi.Accessible", "GetInterfaces",
                                  reply="(as)")[0]:
                properties = call(name, path, "org.freedesktop.DBus.Properties", "GetAll",
                                  GLib.Variant("(s)", (interface,)), reply="(a{sv})")[0]
                answered[(path, interface)] = properties
            paths += [child for _, child in call(name, path, "org.a11y.atspi.Accessible",
                                                 "GetChildren", reply="(a(so))")[0]]
        self.assertIsNone(self.tuner.process.poll(), "kxtune died")
        values = [p for (_, interface), p in answered.items()
                  if interface == "org.a11y.atspi.Value"]
        self.assertEqual(len(values), 1, values)
        self.assertEqual({key: values[0][key] for key in ("MinimumValue", "CurrentValue",
                                                           "MaximumValue", "MinimumIncrement")},
                         {"MinimumValue": 0.0, "CurrentValue": 3.0, "MaximumValue": 3.0,
                          "MinimumIncrement": 1.0})
        self.assertEqual(values[0].get("Text"), "level 3 of 3")
        self.assertGreater(len({path for path, _ in answered}), len(EVERY_CONTROL))

    def test_the_volume_reads_and_sets_in_levels(self):
        slider = self.control("slider", "Volume")
        volume = slider.queryValue()
        self.assertEqual((volume.minimumValue, volume.currentValue, volume.maximumValue),
                         (0, 3, 3))
        self.assertEqual(Atspi.Value.get_text(slider), "level 3 of 3")
        volume.currentValue = 1
        self.assertTrue(wait_for(lambda: ("latch", 0x01) in port_events(self.tuner.trace_lines())))
        self.assertEqual((volume.currentValue, Atspi.Value.get_text(slider)), (1, "level 1 of 3"))

    def test_a_station_found_by_a_scan_is_announced(self):
        signal = self.control("image", "No station")
        stereo = self.control("image", "Mono")
        self.press("Scan up")
        self.assertTrue(wait_for(lambda: ("image", "Station received") in self.names_changed),
                        self.names_changed)
        self.assertTrue(wait_for(lambda: ("image", "Stereo") in self.names_changed))
        self.assertEqual((signal.name, stereo.name), ("Station received", "Stereo"))
        self.assertEqual(self.control("text", "Frequency").queryText().getText(0, -1), "88.10")
        # Ticks without news announce nothing, and the presets kept their names.
        pump(1.5)
        self.assertEqual(sorted(self.names_changed),
                         [("image", "Station received"), ("image", "Stereo")])
        # What Orca speaks without the focus there: a notification showing, once.
        self.assertEqual(self.shown, [("notification", "Stereo, Station received")])

    def test_preset_names_follow_a_store(self):
        set_pick = self.control("push button", "Set")
        normal = set_pick.description
        self.press("Set")
        self.assertTrue(wait_for(lambda: self.names_changed))
        self.assertEqual(self.names_changed, [("push button", "Pick")])
        self.assertTrue(set_pick.description.startswith("Storing"), set_pick.description)
        self.press("Preset 3, empty")
        self.assertTrue(wait_for(lambda: len(self.names_changed) == 3), self.names_changed)
        self.assertEqual(sorted(self.names_changed[1:]),
                         [("push button", "Preset 3, 87.50 MHz"), ("push button", "Set")])
        self.assertEqual(set_pick.description, normal)
        self.assertEqual(self.control("push button", "Preset 3, 87.50 MHz").queryAction()
                         .getName(0), "Press")

        self.press("Station up")
        self.press("Preset C, empty")  # an empty preset stores what is tuned
        self.assertTrue(wait_for(lambda: ("push button", "Preset C, 87.70 MHz")
                                 in self.names_changed), self.names_changed)
        self.assertEqual(len(self.names_changed), 4, self.names_changed)

    def focused(self):
        return next(((a.getRoleName(), a.name) for a in descendants(self.dialog)
                     if a.getState().contains(pyatspi.STATE_FOCUSED)), None)

    def test_the_keyboard_opens_the_receiver_menu_from_every_control(self):
        self.ui.focus()
        self.assertEqual(wait_for(self.focused), ("text", "Frequency"))
        stops = {("text", "Frequency"), ("push button", "Station up"),
                 ("push button", "Preset 1, empty"), ("slider", "Volume"),
                 ("push button", "Scan up")}
        keys = ["Menu", "shift+F10"]
        while stops:
            where = self.focused()
            if where in stops:
                stops.discard(where)
                for key in keys:
                    self.x.xdotool("key", key)
                    self.assertTrue(wait_for(lambda: self.menus), f"no menu for {key} in {where}")
                    self.assertIn("Virtual Norvik/KX FM Radio Card", self.menus.pop(), f"{key} in {where}")
                    self.x.xdotool("key", "Escape")
                    self.assertTrue(wait_for(lambda: self.focused() == where), "focus not back")
                keys.reverse()
            self.x.xdotool("key", "Tab")
            self.assertTrue(wait_for(lambda: self.focused() != where), where)
        self.assertIsNone(self.tuner.process.poll())

    def test_ctrl_q_quits_and_saves_as_closing_does(self):
        self.control("slider", "Volume").queryValue().currentValue = 1
        self.assertTrue(wait_for(lambda: ("latch", 0x01) in port_events(self.tuner.trace_lines())))
        self.ui.focus()
        self.assertEqual(wait_for(self.focused), ("text", "Frequency"))
        self.x.xdotool("key", "ctrl+q")
        code, _, errors = self.tuner.wait(timeout=60)
        self.assertEqual((code, errors), (0, ""))
        self.assertEqual(profile_values(self.tuner.profile)["VOLUME"][0], 1)

    def test_the_keyboard_focus_starts_in_the_field_and_tab_follows_the_rows(self):
        def focused():
            return next(((a.getRoleName(), a.name) for a in descendants(self.dialog)
                         if a.getState().contains(pyatspi.STATE_FOCUSED)), None)
        self.ui.focus()
        self.assertEqual(wait_for(focused), ("text", "Frequency"))
        expected = [("push button", "Station up"), ("push button", "Fine step up"),
                    ("push button", "Preset 1, empty")]
        for step in expected:
            self.x.xdotool("key", "Tab")
            self.assertTrue(wait_for(lambda: focused() == step), f"{focused()} for {step}")
        self.x.xdotool("key", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
        self.assertTrue(wait_for(lambda: focused() == ("push button", "Scan up")), focused())


SPEECHD_CONF = """CommunicationMethod "unix_socket"
AudioOutputMethod "libao"
AddModule "logger" "sd_generic" "logger.conf"
DefaultModule "logger"
LanguageDefaultModule "en" "logger"
"""
# What would be spoken is written down instead, one utterance a line.
LOGGER_CONF = """GenericExecuteSynth "echo \\'$DATA\\' >> {log}"
AddVoice "en" "MALE1" "logger"
GenericLanguage "en" "en" "utf-8"
"""


class SpeechLog:
    """speech-dispatcher writing what it is asked to say to a file, sound going nowhere."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kxtune-speech-")
        self.path = os.path.join(self.folder, "spoken")
        os.makedirs(os.path.join(self.folder, "modules"))
        with open(os.path.join(self.folder, "speechd.conf"), "w") as conf:
            conf.write(SPEECHD_CONF)
        with open(os.path.join(self.folder, "modules", "logger.conf"), "w") as conf:
            conf.write(LOGGER_CONF.format(log=self.path))
        with open(os.path.join(self.folder, ".libao"), "w") as conf:
            conf.write("default_driver=null\n")
        self.socket = os.path.join(self.folder, "socket")
        self.process = subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", self.folder,
             "--communication-method", "unix_socket", "--socket-path", self.socket,
             "--log-dir", self.folder, "--pid-file", os.path.join(self.folder, "pid"),
             "--module-dir", "/usr/lib/speech-dispatcher-modules"],
            env={**os.environ, "HOME": self.folder}, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)

    def lines(self):
        try:
            with open(self.path) as spoken:
                return [line.strip() for line in spoken]
        except FileNotFoundError:
            return []

    def cleanup(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class OrcaListening(TunerOnTheBus):
    """Orca itself, speaking through speech-dispatcher into a log, while the window is used."""

    def setUp(self):
        super().setUp()
        self.speech = SpeechLog()
        self.addCleanup(self.speech.cleanup)
        home = tempfile.mkdtemp(prefix="kxtune-orca-")
        self.addCleanup(shutil.rmtree, home, True)
        self.orca = subprocess.Popen(
            ["orca", "--replace"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env={**os.environ, "DISPLAY": self.x.name, "HOME": home,
                 "XDG_CONFIG_HOME": os.path.join(home, "config"),
                 "XDG_DATA_HOME": os.path.join(home, "data"),
                 "SPEECHD_ADDRESS": "unix_socket:" + self.speech.socket})
        self.addCleanup(self.stop_orca)
        self.assertTrue(wait_for(lambda: any("Screen reader on" in line
                                             for line in self.speech.lines()), timeout=60),
                        self.speech.lines())

    def stop_orca(self):
        self.orca.terminate()
        try:
            self.orca.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.orca.kill()
            self.orca.wait()

    def spoken_since(self, start):
        return self.speech.lines()[start:]

    def test_orca_speaks_the_indicators_when_a_scan_finds_a_station(self):
        start = len(self.speech.lines())
        scan = next(a for a in descendants(self.dialog) if a.name == "Scan up")
        scan.queryAction().doAction(0)
        self.assertTrue(wait_for(lambda: any("Stereo, Station received" in line
                                             for line in self.spoken_since(start))),
                        self.speech.lines())
        # Ticks without news say nothing more of them.
        pump(1.5)
        news = [line for line in self.spoken_since(start) if "Station received" in line]
        self.assertEqual(len(news), 1, self.spoken_since(start))


if __name__ == "__main__":
    unittest.main()
