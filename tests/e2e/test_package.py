"""The deken package and the installed library folder hold everything a user
needs: every external, every help patch, the meta file, the README and the
licence, under the version of VERSION."""

import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

from zeltapd import LIBRARY, listing, objects, run_pd

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EXPECTED_OBJECTS = sorted(o.pd for o in objects())
PAPERS = ["zelta-meta.pd", "README.txt", "LICENSE.txt"]
with open(os.path.join(ROOT, "VERSION")) as f:
    VERSION = f.read().strip()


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
            self.assertTrue(name.startswith("zelta[v%s]" % VERSION), name)
            self.assertTrue(os.path.exists(packages[0] + ".sha256"))
            archive = zipfile.ZipFile(packages[0])
            members = archive.namelist()
            meta = archive.read("zelta/zelta-meta.pd").decode()
            licence = archive.read("zelta/LICENSE.txt").decode()
        built, helps = shipped(members)
        for entry in PAPERS + [o + ".pd_linux" for o in built] + helps:
            self.assertIn("zelta/" + entry, members)
        self.assertIn("LICENSE BSD-3-Clause;", meta)
        self.assertIn("VERSION %s;" % VERSION, meta)
        self.assertIn("BSD 3-Clause License", licence)
        self.assertIn("Copyright (c) 2026, the zelta authors", licence)

    def test_install_copies_the_folder_to_any_prefix(self):
        build = os.environ.get("ZELTA_BUILD", os.path.join(ROOT, "build"))
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                           stdout=subprocess.PIPE)
            installed = os.listdir(os.path.join(prefix, "zelta"))
            # The folder's name in front of an object's finds it, with no
            # declare and the folder itself not on Pd's path.
            console = run_pd("#N canvas 0 0 300 200 12;\n#X obj 10 10 loadbang;\n"
                             "#X obj 10 40 zelta/Harp~;\n#X obj 10 70 print harp;\n"
                             "#X msg 100 10 \\; pd quit;\n#X connect 0 0 1 0;\n"
                             "#X connect 1 0 2 0;\n#X connect 0 0 3 0;\n",
                             args=["-path", prefix])
        self.assertIn("harp: hslider /Harp/Hand", console)
        built, helps = shipped(installed)
        for entry in PAPERS + [o + ".pd_linux" for o in built] + helps:
            self.assertIn(entry, installed)


class Papers(unittest.TestCase):
    def test_the_readme_has_a_line_per_object_with_its_controls(self):
        """One table row per object: its name, audio in / out, and each
        control of its bang listing with range and default."""
        with open(os.path.join(ROOT, "README.md")) as f:
            rows = {line.split("|")[1].strip(): line for line in f
                    if line.startswith("| `")}
        for o in objects():
            with self.subTest(o.pd):
                row = rows.get("`%s`" % o.pd)
                self.assertTrue(row, "README has no line for %s" % o.pd)
                self.assertIn("| %d / %d |" % (o.inputs, o.outputs), row)
                for line in listing(o.pd):
                    _, path, _, init, low, high, _ = line.split()
                    control = path.rsplit("/", 1)[-1]
                    self.assertRegex(row, r"%s %s…%s[^,(]*\(%s\)" % tuple(
                        re.escape(v) for v in (control, low, high, init)))

    def test_the_version_is_kept_in_one_place(self):
        """The build, the meta file and the help footers carry VERSION's."""
        with open(os.path.join(LIBRARY, "zelta-meta.pd")) as f:
            self.assertIn("VERSION %s;" % VERSION, f.read())
        for help in glob.glob(os.path.join(ROOT, "help", "*-help.pd")):
            with open(help) as f:
                self.assertIn("zelta %s," % VERSION, f.read(), help)
        with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
            self.assertNotRegex(f.read(), r"project\(zelta VERSION \d", "the build reads VERSION")
        with open(os.path.join(ROOT, "CHANGELOG.md")) as f:
            self.assertIn("## %s" % VERSION, f.read())


if __name__ == "__main__":
    unittest.main()
