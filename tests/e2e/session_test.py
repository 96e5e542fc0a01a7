"""Whole sessions with the real kxtune, driven with the mouse and keyboard as a user would, checked
through the port trace, the screen and the saved profile, then continued in a second run."""

import os
import shutil
import struct
import sys
import tempfile
import unittest
from collections import namedtuple

from Xlib import X

sys.path.insert(0, os.path.dirname(__file__))
from xsession import (Tuner, is_red, is_yellow, TunerWindow, XServer, port_events, profile_values, seed_profile,  # noqa: E402
                      wait_until)

BINARY = os.environ["KXTUNE_BINARY"]

# 88.10 is the first station after a wrap from the top, 107.50 the first after a wrap from the
# bottom; 99.10 tells mono from stereo.
STATIONS = "88.10 99.10/mono 107.50"
STATUS_MONO, STATUS_NO_SIGNAL = 0x01, 0x02
LATCH = {0: 0x00, 1: 0x01, 2: 0x04, 3: 0x05}
POWER_ON_LATCH = 0x04

# What the status pictures show: on a station, STATION; on a stereo one, STEREO too.
OFF, MONO, STEREO = (False, False), (True, False), (True, True)

# One thing the user does: a name for messages, the action on the window, the frequencies it
# tunes in order, and what the status pictures must show afterwards (None: not looked at).
Step = namedtuple("Step", "name act tunes status")


def preset(slot):
    return f"BTN_PRESET_{slot}"


def click(name):
    return lambda session: session.ui.click(name)


def enter(text):
    return lambda session: session.ui.enter_frequency(text)


def press_set(session):
    """Set changes its label (to Pick) until a preset takes the frequency."""
    session.set_label = session.ui.label_mask("BTN_SET_PICK")
    session.ui.click("BTN_SET_PICK")
    session.check_label("BTN_SET_PICK", lambda mask: mask != session.set_label, "Pick")


def pick(slot):
    def act(session):
        session.ui.click(preset(slot))
        session.check_label("BTN_SET_PICK", lambda mask: mask == session.set_label, "Set")
    return act


def scan_steps(start, stop, up):
    """The channels a scan tunes from start until it stops on stop, wrapping at the band's ends."""
    tuned, f = [], start
    while f != stop:
        f = f + 20 if up else f - 20
        if f > 10790:
            f = 8750
        elif f < 8750:
            f = 10790
        tuned.append(f)
    return tuned


def profile_of(presets, frequency, volume):
    """The saved profile for presets {slot: frequency}, the last frequency and the volume level."""
    programmed = [presets.get(slot, 0) for slot in range(1, 13)]
    return {"VER": struct.pack("<I", 1), "PROGRAMMED": struct.pack("<12I", *programmed),
            "LASTFREQ": struct.pack("<I", frequency), "VOLUME": bytes([volume, 0, 0, 0])}


def collapsed(values):
    """The values with runs of one value cut to one."""
    return [v for i, v in enumerate(values) if i == 0 or values[i - 1] != v]


