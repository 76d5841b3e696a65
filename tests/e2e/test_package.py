"""The deken package and the installed library folder hold everything a user
needs: every external, every help patch, the meta file, the README and the
licence, under the version of VERSION. The package is small and the same
bytes wherever it is made: its externals carry no debug information and name
no folder of the machine that built them, its entries are sorted with fixed
times and modes."""

import glob
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

from zeltapd import LIBRARY, PRELOAD, listing, objects, run_pd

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


# Harp~ by the library folder's name, found with no declare through the
# folder holding it (run with -nostdpath, so that no zelta installed in
# Pd's own folders answers instead).
HARP_BY_FOLDER = ("#N canvas 0 0 300 200 12;\n#X obj 10 10 loadbang;\n"
                  "#X obj 10 40 zelta/Harp~;\n#X obj 10 70 print harp;\n"
                  "#X msg 100 10 \\; pd quit;\n#X connect 0 0 1 0;\n"
                  "#X connect 1 0 2 0;\n#X connect 0 0 3 0;\n")


class Package(unittest.TestCase):
    def test_deken_package_holds_the_library(self):
        """Everything is in it, and its stripped externals load in Pd."""
        with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as unpacked:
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
            archive.extractall(unpacked)
            console = run_pd(HARP_BY_FOLDER, args=["-nostdpath", "-path", unpacked])
        self.assertIn("harp: hslider /Harp/Hand", console)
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
            console = run_pd(HARP_BY_FOLDER, args=["-nostdpath", "-path", prefix])
        self.assertIn("harp: hslider /Harp/Hand", console)
        built, helps = shipped(installed)
        for entry in PAPERS + [o + ".pd_linux" for o in built] + helps:
            self.assertIn(entry, installed)


DEKEN = os.path.join(ROOT, "packaging", "deken.py")
BUILD = os.environ.get("ZELTA_BUILD", os.path.join(ROOT, "build"))
# The library folders of ./build.sh cross.
CROSS_LIBRARIES = [os.path.join(ROOT, cross, "zelta")
                   for cross in ("build-arm64", "build-armv7", "build-windows")]
EXTERNAL = re.compile(r"~\.(pd_linux|l_[a-z0-9]+|m_[a-z0-9]+|linux-[a-z0-9]+-64\.so)$")


def dek(library, out, epoch=None):
    """The package deken.py writes of the library folder into out."""
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = str(epoch)
    subprocess.run([sys.executable, DEKEN, library, out], check=True, env=env,
                   stdout=subprocess.PIPE)
    (path,) = glob.glob(os.path.join(out, "*.dek"))
    return path


def section_names(data):
    """The section names of an ELF or PE binary (binutils' objdump reads both)."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        listing = subprocess.run(["objdump", "-h", f.name], check=True, stdout=subprocess.PIPE,
                                 universal_newlines=True).stdout
    return re.findall(r"^\s*\d+ (\S+)", listing, re.M)


class Reproducible(unittest.TestCase):
    def test_one_folder_gives_the_same_bytes_with_sorted_fixed_entries(self):
        with tempfile.TemporaryDirectory() as one, tempfile.TemporaryDirectory() as two:
            first = dek(LIBRARY, one)
            time.sleep(2)  # a zip time has two seconds' resolution
            with open(first, "rb") as a, open(dek(LIBRARY, two), "rb") as b:
                self.assertEqual(a.read(), b.read())
            entries = zipfile.ZipFile(first).infolist()
            dated = zipfile.ZipFile(dek(LIBRARY, two, epoch=1700000000)).infolist()
        names = [e.filename for e in entries]
        self.assertEqual(names, sorted(names))
        for entry in entries:
            with self.subTest(entry.filename):
                self.assertEqual(entry.date_time, (1980, 1, 1, 0, 0, 0))
                self.assertEqual(entry.compress_type, zipfile.ZIP_DEFLATED)
                mode = 0o100755 if EXTERNAL.search(entry.filename) else 0o100644
                self.assertEqual(entry.external_attr >> 16, mode)
        self.assertEqual({e.date_time for e in dated}, {time.gmtime(1700000000)[:6]})

    def check_shipped_externals(self, library, folders=True):
        """The build keeps its debug information, the package has none;
        neither names the source or build folder."""
        names = [os.path.realpath(ROOT).encode(), os.path.realpath(BUILD).encode()]
        with tempfile.TemporaryDirectory() as out:
            archive = zipfile.ZipFile(dek(library, out))
            externals = [n for n in archive.namelist() if EXTERNAL.search(n)]
            self.assertEqual(len(externals), len(EXPECTED_OBJECTS))
            for name in externals:
                data = archive.read(name)
                with open(os.path.join(library, os.path.basename(name)), "rb") as f:
                    unstripped = f.read()
                self.assertLess(len(data), len(unstripped), name)
                self.assertEqual([s for s in section_names(data) if s.startswith(".debug")], [],
                                 name)
                for folder in names if folders else ():
                    self.assertFalse(folder in data, "%s names %s" % (name, folder.decode()))
                    self.assertFalse(folder in unstripped, "%s in %s names %s" % (
                        os.path.basename(name), library, folder.decode()))

    def test_shipped_externals_carry_no_debug_information(self):
        self.check_shipped_externals(LIBRARY, folders=False)

    @unittest.skipIf(PRELOAD, "a sanitizer's source locations keep the source folder (GCC maps no "
                     "prefix there); only the plain build is shipped")
    def test_externals_name_no_build_folder(self):
        self.check_shipped_externals(LIBRARY)

    def test_so_do_those_of_the_other_platforms(self):
        built = [library for library in CROSS_LIBRARIES if os.path.isdir(library)]
        if not built:
            self.skipTest("no cross builds in %s (./build.sh cross)" % ", ".join(CROSS_LIBRARIES))
        for library in built:
            with self.subTest(library):
                self.check_shipped_externals(library)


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
