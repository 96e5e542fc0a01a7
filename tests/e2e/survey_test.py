"""Finding stations with the real kxtune on the virtual card and the virtual SDR, on a private
session bus: on the SDR every station of its band is found with its name, none invented; the
survey from kxtunectl lists exactly the card's stations and leaves the card where it was; the
survey window, opened from the receiver menu, shows that survey, tunes on a double-click and
stores the stations as presets; it reads well at 96 and 192 dpi in a light and a dark palette.
KXTUNE_SCREENSHOTS names a folder to keep the screenshots in, to look at them."""

import json
import os
import sqlite3
import subprocess
import sys
import time
import unittest

import pyatspi
from Xlib import X

sys.path.insert(0, os.path.dirname(__file__))
from accessibility_test import descendants, pump, wait_for  # noqa: E402
from station_strip_test import DARK, lightness  # noqa: E402
from xsession import Tuner, TunerWindow, XServer, tuned_frequencies, wait_until  # noqa: E402

BINARY = os.environ["KXTUNE_BINARY"]
KXTUNECTL = os.environ["KXTUNECTL_BINARY"]
# The card does not hear a station 100 kHz beside a channel.
STATIONS = "88.10 91.50/mono 99.10 100.00 104.30"
FOUND = [("88.10", True), ("91.50", False), ("99.10", True), ("104.30", True)]
ACCESSIBLE = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
# The virtual SDR's own band as it is on the air: neighbours 200 kHz apart, two stations at a
# carrier-to-noise ratio of 15 dB, every carrier a few kHz off its channel. RDS names are eight
# letters, padded with spaces as broadcast.
SDR_BAND = [("87.70", "METRO FM", True, "Pop music"), ("88.10", "KX 88.10", True, "Pop music"),
            ("89.30", "RIVERSID", False, "Information"),
            ("91.50", "KLASSIK ", True, "Serious classical"),
            ("91.70", "ROCK 917", True, "Rock music"), ("94.70", "INFO 24 ", False, "News"),
            ("97.30", "VALLEY  ", True, "Country music"), ("99.10", "JAZZLINE", True, "Jazz music"),
            ("99.30", "CITYBEAT", True, "Pop music"), ("101.90", "SPORT 1 ", False, "Sport"),
            ("104.90", "KIDS FM ", True, "Children's programmes"),
            ("107.70", "CAMPUS  ", False, "Culture")]
WEAK = ("89.30", "97.30")


def kxtunectl(pid, *args, timeout=300):
    return subprocess.run([KXTUNECTL, "--pid", str(pid), *args], capture_output=True, text=True,
                          timeout=timeout)


class SurveyRun:
    """kxtune on the virtual card in its own X server, reachable by kxtunectl and AT-SPI."""

    def __init__(self, test, environment=None, stations=STATIONS, windowed=True):
        self.test = test
        self.x = XServer().__enter__()
        test.addCleanup(self.x.__exit__, None, None, None)
        self.tuner = Tuner(BINARY, x_server=self.x, stations=stations,
                           environment={**ACCESSIBLE, **(environment or {})})
        test.addCleanup(self.tuner.cleanup)
        # The SDR's title follows the station: there the bus is what tells it runs.
        self.window = self.x.find_window() if windowed else None
        test.assertTrue(self.window or not windowed, "the tuner window never appeared")
        test.assertTrue(wait_for(self.status, timeout=60), "kxtune never answered on the bus")

    def status(self):
        done = kxtunectl(self.tuner.process.pid, "status", "--json", timeout=30)
        return json.loads(done.stdout) if done.returncode == 0 else None

    def survey(self):
        done = kxtunectl(self.tuner.process.pid, "survey", "--json")
        self.test.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def survey_window(self):
        """With the GTK platform theme, GTK registers the process a second time, without it."""
        return next((w for app in pyatspi.Registry.getDesktop(0)
                     if app is not None and app.get_process_id() == self.tuner.process.pid
                     for w in app if w is not None and w.name == "Find stations"), None)

    def open_from_menu(self):
        """The menu from the keyboard, the pointer out of its way, then its last entry."""
        self.x.xdotool("mousemove", "0", "0")
        TunerWindow(self.x, self.window).focus()
        before = self.mapped()
        self.x.xdotool("key", "shift+F10")
        self.test.assertTrue(wait_until(lambda: self.mapped() - before, timeout=60), "no menu")
        time.sleep(1.5)  # mapped, the menu takes the keyboard a moment later, on a busy machine later still
        self.x.xdotool("key", "Up", "Return")
        frame = wait_for(self.survey_window, timeout=60)
        self.test.assertIsNotNone(frame, "no survey window")
        return frame

    def mapped(self):
        found = set()
        for window in self.x.connection.screen().root.query_tree().children:
            try:
                if window.get_attributes().map_state == X.IsViewable:
                    found.add(window.id)
            except Exception:  # gone meanwhile
                pass
        return found

    def control(self, frame, role, name):
        found = [a for a in descendants(frame) if a.getRoleName() == role and a.name == name]
        self.test.assertEqual(len(found), 1, f"{role} {name!r}")
        return found[0]

    def rows(self, frame):
        table = self.control(frame, "table", "Stations found").queryTable()
        return [[table.getAccessibleAt(row, column).name for column in range(table.nColumns)]
                for row in range(table.nRows)], table

    def x_window_of(self, title):
        """The X window with this title; each run has an X server of its own."""
        for window in self.x.connection.screen().root.query_tree().children:
            try:
                if window.get_wm_name() == title and window.get_attributes().map_state:
                    return window
            except Exception:  # gone meanwhile
                pass
        return None

    def keep(self, window, name):
        folder = os.environ.get("KXTUNE_SCREENSHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["import", "-display", self.x.name, "-window", str(window.id),
                            os.path.join(folder, name + ".png")], check=True, timeout=60)


