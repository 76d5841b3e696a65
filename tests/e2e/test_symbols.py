"""Every shipped Linux binary loads on old distributions: Debian 11 and
Raspberry Pi OS bullseye (glibc 2.31), Ubuntu 20.04 (glibc 2.31), down to
glibc 2.17. The dynamic loader refuses a binary that asks for a symbol
version its glibc lacks ("version `GLIBC_2.34' not found") or for a
libstdc++ older than the compiler's, so each binary must ask for no glibc
version newer than 2.17 and for no libstdc++ at all (the modules carry
their own, linked statically).

Checked: the module folders of every Linux build that exists here
(build/zelta, build/zelta64, build/zelta-multi, build-arm64/zelta,
build-armv7/zelta) and the Linux binaries in the deken packages of out/
(./build.sh package). readelf reads the ELF of every architecture.
"""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from zeltapd.pd import PRELOAD, ROOT

NEWEST_GLIBC = (2, 17)
FOLDERS = ["build/zelta", "build/zelta64", "build/zelta-multi", "build-arm64/zelta",
           "build-armv7/zelta"]
# Pd's file name extensions of Linux externals: .pd_linux, .l_arm64, .l_arm,
# and Pd64's .linux-<cpu>-64.so.
LINUX_BINARY = re.compile(r"(\.pd_linux|\.l_arm64|\.l_arm|\.linux-[a-z0-9_]+-64\.so)$")


def readelf(flags, path):
    return subprocess.run(["readelf", "-W"] + flags + [path], check=True,
                          stdout=subprocess.PIPE).stdout.decode()


def faults(path):
    """What in one binary keeps it from loading on glibc 2.17 without
    libstdc++: one line per fault, none for a good binary."""
    found = []
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf(["-d"], path))
    found += ["needs %s" % n for n in needed if n.startswith("libstdc++")]
    # The versions the loader checks (.gnu.version_r), each with the
    # symbols that ask for it.
    versions = set(re.findall(r"Name: ((?:GLIBC|GLIBCXX|CXXABI)_[0-9.]+)",
                              readelf(["-V"], path)))
    symbols = readelf(["--dyn-syms"], path)
    for version in sorted(versions):
        name, number = version.split("_", 1)
        if name == "GLIBC" and tuple(map(int, number.split("."))) <= NEWEST_GLIBC:
            continue
        asking = sorted(set(re.findall(r"(\S+?)@+%s(?=\s)" % re.escape(version), symbols)))
        found.append("asks for %s (%s)" % (version, " ".join(asking)))
    return found


def binaries(folder):
    return sorted(p for p in glob.glob(os.path.join(folder, "*")) if LINUX_BINARY.search(p))


@unittest.skipUnless(shutil.which("readelf"), "no readelf (package binutils)")
@unittest.skipIf(PRELOAD, "the sanitizer build is not shipped: the plain build's binaries are "
                          "checked in its own run")
class Symbols(unittest.TestCase):
    def assertLoadsOnOldGlibc(self, paths):
        self.assertTrue(paths, "no binaries")
        problems = ["%s: %s" % (os.path.relpath(p, ROOT), f) for p in paths for f in faults(p)]
        self.assertFalse(problems, "\n".join(problems))

    def test_the_check_finds_what_a_plain_cxx_build_asks_for(self):
        # A module like zelta's before: dlsym (glibc 2.34) and the shared
        # libstdc++. Shows that the check reads what the loader reads.
        compiler = shutil.which("g++")
        if not compiler:
            self.skipTest("no g++ to build a counterexample")
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "plain.cpp")
            with open(source, "w") as f:
                f.write("#include <dlfcn.h>\n#include <string>\n"
                        "extern \"C\" void* look(const char* name) {\n"
                        "  static std::string last; last = name;\n"
                        "  return dlsym(RTLD_DEFAULT, last.c_str()); }\n")
            binary = os.path.join(folder, "plain.pd_linux")
            subprocess.run([compiler, "-shared", "-fPIC", "-O1", source, "-o", binary],
                           check=True)
            found = "\n".join(faults(binary))
        self.assertIn("needs libstdc++.so.6", found)
        self.assertRegex(found, r"asks for GLIBC_2\.34 \(.*dlsym")
        self.assertRegex(found, r"asks for GLIBCXX_3\.4")

    def test_every_linux_build_folder(self):
        for folder in FOLDERS:
            with self.subTest(folder=folder):
                path = os.path.join(ROOT, folder)
                if not os.path.isdir(path):
                    self.skipTest("no %s (./build.sh builds build/, ./build.sh cross the ARM "
                                  "folders)" % folder)
                self.assertLoadsOnOldGlibc(binaries(path))

    def test_every_linux_package_in_out(self):
        packages = sorted(glob.glob(os.path.join(ROOT, "out", "*.dek")))
        if not packages:
            self.skipTest("no packages in out/ (./build.sh package)")
        for package in packages:
            with self.subTest(package=os.path.basename(package)), \
                    tempfile.TemporaryDirectory() as folder:
                with zipfile.ZipFile(package) as archive:
                    members = [m for m in archive.namelist() if LINUX_BINARY.search(m)]
                    if not members:
                        continue  # another system's package (Windows)
                    archive.extractall(folder, members)
                self.assertLoadsOnOldGlibc([os.path.join(folder, m) for m in members])


if __name__ == "__main__":
    unittest.main()