class Session:
    """One run of kxtune in the test's X server, the window under a user's hand."""

    def __init__(self, test, x, args=(), config_home=None, before_window=None):
        self.test = test
        self.x = x
        self.tuner = Tuner(BINARY, x_server=x, args=args, stations=STATIONS,
                           config_home=config_home)
        test.addCleanup(self.tuner.cleanup)
        if before_window:
            before_window(self)
        window = x.find_window()
        test.assertIsNotNone(window, "the tuner window never appeared")
        self.ui = TunerWindow(x, window)
        self.tunes = []  # what the steps so far were expected to tune

    def lines(self):
        """The complete lines of the port trace so far."""
        try:
            with open(self.tuner.trace) as trace:
                text = trace.read()
        except FileNotFoundError:
            return []
        return text.split("\n")[:-1]

    def events(self):
        return port_events(self.lines())

    def tunes_since(self, mark):
        return [f for kind, f in self.events()[mark:] if kind == "tune"]

    def latches_since(self, mark):
        return [byte for kind, byte in self.events()[mark:] if kind == "latch"]

    def reads_since(self, mark):
        return [byte for kind, byte in self.events()[mark:] if kind == "read"]

    def wait_for_tunes(self, mark, count):
        wait_until(lambda: len(self.tunes_since(mark)) >= count, timeout=30)

    def check_label(self, name, looks_right, label):
        self.test.assertTrue(wait_until(lambda: looks_right(self.ui.label_mask(name)),
                                        timeout=15, interval=0.2), f"{name} does not say {label}")

    def run(self, steps):
        for step in steps:
            with self.test.subTest(step=step.name):
                mark = len(self.events())
                step.act(self)
                if step.tunes:
                    self.wait_for_tunes(mark, len(step.tunes))
                if step.status is not None:
                    self.check_status(step.status)
                # The status check waited for the event loop, so a scan has finished by now.
                self.test.assertEqual(self.tunes_since(mark), step.tunes)
                self.tunes.extend(step.tunes)

    def check_status(self, status):
        """The first status read after the last tuning, then both status pictures, agree with
        status = (on a station, stereo)."""
        station, stereo = status

        def reads_after_last_tune():
            events = self.events()
            last_tune = max(i for i, (kind, _) in enumerate(events) if kind == "tune")
            return [byte for kind, byte in events[last_tune:] if kind == "read"]

        reads = wait_until(reads_after_last_tune, timeout=30)
        self.test.assertTrue(reads, "no status read after tuning")
        byte = reads[0]
        self.test.assertEqual((not byte & STATUS_NO_SIGNAL, not byte & STATUS_MONO),
                              (station, stereo), f"status read 0x{byte:02x}")
        self.check_pictures(status)

    def pictures(self):
        """(yellow radio lines in the signal picture, red sound lines in the stereo picture)"""
        signal = self.ui.icon_pixels("ICO_SIGNAL")
        headphones = self.ui.icon_pixels("ICO_STEREO")
        return (any(is_yellow(p) for row in signal for p in row),
                any(is_red(p) for row in headphones for p in row))

    def check_pictures(self, status):
        seen = []
        wait_until(lambda: seen.append(self.pictures()) or seen[-1] == status, timeout=15,
                   interval=0.2)
        self.test.assertEqual(seen[-1], status, "(signal lines, stereo lines) on screen")

    def drag_volume(self, fractions, level):
        """Drag the volume arm; the latch writes on the way must end on this level's byte."""
        mark = len(self.events())
        self.ui.drag_slider("SLD_VOLUME", fractions)
        wait_until(lambda: self.latches_since(mark)[-1:] == [LATCH[level]], timeout=30)
        latches = self.latches_since(mark)
        self.test.assertTrue(latches, "the drag wrote no volume")
        self.test.assertTrue(set(latches) <= set(LATCH.values()), [hex(b) for b in latches])
        self.test.assertEqual(latches[-1], LATCH[level])
        return collapsed(latches)

    def close(self):
        self.x.request_close(self.ui.window)
        code, stdout, _ = self.tuner.wait(timeout=60)
        self.test.assertEqual((code, stdout), (0, ""))
        self.test.assertEqual([f for kind, f in self.events() if kind == "tune"], self.tunes)
        return profile_values(self.tuner.profile)

    def check_start(self, frequency, level, status):
        """A new run starts with the saved volume and frequency: after the power-on latch the
        saved level's latch, then the saved frequency."""
        first = wait_until(lambda: self.events()[:3] if len(self.events()) >= 3 else None)
        self.test.assertEqual(first, [("latch", POWER_ON_LATCH), ("latch", LATCH[level]),
                                      ("tune", frequency)])
        self.tunes.append(frequency)
        self.check_status(status)


