"""The real kxtune at small and large fonts, at twice the scale and in a dark desktop palette,
checked on screenshots: each status picture whole and inside its place, the window in the
desktop's colours and the pictures in their own. KXTUNE_SCREENSHOTS names a folder to keep the
screenshots in, to look at them."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xsession import (ICON_SIZE, Tuner, TunerWindow, XServer, is_red, is_yellow,  # noqa: E402
                      wait_until)

BINARY = os.environ["KXTUNE_BINARY"]
# The window opens on 87.50 with a fresh profile: a stereo station there shows both pictures
# with their coloured lines.
STATIONS = "87.50"
PALE_GREY = (204, 204, 204)  # the pictures' background
ICONS = ("ICO_SIGNAL", "ICO_STEREO")


def lightness(pixel):
    return (max(pixel) + min(pixel)) / 2


class Screen:
    """One run of kxtune with these environment variables, looked at through screenshots."""

    def __init__(self, test, x, environment):
        self.tuner = Tuner(BINARY, x_server=x, stations=STATIONS, environment=environment)
        test.addCleanup(self.tuner.cleanup)
        window = x.find_window()
        test.assertIsNotNone(window, "the tuner window never appeared")
        self.x = x
        self.ui = TunerWindow(x, window)

    def region(self, left, top, width, height):
        """The screen's pixels in this rectangle cut to the window, and where it begins."""
        right = min(left + width, self.ui.left + self.ui.width)
        bottom = min(top + height, self.ui.top + self.ui.height)
        left, top = max(left, self.ui.left), max(top, self.ui.top)
        return self.x.pixels(left, top, right - left, bottom - top), left, top

    def picture_box(self, icon, margin):
        """The bounding box (left, top, right, bottom; screen pixels, inclusive) of the picture
        shown in the icon's place: every patch of its background colour that reaches into the
        place, followed out of it as far as it goes."""
        left, top, width, height = self.ui.rect(icon)
        rows, x0, y0 = self.region(left - margin, top - margin, width + 2 * margin,
                                   height + 2 * margin)
        grey = {(column, row) for row, pixels in enumerate(rows)
                for column, pixel in enumerate(pixels) if pixel == PALE_GREY}
        inside = {(column, row) for column, row in grey
                  if left <= column + x0 < left + width and top <= row + y0 < top + height}
        patch, todo = set(inside), list(inside)
        while todo:
            column, row = todo.pop()
            for step in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                neighbour = (column + step[0], row + step[1])
                if neighbour in grey and neighbour not in patch:
                    patch.add(neighbour)
                    todo.append(neighbour)
        if not patch:
            return None
        xs, ys = [p[0] + x0 for p in patch], [p[1] + y0 for p in patch]
        return min(xs), min(ys), max(xs), max(ys)

    def shows_colours(self):
        """Both pictures show their coloured lines: the station and stereo came through."""
        signal, _, _ = self.region(*self.ui.rect("ICO_SIGNAL"))
        stereo, _, _ = self.region(*self.ui.rect("ICO_STEREO"))
        return any(map(is_yellow, sum(signal, []))) and any(map(is_red, sum(stereo, [])))

    def keep(self, name):
        folder = os.environ.get("KXTUNE_SCREENSHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["import", "-display", self.x.name, "-window", str(self.ui.window.id),
                            os.path.join(folder, name + ".png")], check=True, timeout=60)


class Appearance(unittest.TestCase):
    def check_pictures_fit(self, screen, scale):
        size = round(ICON_SIZE * scale)
        for icon in ICONS:
            left, top, width, height = screen.ui.rect(icon)
            box = screen.picture_box(icon, margin=size)
            self.assertIsNotNone(box, icon)
            self.assertEqual((box[2] - box[0] + 1, box[3] - box[1] + 1), (size, size),
                             f"{icon}: the whole picture shows")
            self.assertTrue(left <= box[0] and box[2] < left + width and
                            top <= box[1] and box[3] < top + height,
                            f"{icon}: picture {box} inside its place {(left, top, width, height)}")

    def test_pictures_fit_their_places_at_every_font_size_and_scale(self):
        # Above 96 dpi Qt scales the whole window, pictures included (never below 1).
        cases = [("font-72dpi", {"QT_FONT_DPI": "72"}, 1),
                 ("font-96dpi", {"QT_FONT_DPI": "96"}, 1),
                 ("font-144dpi", {"QT_FONT_DPI": "144"}, 1.5),
                 ("scale-2", {"QT_SCALE_FACTOR": "2"}, 2)]
        for name, environment, scale in cases:
            with self.subTest(name), XServer() as x:
                screen = Screen(self, x, environment)
                self.assertTrue(wait_until(screen.shows_colours), "the pictures never changed")
                screen.keep(name)
                self.check_pictures_fit(screen, scale)

    def test_the_window_takes_the_desktops_dark_palette_and_the_pictures_keep_their_colours(self):
        cases = [("palette-light", {}, False),
                 ("palette-dark", {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"},
                  True)]
        for name, environment, dark in cases:
            with self.subTest(name), XServer() as x:
                screen = Screen(self, x, environment)
                self.assertTrue(wait_until(screen.shows_colours), "the pictures lost their colours")
                screen.keep(name)
                self.check_pictures_fit(screen, 1)
                corner, _, _ = screen.region(screen.ui.left, screen.ui.top, 1, 1)
                self.assertEqual(lightness(corner[0][0]) < 100, dark, corner[0][0])
                label, _, _ = screen.region(*screen.ui.rect("TXT_VOLUME"))
                text = [p for p in sum(label, []) if abs(lightness(p) - lightness(corner[0][0]))
                        > 100]
                self.assertTrue(text, "the label's text stands out from the window")
                self.assertEqual(all(lightness(p) > 150 for p in text), dark)


if __name__ == "__main__":
    unittest.main()
