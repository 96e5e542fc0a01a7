"""The suppressions of library leaks hide none of kxtune's own: a leak planted in a timer's slot,
a GLib main-loop callback, a D-Bus method call or a widget's key event is reported, with the
function that leaked, under the options of the sanitizer run; with none planted, the same paths
end clean."""

import os
import subprocess
import unittest

PROGRAM = os.environ["PLANTED_LEAKS"]
# As make test-sanitize runs the suite.
OPTIONS = {
    "ASAN_OPTIONS": "detect_leaks=1:detect_stack_use_after_return=1",
    "LSAN_OPTIONS": f"suppressions={os.environ['LEAK_SUPPRESSIONS']}:print_suppressions=0",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    "QT_QPA_PLATFORM": "offscreen",
}


def run(place):
    return subprocess.run([PROGRAM, place], env={**os.environ, **OPTIONS}, capture_output=True,
                          text=True, timeout=120)


class PlantedLeaks(unittest.TestCase):
    def test_each_planted_leak_is_reported_with_the_function_that_leaked(self):
        for place, function in (("timer", "leakFromTimerSlot"), ("glib", "leakFromGlibCallback"),
                                ("bus", "leakFromBusMethod"), ("key", "leakFromKeyPress")):
            with self.subTest(place):
                result = run(place)
                self.assertNotEqual(result.returncode, 0, result.stderr)
                self.assertIn("ERROR: LeakSanitizer: detected memory leaks", result.stderr)
                self.assertIn(function, result.stderr)

    def test_with_no_leak_planted_the_same_paths_end_clean(self):
        result = run("none")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("LeakSanitizer", result.stderr)


if __name__ == "__main__":
    unittest.main()