class WholeSession(unittest.TestCase):
    def x_server(self):
        x = XServer().__enter__()
        self.addCleanup(x.__exit__, None, None, None)
        return x

    def config_home(self):
        """A profile folder shared by the runs of one test."""
        folder = tempfile.mkdtemp(prefix="kxtune-e2e-home-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def test_a_session_on_the_default_port_is_saved_and_comes_back(self):
        x = self.x_server()
        home = self.config_home()
        first = Session(self, x, config_home=home)
        first.check_start(8750, 3, OFF)
        first.run([
            Step("Up", click("BTN_STATION_UP"), [8770], OFF),
            Step("+", click("BTN_FINE_UP"), [8775], OFF),
            Step("type 88.1", enter("88.1"), [8810], STEREO),
            # An empty preset keeps the frequency and tunes nothing.
            Step("empty preset 3", click(preset(3)), [], None),
            Step("type 99.1", enter("99.1"), [9910], MONO),
            Step("Set", press_set, [], None),
            Step("Pick 7", pick(7), [9910], MONO),
            Step("recall 3", click(preset(3)), [8810], STEREO),
            Step("type 107.7", enter("107.7"), [10770], OFF),
            Step("Scan > over the top", click("BTN_SCAN_UP"), scan_steps(10770, 8810, True),
                 STEREO),
            Step("< Scan under the bottom", click("BTN_SCAN_DOWN"),
                 scan_steps(8810, 10750, False), STEREO),
            # The card receives 25 kHz below what the word names: 107.45 is 75 kHz off.
            Step("-", click("BTN_FINE_DOWN"), [10745], OFF),
            Step("Down from off the grid", click("BTN_STATION_DOWN"), [10730], OFF),
            Step("Up", click("BTN_STATION_UP"), [10750], STEREO),
            Step("+", click("BTN_FINE_UP"), [10755], STEREO),
        ])
        # Through level 2 to level 1, where the arm settles on release.
        self.assertEqual(first.drag_volume([-0.16, -0.36], 1), [LATCH[2], LATCH[1]])

        # Minimised, the window stops asking the card for its status; restored, it asks again.
        window = first.ui.window
        x.iconify(window)
        self.assertTrue(wait_until(lambda: window.get_attributes().map_state == X.IsUnmapped))
        mark = len(first.events())
        # Time for several 500 ms ticks; only one that raced the minimise may read.
        wait_until(lambda: len(first.reads_since(mark)) >= 4, timeout=2.5)
        self.assertLessEqual(len(first.reads_since(mark)), 1)
        x.deiconify(window)
        self.assertTrue(wait_until(lambda: len(first.reads_since(mark)) >= 3, timeout=30),
                        "no status reads after the restore")
        first.check_pictures(STEREO)

        saved = profile_of({3: 8810, 7: 9910}, 10755, 1)
        self.assertEqual(first.close(), saved)

        second = Session(self, x, config_home=home)
        second.check_start(10755, 1, STEREO)
        second.run([
            Step("recall 7", click(preset(7)), [9910], MONO),
            Step("recall 3", click(preset(3)), [8810], STEREO),
            Step("empty preset A", click(preset(10)), [], None),
            Step("Up", click("BTN_STATION_UP"), [8830], OFF),
        ])
        self.assertEqual(second.close(), profile_of({3: 8810, 7: 9910, 10: 8810}, 8830, 1))

    def test_with_an_argument_every_access_is_on_the_alternate_port(self):
        x = self.x_server()
        home = self.config_home()
        first = Session(self, x, args=["1"], config_home=home)
        first.check_start(8750, 3, OFF)
        first.run([
            Step("Up", click("BTN_STATION_UP"), [8770], OFF),
            Step("type 99.1", enter("99.1"), [9910], MONO),
            Step("Set", press_set, [], None),
            Step("Pick C", pick(12), [9910], MONO),
            Step("Scan >", click("BTN_SCAN_UP"), scan_steps(9910, 10750, True), STEREO),
        ])
        # All the way left: silence.
        first.drag_volume([-0.95], 0)
        self.assertEqual(first.close(), profile_of({12: 9910}, 10750, 0))

        second = Session(self, x, args=["1"], config_home=home)
        second.check_start(10750, 0, STEREO)
        second.run([Step("recall C", click(preset(12)), [9910], MONO)])
        self.assertEqual(second.close(), profile_of({12: 9910}, 9910, 0))

        for run in (first, second):
            self.assertEqual({line.split()[1] for line in run.lines()}, {"0x358"})


class ProfileOfAnotherVersion(unittest.TestCase):
    def test_is_refused_with_a_message_and_rewritten_with_the_defaults(self):
        # Presets in another layout (sixteen slots), and a frequency and volume unlike the
        # defaults, so that anything read from them would show.
        others = {"PROGRAMMED": struct.pack("<16I", *range(8810, 8810 + 16 * 20, 20)),
                  "LASTFREQ": struct.pack("<I", 9910), "VOLUME": bytes([1, 0, 0, 0])}
        for version in (2, 0x7FFFFFFF):
            with self.subTest(version=version), XServer() as x:
                home = tempfile.mkdtemp(prefix="kxtune-e2e-home-")
                self.addCleanup(shutil.rmtree, home, True)
                seed_profile(os.path.join(home, "kxtune", "profile.sqlite"),
                             {"VER": struct.pack("<I", version), **others})
                session = Session(self, x, config_home=home, before_window=self.dismiss_error)
                session.check_start(8750, 3, OFF)
                self.assertEqual(session.close(), profile_of({}, 8750, 3))

    def dismiss_error(self, session):
        """The message comes first, alone; Enter answers it."""
        box = session.x.find_window("Error!")
        self.assertIsNotNone(box, "no message about the profile")
        self.assertIsNone(session.x.find_window(timeout=0.5),
                          "the tuner window showed before the message was answered")
        session.x.xdotool("windowfocus", "--sync", box.id)
        session.x.xdotool("key", "Return")


if __name__ == "__main__":
    unittest.main()
