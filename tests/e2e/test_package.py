"""The deken package and the installed library folder hold everything a user
needs: every external, every help patch, the meta file and the README."""

import glob
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

from zeltapd import LIBRARY, objects

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EXPECTED_OBJECTS = sorted(o.pd for o in objects())


def shipped(names):
    """What a library folder should hold."""
    built = EXPECTED_OBJECTS
    helps = [os.path.basename(p) for p in glob.glob(os.path.join(ROOT, "help", "*-help.pd"))]
    return built, helps


class Package(unittest.TestCase):
    def test_deken_package_holds_the_library(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(ROOT, "packaging", "deken.py"), LIBRARY,
                            out], check=True, stdout=subprocess.PIPE)
            packages = glob.glob(os.path.join(out, "*.dek"))
            self.assertEqual(len(packages), 1)
            name = os.path.basename(packages[0])
            self.assertRegex(name, r"^zelta\[v\d+\.\d+\.\d+\]\(Linux-[a-z0-9_]+-32\)\.dek$")
            self.assertTrue(os.path.exists(packages[0] + ".sha256"))
            members = zipfile.ZipFile(packages[0]).namelist()
        built, helps = shipped(members)
        for entry in ["zelta-meta.pd", "README.txt"] + [o + ".pd_linux" for o in built] + helps:
            self.assertIn("zelta/" + entry, members)

    def test_install_copies_the_folder_to_any_prefix(self):
        build = os.environ.get("ZELTA_BUILD", os.path.join(ROOT, "build"))
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                           stdout=subprocess.PIPE)
            installed = os.listdir(os.path.join(prefix, "zelta"))
        built, helps = shipped(installed)
        for entry in ["zelta-meta.pd", "README.txt"] + [o + ".pd_linux" for o in built] + helps:
            self.assertIn(entry, installed)


if __name__ == "__main__":
    unittest.main()
