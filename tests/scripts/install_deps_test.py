"""scripts/install-deps: what it says it installs, apt's progress shown, and root without sudo."""

import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "scripts",
                                      "install-deps"))
# The real tools the script needs; apt-get, sudo and id are stand-ins, so nothing is installed.
REAL_TOOLS = ("bash", "env", "dpkg-query", "sed", "tr", "grep", "cat", "ls", "dirname")
MISSING = "kxtune-no-such-package"


class InstallDeps(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kxtune-install-deps-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        scripts = os.path.join(self.root, "scripts")
        os.makedirs(os.path.join(scripts, "deps"))
        shutil.copy(SCRIPT, scripts)
        # Two groups that share a missing package, as build and test share a few.
        self.write("scripts/deps/first/tools.list", f"# comment\nbash {MISSING}\n")
        self.write("scripts/deps/second/more.list", f"{MISSING}  # again\nsed\n")
        self.write("scripts/deps/present/tools.list", "bash sed\n")
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        for tool in REAL_TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        self.calls = os.path.join(self.root, "calls")
        self.stand_in("apt-get", f'echo "apt-get $*" >> {self.calls}\n'
                                 'for last; do :; done; echo "Setting up $last"')
        self.stand_in("id", 'echo "$FAKE_UID"')

    def write(self, path, text):
        os.makedirs(os.path.dirname(os.path.join(self.root, path)), exist_ok=True)
        with open(os.path.join(self.root, path), "w") as f:
            f.write(text)

    def stand_in(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\n{body}\n")
        os.chmod(path, 0o755)

    def run_script(self, uid, *groups):
        result = subprocess.run([os.path.join(self.root, "scripts", "install-deps"), *groups],
                                env={"PATH": self.bin, "FAKE_UID": str(uid)},
                                capture_output=True, text=True, timeout=60)
        calls = open(self.calls).read().splitlines() if os.path.exists(self.calls) else []
        return result, calls

    def test_names_what_it_installs_and_shows_apts_progress(self):
        install = f"apt-get install -y {MISSING}"
        for uid, sudo, expected_calls in (
                (0, False, ["apt-get update", install]),
                (0, True, ["apt-get update", install]),
                (1000, True, ["sudo apt-get update", f"sudo {install}"])):
            with self.subTest(uid=uid, sudo=sudo):
                if os.path.exists(self.calls):
                    os.remove(self.calls)
                if sudo:
                    self.stand_in("sudo", f'printf "sudo " >> {self.calls}; exec "$@"')
                result, calls = self.run_script(uid, "first", "second")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(calls, expected_calls)
                self.assertIn(f"for first: {MISSING}", result.stdout)
                self.assertNotIn("for second", result.stdout)
                self.assertIn(f"Setting up {MISSING}", result.stdout)

    def test_without_sudo_a_user_is_told_to_install_as_root(self):
        result, calls = self.run_script(1000, "first")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(calls, [])
        self.assertIn("su -", result.stderr)
        self.assertIn(f"apt-get install {MISSING}", result.stderr)

    def test_silent_when_everything_is_installed(self):
        result, calls = self.run_script(1000, "present")
        self.assertEqual((result.returncode, result.stdout, result.stderr, calls), (0, "", "", []))

    def test_an_unknown_group_is_named(self):
        result, calls = self.run_script(0, "nonsense")
        self.assertEqual(result.returncode, 2)
        self.assertIn("no group 'nonsense'", result.stderr)
        self.assertEqual(calls, [])


if __name__ == "__main__":
    unittest.main()
