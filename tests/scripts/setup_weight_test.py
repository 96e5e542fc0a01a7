"""What each make target installs, and that the program builds with the build group alone."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def groups_installed_by(target):
    """The package groups that `make TARGET` hands to scripts/install-deps, in order."""
    build = tempfile.mkdtemp(prefix="kxtune-make-")
    try:
        plan = subprocess.run(
            ["make", "-n", "-C", SOURCE, target, f"BUILD_DIR={build}",
             f"SANITIZE_BUILD_DIR={build}"],
            check=True, capture_output=True, text=True, timeout=60).stdout
    finally:
        shutil.rmtree(build, ignore_errors=True)
    calls = re.findall(r"scripts/install-deps([^\n;&|]*)", plan)
    return [call.split() for call in calls]


class SetupWeight(unittest.TestCase):
    def test_make_run_installs_only_what_building_needs(self):
        for target in ("run", "build", "install", "package"):
            with self.subTest(target=target):
                self.assertEqual(groups_installed_by(target), [["build"]])

    def test_tests_and_benchmarks_add_their_own_tools(self):
        for target in ("test", "bench", "test-sanitize"):
            with self.subTest(target=target):
                groups = groups_installed_by(target)
                self.assertTrue(groups, "installs nothing")
                self.assertIn(["build", "test"], groups)

    def test_the_program_configures_without_the_test_packages(self):
        build = tempfile.mkdtemp(prefix="kxtune-bare-")
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        subprocess.run(
            ["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja",
             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON",
             "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"],
            check=True, capture_output=True, timeout=300)
        targets = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True,
                                 capture_output=True, text=True, timeout=60).stdout
        names = {line.split(":")[0] for line in targets.splitlines()}
        self.assertIn("kxtune", names)
        self.assertNotIn("tests/card/card_tests", names)


if __name__ == "__main__":
    unittest.main()
