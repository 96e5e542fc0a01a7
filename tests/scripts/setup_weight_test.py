"""What each make target installs, and that the program builds with the build group alone."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def plan_of(target, build):
    """The commands `make TARGET` would run with the given build folder, one per line."""
    plan = subprocess.run(
        ["make", "-n", "-C", SOURCE, target, f"BUILD_DIR={build}", f"SANITIZE_BUILD_DIR={build}"],
        check=True, capture_output=True, text=True, timeout=60).stdout
    return plan.replace("\\\n", " ").splitlines()


def groups_installed_by(target):
    """The package groups that `make TARGET` hands to scripts/install-deps, in order."""
    build = tempfile.mkdtemp(prefix="kxtune-make-")
    try:
        plan = "\n".join(plan_of(target, build))
    finally:
        shutil.rmtree(build, ignore_errors=True)
    calls = re.findall(r"scripts/install-deps([^\n;&|]*)", plan)
    return [call.split() for call in calls]


def configure_as(target, build):
    """Runs the configure steps of `make TARGET` and returns what its build step would build."""
    steps = ""
    for command in plan_of(target, build):
        if command.startswith("cmake -S"):
            subprocess.run(command, shell=True, cwd=SOURCE, check=True, capture_output=True,
                           timeout=300)
        elif command.startswith("cmake --build"):
            steps += subprocess.run(command + " -- -n", shell=True, cwd=SOURCE, check=True,
                                    capture_output=True, text=True, timeout=120).stdout
    return steps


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

    # GoogleTest is installed here, as on the machine of a newcomer who has built other projects.
    def test_make_run_builds_the_programs_alone_before_and_after_make_test(self):
        build = tempfile.mkdtemp(prefix="kxtune-run-")
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        programs = ["Linking CXX executable kxtune",
                    "Linking CXX executable tools/kxtunectl/kxtunectl"]
        for target, builds_tests in (("run", False), ("test", True), ("run", False)):
            with self.subTest(target=target):
                steps = configure_as(target, build)
                for program in programs:
                    self.assertIn(program, steps)
                self.assertEqual("tests/" in steps, builds_tests)
                self.assertEqual("bench/" in steps, builds_tests)


if __name__ == "__main__":
    unittest.main()