class FindingStations(unittest.TestCase):
    def test_kxtunectl_lists_exactly_the_cards_stations_and_the_card_goes_back(self):
        run = SurveyRun(self)
        stations = run.survey()
        self.assertEqual([(s["frequency"], s["stereo"]) for s in stations], FOUND)
        for station in stations:
            self.assertEqual(station["frequency_khz"], int(float(station["frequency"]) * 1000 + 0.5))
            for missing in ("name", "programme_type", "signal", "unit"):
                self.assertIsNone(station[missing], missing)
        # Every channel tuned once, then the frequency the window shows again.
        tuned = tuned_frequencies(run.tuner.trace_lines())
        self.assertEqual(tuned[-1], tuned[0])
        self.assertEqual(run.status()["frequency"], "87.50")
        with sqlite3.connect(f"file:{run.tuner.profile}?mode=ro", uri=True) as profile:
            kept = profile.execute("SELECT value FROM profile WHERE application = 'KXTUNE' "
                                   "AND key = 'SURVEY'").fetchall()
        self.assertEqual(len(kept), 1)

        plain = kxtunectl(run.tuner.process.pid, "survey")
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertEqual([line.split("\t")[0] for line in plain.stdout.splitlines()],
                         [f"{f} MHz" for f, _ in FOUND])

    def test_on_the_virtual_sdr_every_station_is_found_with_its_name_and_none_invented(self):
        run = SurveyRun(self, stations=None, environment={"KXTUNE_CARD": "virtual-sdr"},
                        windowed=False)
        before = run.status()["frequency"]
        stations = run.survey()
        self.assertEqual([(s["frequency"], s["stereo"]) for s in stations],
                         [(f, stereo) for f, _, stereo, _ in SDR_BAND])
        # A name is never wrong; only the weak stations' may not come in time on a busy machine.
        for station, (frequency, name, _, programme) in zip(stations, SDR_BAND):
            if frequency in WEAK:
                self.assertIn(station["name"], (name, None), frequency)
                self.assertIn(station["programme_type"], (programme, None), frequency)
            else:
                self.assertEqual((station["name"], station["programme_type"]), (name, programme))
        for station in stations:
            self.assertEqual(station["unit"], "dB")
            self.assertGreater(station["signal"], 0)
        self.assertEqual(run.status()["frequency"], before)

    def test_the_window_lists_them_tunes_on_a_double_click_and_stores_them(self):
        run = SurveyRun(self)
        run.survey()
        frame = run.open_from_menu()
        rows, table = run.rows(frame)
        self.assertEqual([(r[0], r[4]) for r in rows],
                         [(f, "Stereo" if stereo else "Mono") for f, stereo in FOUND])
        # A window of its own to a screen reader, each part named.
        self.assertEqual(frame.getRoleName(), "dialog")
        for role, name in (("push button", "Search the band"), ("push button", "Store as presets"),
                           ("push button", "Save picture"), ("table", "Stations found"),
                           ("progress bar", "Survey progress"), ("label", "4 stations found")):
            run.control(frame, role, name)
        self.assertEqual(len([a for a in descendants(frame) if a.name == "Band picture"]), 1)

        cell = table.getAccessibleAt(2, 0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreater(cell.width, 0)
        target = run.x_window_of("Find stations")
        self.assertIsNotNone(target)
        frame_box = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        scale = target.get_geometry().width / frame_box.width
        x = round((cell.x - frame_box.x + cell.width / 2) * scale)
        y = round((cell.y - frame_box.y + cell.height / 2) * scale)
        run.x.xdotool("mousemove", "--window", str(target.id), str(x), str(y),
                      "click", "--repeat", "2", "--delay", "80", "1")
        self.assertTrue(wait_for(lambda: (run.status() or {}).get("frequency") == "99.10",
                                 timeout=30), run.status())

        # The station double-clicked is the one picked, and goes to preset 1 alone.
        run.control(frame, "push button", "Store as presets").queryAction().doAction(0)
        self.assertTrue(wait_for(lambda: (run.status() or {}).get("presets_khz", [])[:2] ==
                                 [99100, 0], timeout=30), run.status())
        self.assertEqual(run.status()["frequency"], "99.10")

    def test_with_none_picked_the_twelve_strongest_are_stored_and_the_tuner_goes_back(self):
        # The card measures no signal: the twelve go by frequency, the two highest left out.
        stations = ("87.70 88.10 89.30 91.50 93.10 94.70 96.30 97.30 99.10 99.30 101.90 "
                    "104.30 104.90 107.70")
        run = SurveyRun(self, stations=stations)
        run.survey()
        frame = run.open_from_menu()
        rows, table = run.rows(frame)
        self.assertEqual(len(rows), 14)
        self.assertEqual(table.nSelectedRows, 0)
        before = run.status()["frequency"]
        run.control(frame, "push button", "Store as presets").queryAction().doAction(0)
        twelve = [round(float(f) * 1000) for f in stations.split()[:12]]
        self.assertTrue(wait_for(lambda: (run.status() or {}).get("presets_khz") == twelve,
                                 timeout=30), run.status())
        self.assertEqual(run.status()["frequency"], before)

    def test_it_reads_well_at_96_and_192_dpi_in_light_and_dark(self):
        cases = [("survey-96dpi-light", {"QT_FONT_DPI": "96"}, False),
                 ("survey-192dpi-light", {"QT_SCALE_FACTOR": "2"}, False),
                 ("survey-96dpi-dark", {"QT_FONT_DPI": "96", **DARK}, True),
                 ("survey-192dpi-dark", {"QT_SCALE_FACTOR": "2", **DARK}, True)]
        for name, environment, dark in cases:
            with self.subTest(name):
                run = SurveyRun(self, environment)
                run.survey()
                frame = run.open_from_menu()
                pump(1)
                window = run.x_window_of("Find stations")
                self.assertIsNotNone(window)
                time.sleep(0.5)  # the repaint after the last change
                run.keep(window, name)
                geometry = window.get_geometry()
                # The whole window on the 1024x768 screen, its list showing rows to spare.
                origin = window.translate_coords(run.x.connection.screen().root, 0, 0)
                self.assertGreaterEqual(-origin.x, 0)
                self.assertGreaterEqual(-origin.y, 0)
                self.assertLessEqual(-origin.x + geometry.width, 1024)
                self.assertLessEqual(-origin.y + geometry.height, 768)
                rows, table = run.rows(frame)
                extents = table.getAccessibleAt(0, 0).queryComponent().getExtents
                row = extents(pyatspi.DESKTOP_COORDS)
                list_box = run.control(frame, "table", "Stations found").queryComponent() \
                    .getExtents(pyatspi.DESKTOP_COORDS)
                self.assertGreaterEqual(list_box.y + list_box.height - row.y, 5 * row.height)
                plot = next(a for a in descendants(frame) if a.name == "Band picture")
                box = plot.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                frame_box = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                ratio = geometry.width / frame_box.width
                left = round((box.x - frame_box.x) * ratio)
                top = round((box.y - frame_box.y) * ratio)
                pixels = run.x.pixels(-origin.x + left, -origin.y + top,
                                      round(box.width * ratio), round(box.height * ratio))
                background = pixels[2][2]
                self.assertEqual(lightness(background) < 100, dark, background)
                ink = [p for p in sum(pixels, []) if abs(lightness(p) - lightness(background))
                       > 100]
                self.assertGreater(len(ink), 200, "the picture's text and marks stand out")


if __name__ == "__main__":
    unittest.main()
