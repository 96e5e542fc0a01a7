"""The real kxtune on a private session bus: driven by kxtunectl and by playerctl (a real MPRIS
client) it gives the port, the window's field and the saved profile exactly what clicks give;
clicks in the window reach the bus; a second tuner takes a name of its own; without a bus kxtune
runs as before and kxtunectl says why it cannot help."""

import json
import os
import queue
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from session_test import profile_of  # noqa: E402
from xsession import (Tuner, TunerWindow, XServer, port_events, profile_values, seed_profile,  # noqa: E402
                      wait_until)

BINARY = os.environ["KXTUNE_BINARY"]
KXTUNECTL = os.environ["KXTUNECTL_BINARY"]
COMPLETION = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "kxtunectl",
                          "kxtunectl.bash")
STATIONS = "88.10 99.10/mono 107.50"
LATCH = {0: 0x00, 1: 0x01, 2: 0x04, 3: 0x05}
NOT_RUNNING, USAGE, REFUSED, NOT_ANSWERING, OUTPUT_FAILED = 3, 2, 1, 4, 5


class SessionBus:
    """A private session bus from dbus-run-session, alive until its helper's input closes."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="kxtune-e2e-runtime-")
        self.process = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c", 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()
        assert self.address, "dbus-run-session gave no address"

    @property
    def environment(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "XDG_RUNTIME_DIR": self.runtime}

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def tool_environment(environment):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")}
    env.update(environment)
    return env


def run(command, environment, timeout=120):
    return subprocess.run(command, env=tool_environment(environment), capture_output=True,
                          text=True, timeout=timeout)


class Lines:
    """The output lines of a program that runs beside the test, as they arrive."""

    def __init__(self, command, environment):
        self.process = subprocess.Popen(command, env=tool_environment(environment),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        self.arrived = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.arrived.put(line.rstrip("\n"))

    def wait_for(self, line, timeout=20):
        return self.wait_for_one(lambda seen: seen == line, timeout) is not None

    def wait_for_one(self, wanted, timeout=20):
        """The first line, seen or yet to come, for which wanted(line) holds; None if none does."""
        deadline = time.monotonic() + timeout
        while True:
            found = next((line for line in self.seen if wanted(line)), None)
            if found is not None or time.monotonic() >= deadline:
                return found
            try:
                self.seen.append(self.arrived.get(timeout=0.1))
            except queue.Empty:
                pass

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        self.process.stderr.close()


def writes(lines):
    return [line for line in lines if line.startswith("w ")]


class Desktop(unittest.TestCase):
    def setUp(self):
        self.x = XServer().__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)
        self.bus = SessionBus()
        self.addCleanup(self.bus.close)

    def start(self, config_home=None, bus=True, stations=STATIONS):
        environment = self.bus.environment if bus else {
            "DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": self.bus.runtime}
        tuner = Tuner(BINARY, x_server=self.x, stations=stations, config_home=config_home,
                      environment=environment)
        self.addCleanup(tuner.cleanup)
        window = self.x.find_window()
        self.assertIsNotNone(window, "the tuner window never appeared")
        if bus:
            # The tuner goes on the bus once its window is on screen.
            self.assertTrue(wait_until(lambda: self.ctl("status").returncode == 0),
                            "the tuner never came on the bus")
        return tuner, TunerWindow(self.x, window)

    def ctl(self, *args, timeout=120):
        return run([KXTUNECTL, *map(str, args)], self.bus.environment, timeout)

    def playerctl(self, *args, player="kxtune"):
        return run(["playerctl", "-p", player, *map(str, args)], self.bus.environment)

    def gdbus(self, service, path, method, *args):
        return run(["gdbus", "call", "--session", "-d", service, "-o", path, "-m", method,
                    *map(str, args)], self.bus.environment)

    def mpris(self, method, *args, service="org.mpris.MediaPlayer2.kxtune"):
        return self.gdbus(service, "/org/mpris/MediaPlayer2", method, *args)

    def identity(self, service="org.mpris.MediaPlayer2.kxtune"):
        reply = self.mpris("org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2",
                           "Identity", service=service).stdout.strip()
        return reply.removeprefix("(<'").removesuffix("'>,)")

    def trace(self, tuner):
        try:
            with open(tuner.trace) as trace:
                return trace.read().split("\n")[:-1]
        except FileNotFoundError:
            return []

    def tunes(self, tuner, mark=0):
        return [f for kind, f in port_events(self.trace(tuner)[mark:]) if kind == "tune"]

    def close(self, tuner, ui):
        self.x.request_close(ui.window)
        code, stdout, stderr = tuner.wait(timeout=60)
        self.assertEqual((code, stdout), (0, ""), stderr)
        return profile_values(tuner.profile), stderr

    def field(self, ui):
        """The dark pixels of the frequency field's text: what three looks 350 ms apart share,
        which leaves out a blinking text cursor."""
        looks = []
        for _ in range(3):
            looks.append(ui.label_mask("ENT_FREQUENCY"))
            time.sleep(0.35)
        return frozenset.intersection(*looks)

    def test_kxtunectl_gives_the_port_field_and_profile_what_clicks_give(self):
        def press_set_then(slot):
            def act(ui):
                ui.click("BTN_SET_PICK")
                ui.click(f"BTN_PRESET_{slot}")
            return act

        steps = [
            ("Up", lambda ui: ui.click("BTN_STATION_UP"), ["up"]),
            ("+", lambda ui: ui.click("BTN_FINE_UP"), ["fine", "up"]),
            ("type 99.1", lambda ui: ui.enter_frequency("99.1"), ["tune", "99.1"]),
            ("Set, 3", press_set_then(3), ["store", "3"]),
            ("Down", lambda ui: ui.click("BTN_STATION_DOWN"), ["down"]),
            ("empty preset C", lambda ui: ui.click("BTN_PRESET_12"), ["store", "C"]),
            ("recall 3", lambda ui: ui.click("BTN_PRESET_3"), ["preset", "3"]),
            ("-", lambda ui: ui.click("BTN_FINE_DOWN"), ["fine", "down"]),
            ("Scan >", lambda ui: ui.click("BTN_SCAN_UP"), ["scan", "up"]),
            ("< Scan", lambda ui: ui.click("BTN_SCAN_DOWN"), ["scan", "down"]),
            ("type 87.51", lambda ui: ui.enter_frequency("  87.51 MHz"), ["tune", "  87.51 MHz"]),
        ]
        home_by_bus, home_by_hand = (tempfile.mkdtemp(prefix="kxtune-e2e-home-") for _ in "ab")
        for home in (home_by_bus, home_by_hand):
            self.addCleanup(shutil.rmtree, home, True)
            seed_profile(os.path.join(home, "kxtune", "profile.sqlite"),
                         profile_of({5: 10750}, 8750, 2))

        tuner, ui = self.start(home_by_bus)
        by_bus = []
        for name, _, words in steps:
            mark = len(self.trace(tuner))
            result = self.ctl(*words)
            # "store C" stores with Set as the window's Set does, not as a click on an empty
            # preset would; the by-hand run does the same below.
            self.assertEqual(result.returncode, 0, f"{name}: {result.stderr}")
            by_bus.append((writes(self.trace(tuner)[mark:]), self.field(ui)))
        saved_by_bus, _ = self.close(tuner, ui)

        tuner, ui = self.start(home_by_hand, bus=False)
        for (name, act, _), (expected, field) in zip(steps, by_bus):
            with self.subTest(step=name):
                if name == "empty preset C":
                    act = press_set_then(12)
                mark = len(self.trace(tuner))
                act(ui)
                wait_until(lambda: len(writes(self.trace(tuner)[mark:])) >= len(expected),
                           timeout=30)
                self.assertEqual(writes(self.trace(tuner)[mark:]), expected)
                self.assertEqual(self.field(ui), field, "the frequency field differs")
        saved_by_hand, _ = self.close(tuner, ui)
        self.assertEqual(saved_by_bus, saved_by_hand)
        self.assertEqual(saved_by_bus, profile_of({3: 9910, 5: 10750, 12: 9890}, 8751, 2))

    def test_playerctl_steps_through_the_presets_and_sets_the_volume(self):
        home = tempfile.mkdtemp(prefix="kxtune-e2e-home-")
        self.addCleanup(shutil.rmtree, home, True)
        seed_profile(os.path.join(home, "kxtune", "profile.sqlite"),
                     profile_of({2: 8810, 5: 9910, 9: 10750}, 9150, 3))
        tuner, ui = self.start(home)

        self.assertEqual(self.playerctl("-l").stdout.split(), ["kxtune"])
        self.assertEqual(self.playerctl("metadata", "title").stdout.strip(), "91.50 MHz")
        self.assertEqual(self.playerctl("status").stdout.strip(), "Playing")
        mark = len(self.trace(tuner))
        for command in ("next", "next", "next", "next", "previous", "previous"):
            self.assertEqual(self.playerctl(command).returncode, 0)
        self.assertEqual(self.tunes(tuner, mark), [8810, 9910, 10750, 8810, 10750, 9910])
        self.assertEqual(self.playerctl("metadata", "mpris:trackid").stdout.strip(),
                         "'/org/kxtune/Preset/5'")
        self.assertEqual(self.playerctl("metadata", "title").stdout.strip(), "99.10 MHz")

        # The card cannot mute: no pausing, and a pause changes nothing.
        mark = len(self.trace(tuner))
        self.playerctl("pause")
        self.assertEqual(self.playerctl("status").stdout.strip(), "Playing")
        self.assertEqual(writes(self.trace(tuner)[mark:]), [])
        refused = self.ctl("mute")
        self.assertEqual(refused.returncode, REFUSED)
        self.assertIn("cannot mute", refused.stderr)

        for volume, level, shown in (("0.34", 1, "0.333333"), ("0.0", 0, "0.000000"),
                                     ("0.9", 3, "1.000000")):
            mark = len(self.trace(tuner))
            self.assertEqual(self.playerctl("volume", volume).returncode, 0)
            self.assertEqual(writes(self.trace(tuner)[mark:])[-1:],
                             [f"w 0x350 0x{LATCH[level]:02x}"])
            self.assertEqual(self.playerctl("volume").stdout.strip(), shown)
        self.ctl("volume", 1)
        saved, _ = self.close(tuner, ui)
        self.assertEqual(saved, profile_of({2: 8810, 5: 9910, 9: 10750}, 9910, 1))

    def test_clicks_and_keys_in_the_window_reach_the_bus(self):
        tuner, ui = self.start()
        watch = Lines([KXTUNECTL, "watch"], self.bus.environment)
        self.addCleanup(watch.stop)
        titles = Lines(["playerctl", "-p", "kxtune", "metadata", "--follow", "--format",
                        "{{title}}"], self.bus.environment)
        self.addCleanup(titles.stop)
        self.assertTrue(titles.wait_for("87.50 MHz"))
        # The watch prints changes only, so one is made until it shows: then it is listening.
        level = 2
        while not watch.wait_for(f"volume: {level}", timeout=1) and len(watch.seen) < 50:
            level = 5 - level
            self.ctl("volume", level)
        self.assertEqual(self.ctl("volume", 3).returncode, 0)

        ui.click("BTN_STATION_UP")
        self.assertTrue(watch.wait_for("frequency: 87.70 MHz"), watch.seen)
        self.assertTrue(titles.wait_for("87.70 MHz"), titles.seen)
        ui.enter_frequency("99.1")
        self.assertTrue(watch.wait_for("frequency: 99.10 MHz"), watch.seen)
        self.assertTrue(titles.wait_for("99.10 MHz"), titles.seen)
        # The status tick finds the station.
        self.assertTrue(watch.wait_for("signal: yes"), watch.seen)
        ui.click("BTN_SET_PICK")
        self.assertTrue(watch.wait_for("set mode: on"), watch.seen)
        ui.click("BTN_PRESET_4")
        self.assertTrue(watch.wait_for("presets: 4=99.10"), watch.seen)
        self.assertTrue(watch.wait_for("set mode: off"), watch.seen)
        ui.drag_slider("SLD_VOLUME", [-0.95])
        self.assertTrue(watch.wait_for("volume: 0"), watch.seen)
        # A scan shows every step.
        ui.click("BTN_SCAN_UP")
        for frequency in ("99.30", "103.50", "107.50"):
            self.assertTrue(watch.wait_for(f"frequency: {frequency} MHz"), watch.seen)
        self.assertTrue(titles.wait_for("107.50 MHz"), titles.seen)

        self.close(tuner, ui)
        self.assertEqual(watch.process.wait(timeout=30), NOT_RUNNING)

    def scan_far_up(self):
        """A scan from 87.50 towards the only station, a long way up, started from the bus: the
        call returns when the scan ends."""
        tuner, ui = self.start(stations="107.50")
        mark = len(self.trace(tuner))
        scan = subprocess.Popen([KXTUNECTL, "scan", "up"],
                                env=tool_environment(self.bus.environment))
        self.addCleanup(scan.wait)
        self.assertTrue(wait_until(lambda: len(self.tunes(tuner, mark)) >= 3))
        return tuner, ui, mark, scan

    def test_the_bus_is_served_during_a_scan_and_a_request_ends_it(self):
        tuner, ui, mark, scan = self.scan_far_up()
        # Answered between two steps, not after the scan.
        status = run(["gdbus", "call", "--session", "-d", "org.mpris.MediaPlayer2.kxtune",
                      "-o", "/org/mpris/MediaPlayer2", "-m", "org.freedesktop.DBus.Properties.Get",
                      "org.mpris.MediaPlayer2.Player", "PlaybackStatus"], self.bus.environment)
        self.assertEqual(status.returncode, 0, status.stderr)
        self.assertIsNone(scan.poll(), "the scan had ended before the call was answered")
        self.assertIs(json.loads(self.ctl("status", "--json").stdout)["scanning"], True)
        # Up ends the scan where it is and steps on from there.
        self.assertEqual(self.ctl("up").returncode, 0)
        self.assertEqual(scan.wait(timeout=60), 0)
        tunes = self.tunes(tuner, mark)
        steps = list(range(8770, 10751, 20))
        scanned = tunes[:-1]
        self.assertLess(len(scanned), len(steps))
        self.assertEqual(scanned, steps[:len(scanned)])
        self.assertEqual(tunes[-1], scanned[-1] + 20)
        self.close(tuner, ui)

    def test_a_close_during_a_scan_ends_it_and_saves_where_it_was(self):
        tuner, ui, mark, scan = self.scan_far_up()
        profile, _ = self.close(tuner, ui)
        self.assertEqual(scan.wait(timeout=30) == 0, False, "the scan cannot have found 107.50")
        last = self.tunes(tuner, mark)[-1]
        self.assertLess(last, 10750)
        self.assertEqual(profile["LASTFREQ"], struct.pack("<I", last))

    def test_a_second_tuner_takes_its_own_names(self):
        first, first_ui = self.start()
        second = Tuner(BINARY, x_server=self.x, stations=STATIONS,
                       environment=self.bus.environment)
        self.addCleanup(second.cleanup)
        own = f"kxtune.instance{second.process.pid}"
        self.assertTrue(wait_until(lambda: own in self.playerctl("-l").stdout.split()),
                        self.playerctl("-l").stdout)
        self.assertEqual(sorted(self.playerctl("-l").stdout.split()), ["kxtune", own])

        several = self.ctl("up")
        self.assertEqual(several.returncode, USAGE)
        self.assertIn("choose one with --pid", several.stderr)
        self.assertIn(str(second.process.pid), several.stderr)

        mark = len(self.trace(first))
        self.assertEqual(self.ctl("--pid", second.process.pid, "tune", "99.1").returncode, 0)
        self.assertEqual(self.playerctl("metadata", "title", player=own).stdout.strip(),
                         "99.10 MHz")
        self.assertEqual(self.tunes(second)[-1], 9910)
        self.assertEqual(self.tunes(first, mark), [])
        # With no preset set, Next is a station step.
        self.assertEqual(self.playerctl("next", player=own).returncode, 0)
        self.assertEqual(self.tunes(second)[-1], 9930)

        self.close(first, first_ui)
        # The one left is found without --pid.
        self.assertTrue(wait_until(lambda: self.ctl("status").returncode == 0))
        self.assertIn("frequency: 99.30 MHz", self.ctl("status").stdout)

    def test_kxtunectl_says_what_is_wrong(self):
        alone = self.ctl("status")
        self.assertEqual((alone.returncode, alone.stdout), (NOT_RUNNING, ""))
        self.assertEqual(alone.stderr, "kxtunectl: kxtune is not running\n")
        no_bus = run([KXTUNECTL, "up"], {"XDG_RUNTIME_DIR": self.bus.runtime})
        self.assertEqual(no_bus.returncode, NOT_RUNNING)
        self.assertIn("no session bus", no_bus.stderr)
        self.assertEqual(self.ctl("--pid", 1, "up").returncode, NOT_RUNNING)

        tuner, ui = self.start()
        mark = len(self.trace(tuner))
        for words, code, says in (
                (["tune", "108.1"], USAGE, '"108.1" is not a frequency kxtune tunes'),
                (["tune", "99"], USAGE, '"99" is not a frequency'),
                (["preset", "13"], USAGE, "preset takes a preset: 1 to 12, or A, B, C"),
                (["volume", "4"], USAGE, "volume takes a level"),
                (["tuen", "99.1"], USAGE, 'unknown command "tuen"'),
                (["preset", "2"], REFUSED, "preset 2 is empty"),
                (["receiver", "v4l2:/etc/passwd"], REFUSED,
                 'the receiver menu offers no "v4l2:/etc/passwd"')):
            result = self.ctl(*words)
            self.assertEqual(result.returncode, code, words)
            self.assertIn(says, result.stderr, words)
        self.assertEqual(writes(self.trace(tuner)[mark:]), [])
        help_text = self.ctl("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("Usage: kxtunectl", help_text.stdout)
        version = self.ctl("--version")
        self.assertEqual((version.returncode, version.stdout), (0, "kxtunectl 0.1.0\n"))
        # Output that cannot be written is a failure, whatever the command.
        for words in (["status"], ["receivers"], ["--help"]):
            with open("/dev/full", "w") as full:
                unwritten = subprocess.run([KXTUNECTL, *words], stdout=full, text=True,
                                           stderr=subprocess.PIPE, timeout=60,
                                           env=tool_environment(self.bus.environment))
            self.assertEqual(unwritten.returncode, OUTPUT_FAILED, words)
            self.assertIn("cannot write the output", unwritten.stderr, words)

        status = self.ctl("status", "--json")
        self.assertIn('"frequency":"87.50"', status.stdout)
        self.assertIn('"receiver":"virtual"', status.stdout)
        # What the receiver menu offers, the one in use marked.
        receivers = self.ctl("receivers").stdout.splitlines()
        self.assertIn("* virtual", [line.split("\t")[0] for line in receivers])
        self.assertTrue(all(line[:2] in ("* ", "  ") and "\t" in line for line in receivers),
                        receivers)
        self.close(tuner, ui)

    def test_without_a_session_bus_kxtune_runs_as_before_and_says_nothing(self):
        tuner, ui = self.start(bus=False)
        ui.click("BTN_STATION_UP")
        self.assertTrue(wait_until(lambda: 8770 in self.tunes(tuner)))
        self.assertEqual(self.ctl("status").returncode, NOT_RUNNING)
        saved, stderr = self.close(tuner, ui)
        self.assertEqual(stderr, "")
        self.assertEqual(saved, profile_of({}, 8770, 3))

    def test_a_tuner_that_does_not_answer_is_told_apart_and_asked_once(self):
        tuner, ui = self.start()
        mark = len(self.trace(tuner))
        os.kill(tuner.process.pid, signal.SIGSTOP)
        try:
            for words in (["--timeout", "0.5", "up"], ["status"]):
                silent = self.ctl(*words, timeout=60)
                self.assertEqual(silent.returncode, NOT_ANSWERING, words)
                self.assertIn(f"kxtune (process id {tuner.process.pid}) does not answer",
                              silent.stderr)
                self.assertNotIn("not running", silent.stderr)
        finally:
            os.kill(tuner.process.pid, signal.SIGCONT)
        # The one Up that was asked for is carried out once it runs again, and only once.
        self.assertTrue(wait_until(lambda: self.tunes(tuner, mark) != []))
        self.assertEqual(self.ctl("status").returncode, 0)
        self.assertEqual(self.tunes(tuner, mark), [8770])
        self.close(tuner, ui)

    def test_an_overlong_argument_is_refused_without_being_echoed(self):
        tuner, ui = self.start()
        mark = len(self.trace(tuner))

        def enter(text):
            return self.gdbus("org.kxtune.Tuner", "/org/kxtune/Tuner",
                              "org.kxtune.Tuner1.EnterFrequency", text)

        huge = enter("9" * 120_000)
        self.assertNotEqual(huge.returncode, 0)
        self.assertIn("120000 characters are too many", huge.stderr)
        self.assertLess(len(huge.stderr), 300)
        for method in ("org.kxtune.Tuner1.ChooseReceiver",):
            long_choice = self.gdbus("org.kxtune.Tuner", "/org/kxtune/Tuner", method,
                                     "v" * 100_000)
            self.assertIn("100000 characters are too many", long_choice.stderr)
            self.assertLess(len(long_choice.stderr), 300)
        # The field holds 99 characters: as many are taken, one more is refused.
        self.assertEqual(enter(" " * 95 + "99.1").returncode, 0)
        refused = enter(" " * 96 + "99.1")
        self.assertIn("100 characters are too many: the longest takes 99", refused.stderr)
        # A frequency refused names its text quoted and cut short, control characters written out.
        odd = enter("\x1b]0;" + "x" * 80)
        self.assertIn('is no frequency', odd.stderr)
        self.assertNotIn("\x1b", odd.stderr)
        self.assertNotIn("x" * 100, odd.stderr)
        self.assertEqual(self.tunes(tuner, mark), [9910])
        self.close(tuner, ui)

    def test_the_first_names_pass_to_a_tuner_still_running(self):
        for ending in ("closed", "killed"):
            with self.subTest(first=ending):
                first, first_ui = self.start()
                second = Tuner(BINARY, x_server=self.x, stations=STATIONS,
                               environment=self.bus.environment)
                self.addCleanup(second.cleanup)
                own = f"kxtune.instance{second.process.pid}"
                self.assertTrue(wait_until(lambda: own in self.playerctl("-l").stdout.split()))
                self.assertEqual(self.identity(), "kxtune - Norvik/KX FM Radio Card")
                self.assertEqual(
                    self.identity(f"org.mpris.MediaPlayer2.{own}"),
                    f"kxtune - Norvik/KX FM Radio Card ({second.process.pid})")
                completion = (f"source {COMPLETION}; COMP_WORDS=(kxtunectl --pid ''); "
                              "COMP_CWORD=2; _kxtunectl; echo \"${COMPREPLY[*]}\"")
                offered = subprocess.run(["bash", "-c", completion], capture_output=True,
                                         text=True).stdout.split()
                self.assertTrue({str(first.process.pid), str(second.process.pid)} <=
                                set(offered), offered)

                if ending == "closed":
                    self.close(first, first_ui)
                else:
                    first.process.kill()
                    first.wait(timeout=30)
                # The names go to the tuner left, which gives up its own.
                self.assertTrue(wait_until(lambda: self.playerctl("-l").stdout.split() ==
                                           ["kxtune"]), self.playerctl("-l").stdout)
                self.assertEqual(self.identity(), "kxtune - Norvik/KX FM Radio Card")
                direct = self.gdbus("org.kxtune.Tuner", "/org/kxtune/Tuner",
                                    "org.kxtune.Tuner1.StationUp")
                self.assertEqual(direct.returncode, 0, direct.stderr)
                self.assertEqual(self.tunes(second)[-1], 8770)
                self.assertEqual(self.ctl("--pid", second.process.pid, "up").returncode, 0)
                self.assertEqual(self.ctl("status").returncode, 0)
                self.close(second, TunerWindow(self.x, self.x.find_window()))

    def test_mpris_steps_levels_names_the_station_and_stops(self):
        tuner, ui = self.start()
        self.assertEqual(self.playerctl("metadata", "artist").stdout.strip(), "87.50 MHz")
        self.assertEqual(self.playerctl("metadata", "title").stdout.strip(), "87.50 MHz")
        self.ctl("volume", 2)
        # Each step, however small, moves one level its way; past the end it stays.
        for step, level in (("0.05+", 3), ("0.05+", 3), ("0.05-", 2), ("0.1-", 1), ("0.01-", 0),
                            ("0.01-", 0), ("0.3+", 1)):
            self.assertEqual(self.playerctl("volume", step).returncode, 0)
            self.assertTrue(wait_until(lambda: f"volume: {level}" in self.ctl("status").stdout),
                            f"{step} did not reach level {level}")
        # The volume as a client prints it sets the level it is.
        self.playerctl("volume", self.playerctl("volume").stdout.strip())
        self.assertIn("volume: 1", self.ctl("status").stdout)
        rate = self.mpris("org.freedesktop.DBus.Properties.Set", "org.mpris.MediaPlayer2.Player",
                          "Rate", "<2.0>")
        self.assertEqual(rate.returncode, 0, rate.stderr)
        self.assertEqual(self.playerctl("status").stdout.strip(), "Playing")

        # A receiver that can mute: Stop stops, Play plays, Pause pauses.
        self.assertEqual(self.ctl("receiver", "virtual-sdr").returncode, 0)
        self.assertTrue(wait_until(lambda: "receiver: virtual-sdr" in self.ctl("status").stdout))
        for command, shown in (("stop", "Stopped"), ("play", "Playing"), ("pause", "Paused"),
                               ("stop", "Stopped"), ("play", "Playing")):
            self.assertEqual(self.playerctl(command).returncode, 0)
            self.assertEqual(self.playerctl("status").stdout.strip(), shown, command)
        self.assertIn("Virtual SDR", self.identity())
        self.close(tuner, ui)

    def test_kxtunectl_chooses_the_receiver_and_its_sound(self):
        tuner, ui = self.start()
        self.assertEqual(self.ctl("receiver").stdout, self.ctl("receivers").stdout)
        for words, shown in ((["receiver", "virtual-sdr"], "* virtual-sdr"),
                             (["receiver", "virtual"], "* virtual")):
            result = self.ctl(*words)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(shown, [line.split("\t")[0] for line in
                                  self.ctl("receivers").stdout.splitlines()])
        # The card has no sound of its own for kxtune to play, no de-emphasis and no mono.
        for words in (["sound", "off"], ["deemphasis", "75"], ["mono", "on"]):
            result = self.ctl(*words)
            self.assertEqual(result.returncode, 1, words)
            self.assertIn("Norvik/KX FM Radio Card", result.stderr)
        self.assertEqual(self.ctl("receiver", "virtual-sdr").returncode, 0)
        for words, setting, shown in ((["deemphasis", "75"], "deemphasis", "75"),
                                      (["mono", "on"], "mono", "on"),
                                      (["mono", "off"], "mono", "off")):
            result = self.ctl(*words)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.ctl(setting).stdout.strip(), shown)
        self.assertEqual(self.ctl("deemphasis", "60").returncode, 2)
        self.close(tuner, ui)
        # The next run, on the SDR it saved, plays at 75 us again.
        again, ui = self.start(config_home=tuner.config_home)
        self.assertEqual(self.ctl("deemphasis").stdout.strip(), "75")
        self.close(again, ui)

    def test_bash_completes_the_commands_and_their_words(self):
        for line, expected in (("kxtunectl sc", "scan"), ("kxtunectl scan ", "up down"),
                               ("kxtunectl preset ", "1 2 3 4 5 6 7 8 9 10 11 12 A B C"),
                               ("kxtunectl --pid 12 vol", "volume"),
                               ("kxtunectl --pid=12 --timeout 3 vol", "volume"),
                               ("kxtunectl --timeout 3 sou", "sound"),
                               ("kxtunectl sound ", "on off"),
                               ("kxtunectl --ver", "--version"),
                               ("kxtunectl status -", "--json"), ("kxtunectl tune 99.1 ", "")):
            script = (f"source {COMPLETION}; COMP_LINE='{line}'; read -ra COMP_WORDS <<< "
                      f"\"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); "
                      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kxtunectl; echo \"${COMPREPLY[*]}\"")
            result = subprocess.run(["bash", "-c", script], capture_output=True, text=True)
            self.assertEqual(result.stdout.strip(), expected, line)


if __name__ == "__main__":
    unittest.main()
