"""The deken package zelta-multi: the modules for a multi-instance Pd, under
their own package name and folder, each one built for per-instance symbols
(it takes Pd's current instance, pd_this, where a module for the pd program
takes the global s_signal)."""

import glob
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.environ.get("ZELTA_BUILD", os.path.join(ROOT, "build"))
NM = os.environ.get("ZELTA_NM", "nm")
with open(os.path.join(ROOT, "objects.json")) as f:
    OBJECTS = [entry["name"] + "~" for entry in json.load(f)["objects"]]


def undefined(module):
    listing = subprocess.run([NM, "-D", "--undefined-only", module], check=True,
                             stdout=subprocess.PIPE).stdout.decode()
    return {line.split()[-1].split("@")[0] for line in listing.splitlines() if line.strip()}


class MultiInstancePackage(unittest.TestCase):
    def test_package_holds_the_multi_instance_modules(self):
        library = os.path.join(BUILD, "zelta-multi")
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(ROOT, "packaging", "deken.py"), library,
                            out], check=True, stdout=subprocess.PIPE)
            packages = glob.glob(os.path.join(out, "*.dek"))
            self.assertEqual(len(packages), 1)
            self.assertRegex(os.path.basename(packages[0]),
                             r"^zelta-multi\[v\d+\.\d+\.\d+\]\(Linux-[a-z0-9_]+-32\)\.dek$")
            members = zipfile.ZipFile(packages[0]).namelist()
            with open(packages[0] + ".txt") as f:
                listed = f.read()
        modules = sorted(m for m in members if m.endswith(".pd_linux"))
        self.assertEqual(modules, sorted("zelta-multi/%s.pd_linux" % name for name in OBJECTS))
        self.assertTrue(all(m.startswith("zelta-multi/") for m in members), members)
        self.assertIn("zelta-multi/zelta-meta.pd", members)
        self.assertIn("multi-instance", listed)

        for module in modules:
            name = os.path.basename(module)
            with self.subTest(module=name):
                multi = undefined(os.path.join(library, name))
                single = undefined(os.path.join(BUILD, "zelta", name))
                self.assertIn("pd_this", multi)
                self.assertNotIn("s_signal", multi)
                self.assertIn("s_signal", single)
                self.assertNotIn("pd_this", single)


if __name__ == "__main__":
    unittest.main()
