"""The .deb: right dependencies, the desktop files in place, clean in Debian's own checks,
hardened, and an installed program that starts."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from xsession import XServer  # noqa: E402

BUILD_DIR = os.environ["KXTUNE_BUILD_DIR"]


def sanitizer_build():
    """The sanitizers' build leaves the hardening flags out: they check the same calls."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as cache:
        return "KXTUNE_SANITIZE:BOOL=ON" in cache.read()


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kxtune-package-")
        subprocess.run(["cpack", "-B", cls.folder], cwd=BUILD_DIR, check=True,
                       stdout=subprocess.DEVNULL)
        cls.deb = glob.glob(os.path.join(cls.folder, "kxtune_*.deb"))[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "--field", self.deb, name], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_depends_on_the_libraries_the_program_links(self):
        depends = self.field("Depends")
        for library in ("libqt6widgets6", "libqt6gui6", "libqt6dbus6", "libxcb1",
                        "libc6"):
            self.assertIn(library, depends)
        self.assertEqual(self.field("Package"), "kxtune")

    def test_offers_what_a_listener_needs_beside_it(self):
        for name, packages in (
                ("Recommends", ("libcap2-bin", "qt6-wayland", "qt6-gtk-platformtheme")),
                ("Suggests", ("soapysdr-module-rtlsdr", "soapysdr-module-all"))):
            for package in packages:
                self.assertIn(package, self.field(name))

    def test_describes_every_receiver_the_menu_the_bus_and_kxtunectl(self):
        description = self.field("Description")
        for words in ("Norvik/KX FM Radio Card", "V4L2", "SoapySDR", "virtual card",
                      "virtual SDR", "right click", "MPRIS", "org.kxtune.Tuner1", "kxtunectl(1)"):
            self.assertIn(words, description.replace("\n ", " "))

    def test_lintian_finds_no_error_or_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ")

    @unittest.skipIf(sanitizer_build(), "the sanitizers' build is not hardened")
    def test_both_programs_are_hardened(self):
        root = tempfile.mkdtemp(prefix="kxtune-package-root-")
        self.addCleanup(shutil.rmtree, root, True)
        subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True)
        for program in ("kxtune", "kxtunectl"):
            with self.subTest(program=program):
                # Control-flow protection needs every linked object built for it, Qt's included.
                result = subprocess.run(["hardening-check", "--nocfprotection",
                                         os.path.join(root, "usr", "bin", program)],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                for line in ("Position Independent Executable: yes",
                             "Stack protected: yes", "Fortify Source functions: yes",
                             "Read-only relocations: yes", "Immediate binding: yes"):
                    self.assertIn(line, result.stdout)

    def test_holds_the_program_and_its_desktop_files(self):
        listing = subprocess.run(["dpkg-deb", "--contents", self.deb], check=True,
                                 capture_output=True, text=True).stdout
        for path in ("./usr/bin/kxtune", "./usr/share/applications/kxtune.desktop",
                     "./usr/share/icons/hicolor/32x32/apps/kxtune.png",
                     "./usr/share/icons/hicolor/48x48/apps/kxtune.png",
                     "./usr/share/icons/hicolor/256x256/apps/kxtune.png",
                     "./usr/share/icons/hicolor/scalable/apps/kxtune.svg",
                     "./usr/share/man/man1/kxtune.1.gz", "./usr/bin/kxtunectl",
                     "./usr/share/man/man1/kxtunectl.1.gz",
                     "./usr/share/doc/kxtune/copyright", "./usr/share/doc/kxtune/changelog.gz",
                     "./usr/share/bash-completion/completions/kxtunectl",
                     "./usr/share/metainfo/org.kxtune.kxtune.metainfo.xml"):
            self.assertIn(path, listing)

    def test_its_desktop_file_and_metainfo_pass_their_validators(self):
        root = tempfile.mkdtemp(prefix="kxtune-package-root-")
        self.addCleanup(shutil.rmtree, root, True)
        subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True)
        share = os.path.join(root, "usr", "share")
        for command in (
                ["desktop-file-validate", os.path.join(share, "applications", "kxtune.desktop")],
                ["appstreamcli", "validate", "--no-net", "--pedantic",
                 os.path.join(share, "metainfo", "org.kxtune.kxtune.metainfo.xml")]):
            result = subprocess.run(command, capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertNotIn("warning", (result.stdout + result.stderr).lower())

    # Installing changes the system, so it runs only when asked for (CI does), and never over a
    # kxtune that is installed already.
    @unittest.skipUnless(os.environ.get("KXTUNE_TEST_INSTALL") == "1" and os.geteuid() == 0,
                         "set KXTUNE_TEST_INSTALL=1 and run as root to install the package")
    def test_installs_with_apt_and_starts(self):
        installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "kxtune"],
                                   capture_output=True, text=True).stdout
        if "installed" in installed.split():
            self.skipTest("kxtune is installed on this machine already")
        subprocess.run(["apt-get", "install", "-y", "-qq", self.deb], check=True,
                       stdout=subprocess.DEVNULL, env={**os.environ,
                                                       "DEBIAN_FRONTEND": "noninteractive"})
        self.addCleanup(subprocess.run, ["apt-get", "remove", "-y", "-qq", "kxtune"],
                        stdout=subprocess.DEVNULL)
        config = tempfile.mkdtemp(prefix="kxtune-package-config-")
        self.addCleanup(shutil.rmtree, config, True)
        with XServer() as x:
            env = {"PATH": "/usr/bin:/bin", "DISPLAY": x.name, "KXTUNE_CARD": "virtual",
                   "XDG_CONFIG_HOME": config, "HOME": config}
            process = subprocess.Popen(["/usr/bin/kxtune"], env=env, stdout=subprocess.PIPE)
            window = x.find_window()
            self.assertIsNotNone(window, "the installed program showed no window")
            x.request_close(window)
            self.assertEqual(process.wait(timeout=30), 0)
            # Beside it, the command that controls it.
            self.assertEqual(subprocess.run(["/usr/bin/kxtunectl", "--help"], env=env,
                                            capture_output=True).returncode, 0)
        self.assertTrue(os.path.exists(os.path.join(config, "kxtune", "profile.sqlite")))


if __name__ == "__main__":
    unittest.main()
