"""The macOS externals (build-macos/zelta/Name~.d_fat, ./build.sh cross),
checked on this Linux machine, where no Mac runs.

The files: each is a universal Mach-O bundle of an x86_64 and an arm64
slice that exports its set-up routine alone, imports Pd's API by flat
lookup (only names Pd defines and the Linux build imports) and everything
else from libSystem or libc++, asks for macOS 11.0 (arm64) or 10.13
(x86_64), and whose arm64 slice carries a code signature every page hash
of which matches (read by tests/macos/macho.py).

The code: tests/macos/machoload.c, a Pd library for tests, maps the slice
of the processor into a Pd for Linux, binds its imports by name and calls
the set-up routines; the patch of tests/e2e/test_platforms.py then renders
every object, and the samples must be the bits of the Linux build of the
same processor in the same Pd: the x86_64 slice in Debian's Pd here, the
arm64 slice in Debian's arm64 Pd under qemu-aarch64-static against the
Linux arm64 build (build-arm64). Each part skips, saying why, when what it
needs is missing.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

from zeltapd import Patch, objects, read_wav, write_wav
from zeltapd.pd import LIBRARY, PD, PD_FLAGS, PRELOAD, ROOT

import test_platforms
from test_platforms import (NATIVE_056, Difference, DebianPd, Native, Platform, as_recorded,
                            stimulus)

sys.path.insert(0, os.path.join(ROOT, "tests", "macos"))
import macho  # noqa: E402

MACOS = os.path.join(ROOT, "build-macos", "zelta")
LOADER = os.path.join(ROOT, "tests", "macos")
NAMES = sorted(o.pd for o in objects())
MINIMUM = {"arm64": "11.0", "x86_64": "10.13"}
LIBRARIES = {"/usr/lib/libSystem.B.dylib", "/usr/lib/libc++.1.dylib"}
WEAK_PD = {"_signal_setmultiout"}  # Pd 0.54 and later: null in older Pd
NO_SANITIZERS = unittest.skipIf(
    PRELOAD, "the macOS build carries no sanitizers: its test runs in the plain build")


def missing_build():
    if not os.path.isfile(os.path.join(MACOS, "Harp~.d_fat")):
        return "no macOS externals in %s (./build.sh cross: zig from npm, lld-14)" % MACOS
    return None


def dynamic_symbols(path, which):
    """The dynamic symbols of an ELF file, with the Mach-O underscore."""
    done = subprocess.run(["nm", "-D", which, path], stdout=subprocess.PIPE, check=True)
    return {"_" + line.split()[-1].split("@")[0] for line in done.stdout.decode().splitlines()}


@NO_SANITIZERS
class Files(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        reason = missing_build()
        if reason:
            raise unittest.SkipTest(reason)
        cls.slices = {}
        for name in NAMES:
            with open(os.path.join(MACOS, name + ".d_fat"), "rb") as f:
                cls.slices[name] = {cpu: macho.Slice(data)
                                    for cpu, data in macho.slices(f.read()).items()}

    def test_each_is_a_bundle_of_both_processors_for_their_oldest_macos(self):
        self.assertEqual(sorted(os.path.basename(p)[:-6]
                                for p in glob.glob(os.path.join(MACOS, "*.d_fat"))), NAMES)
        for name, slices in self.slices.items():
            self.assertEqual(sorted(slices), ["arm64", "x86_64"], name)
            for cpu, s in slices.items():
                self.assertEqual(s.filetype, macho.MH_BUNDLE, (name, cpu))
                self.assertEqual(s.minimum, MINIMUM[cpu], (name, cpu))
                self.assertEqual(sorted(s.dylibs), sorted(LIBRARIES), (name, cpu))

    def test_each_exports_its_set_up_routine_alone(self):
        for name, slices in self.slices.items():
            for cpu, s in slices.items():
                self.assertEqual(s.exports(), ["_%s_tilde_setup" % name[:-1]], (name, cpu))

    def test_pd_is_looked_up_by_name_and_the_rest_comes_from_the_system(self):
        """Flat lookups name only what Pd defines and what the Linux build
        of the same object imports; every other import is bound to
        libSystem or libc++, so none can be found in the wrong place."""
        if not os.path.isfile(os.path.join(LIBRARY, "Harp~.pd_linux")):
            self.skipTest("no Linux build in %s" % LIBRARY)
        pd = dynamic_symbols(os.path.realpath(shutil.which(PD) or PD), "--defined-only")
        for name, slices in self.slices.items():
            linux = dynamic_symbols(os.path.join(LIBRARY, name + ".pd_linux"), "--undefined-only")
            for cpu, s in slices.items():
                imports = s.imports()
                flat = {n for where, n, weak in imports if where == macho.FLAT_NAMESPACE and not weak}
                weak = {n for where, n, w in imports if where == macho.FLAT_NAMESPACE and w}
                self.assertEqual(flat - (pd & linux), set(), (name, cpu))
                self.assertLessEqual(weak, WEAK_PD, (name, cpu))
                elsewhere = {where for where, _, _ in imports if where != macho.FLAT_NAMESPACE}
                self.assertLessEqual(elsewhere, LIBRARIES, (name, cpu))
                # A name left undefined but bound by no import points
                # nowhere (the compiler's own CPU check reads __cpu_model so).
                self.assertEqual(s.undefined() - {n for _, n, _ in imports}, set(), (name, cpu))

    def test_the_arm64_slices_are_signed_and_every_page_hash_holds(self):
        for name, slices in self.slices.items():
            self.assertEqual(slices["arm64"].signature_problems(), [], name)
        # The check sees a changed byte: one in the code of the first file.
        s = self.slices[NAMES[0]]["arm64"]
        changed = bytearray(s.data)
        changed[0x800] ^= 1
        self.assertEqual(macho.Slice(bytes(changed)).signature_problems(), ["page 0's hash differs"])

    def test_the_deken_package_holds_both_platforms(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(ROOT, "packaging", "deken.py"), MACOS,
                            out], check=True, stdout=subprocess.DEVNULL)
            packages = [p for p in os.listdir(out) if p.endswith(".dek")]
            self.assertEqual(len(packages), 1, packages)
            self.assertRegex(packages[0], r"^zelta\[v[^]]+\]\(Darwin-amd64-32\)\(Darwin-arm64-32\)\.dek$")
            with zipfile.ZipFile(os.path.join(out, packages[0])) as archive:
                entries = set(archive.namelist())
        for name in NAMES:
            self.assertIn("zelta/%s.d_fat" % name, entries)
            self.assertIn("zelta/%s-help.pd" % name, entries)
        for paper in ("zelta/zelta-meta.pd", "zelta/README.txt", "zelta/LICENSE.txt"):
            self.assertIn(paper, entries)


def two_channels(platform, folder):
    """The two channels of Basstilt~ fed a two-channel signal, as recorded."""
    length = test_platforms.LENGTH
    for c in range(2):
        write_wav(os.path.join(folder, "in%d.wav" % c), [stimulus(c)], test_platforms.RATE)
    p = Patch()
    snake_in, box, snake_out = p.obj("snake~ in 2"), p.obj("Basstilt~"), p.obj("snake~ out 2")
    p.connect(snake_in, 0, box, 1)
    p.connect(box, 1, snake_out, 0)
    start = p.obj("r zstart")
    for c in range(2):
        p.obj("table in%d %d" % (c, length))
        p.obj("table out%d %d" % (c, length))
        player, recorder = p.obj("tabplay~ in%d" % c), p.obj("tabwrite~ out%d" % c)
        p.connect(start, 0, player, 0)
        p.connect(player, 0, snake_in, c)
        p.connect(snake_out, c, recorder, 0)
        p.connect(start, 0, recorder, 0)
    order = p.obj("t b b b")
    p.connect(p.obj("loadbang"), 0, order, 0)
    filer = p.obj("soundfiler")
    p.connect(p.obj("r zsoundfiler"), 0, filer, 0)
    p.connect(order, 2, p.msg("; zsoundfiler read in0.wav in0; zsoundfiler read in1.wav in1"), 0)
    p.connect(order, 1, p.msg("; pd dsp 1"), 0)
    p.connect(order, 0, p.msg("; zstart bang"), 0)
    end = p.obj("delay %d 1 samp" % (length + 256))
    p.connect(order, 0, end, 0)
    p.connect(end, 0, p.msg("; zsoundfiler write -bytes 4 out.wav out0 out1; pd quit"), 0)
    path = os.path.join(folder, "channels.pd")
    with open(path, "w") as f:
        f.write(p.text())
    out = os.path.join(folder, "out.wav")
    if os.path.exists(out):
        os.remove(out)
    done = subprocess.run(platform.command(path), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          cwd=folder, timeout=test_platforms.TIMEOUT, env=platform.environment())
    console = done.stdout.decode("utf-8", "replace")
    if done.returncode != 0 or not os.path.exists(out) or "couldn't create" in console:
        raise AssertionError("%s: no samples:\n%s" % (platform.name, console[-4000:]))
    return read_wav(out)


class Loaded(Platform):
    """The macOS slice of one processor in a Pd for Linux on that processor,
    put there by machoload (tests/macos/machoload.c)."""

    def __init__(self, name, reference, pd_command, compiler, sources):
        super().__init__(name, MACOS, ".d_fat", as_recorded, reference.name)
        self.reference = reference
        self.pd_command = pd_command
        self.compiler = compiler
        self.sources = sources
        self.folder = None

    def missing(self):
        for program in (self.compiler, self.pd_command[0]):
            if not shutil.which(program):
                return "no %s" % program
        return missing_build() or self.reference.missing()

    def build_loader(self, folder):
        self.folder = folder
        subprocess.run([self.compiler, "-O1", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC",
                        "-I/usr/include/pd", "-o", os.path.join(folder, "machoload.pd_linux")] +
                       [os.path.join(LOADER, s) for s in self.sources] + ["-ldl"], check=True)

    def command(self, patch):
        return self.pd_command + PD_FLAGS + ["-lib", os.path.join(self.folder, "machoload"),
                                             "-open", patch]

    def environment(self):
        variables = dict(os.environ)
        variables["ZELTA_MACHO_LIBRARY"] = MACOS
        return variables


ARM64 = DebianPd("Linux arm64", "arm64", os.path.join(ROOT, "build-arm64", "zelta"), ".l_arm64",
                 "qemu-aarch64-static", as_recorded)
LOADED = [
    Loaded("macOS x86_64 slice", Native(), [PD], "cc", ["machoload.c"]),
    Loaded("macOS arm64 slice", ARM64,
           ["qemu-aarch64-static", "-L", ARM64.folder,
            os.path.join(ARM64.folder, "usr", "lib", "puredata", "bin", "pd")],
           "aarch64-linux-gnu-gcc", ["machoload.c", "machoload_arm64.S"]),
]


@NO_SANITIZERS
class Renders(unittest.TestCase):
    """Each slice renders every object's samples bit for bit as the Linux
    build of its processor does, under the same score of control moves."""

    def check(self, loaded):
        reason = loaded.missing()
        if reason:
            self.skipTest(reason)
        native = Native()
        with tempfile.TemporaryDirectory() as folder:
            loaded.build_loader(folder)
            listings = test_platforms.run(native, [[] for _ in objects()]).listings
            scores = [test_platforms.score(listing, 1 + k) for k, listing in enumerate(listings)]
            expected = test_platforms.run(loaded.reference, scores)
            got = test_platforms.run(loaded, scores)
        self.assertIn("machoload: 16 of 16 Mach-O externals loaded", got.console)
        self.assertEqual(got.load_lines, expected.load_lines)
        for k, o in enumerate(objects()):
            self.assertEqual(got.listings[k], expected.listings[k], o.pd)
            self.assertEqual(str(Difference(expected.outputs[k], got.outputs[k], as_recorded)),
                             "identical", o.pd)

    def test_x86_64(self):
        self.check(LOADED[0])

    def test_x86_64_takes_multichannel_signals_in_pd_0_56(self):
        """signal_setmultiout, a weak import, is bound where Pd has it: a
        two-channel signal through Basstilt~ comes out as natively."""
        loaded = Loaded("macOS x86_64 slice, Pd 0.56-5", NATIVE_056, [NATIVE_056.pd], "cc",
                        ["machoload.c"])
        reason = loaded.missing()
        if reason:
            self.skipTest(reason)
        with tempfile.TemporaryDirectory() as folder:
            loaded.build_loader(folder)
            expected = two_channels(NATIVE_056, folder)
            got = two_channels(loaded, folder)
        self.assertEqual(len(got), 2)
        self.assertTrue(got[0] != got[1], "the two channels came out alike")
        self.assertEqual(str(Difference(expected, got, as_recorded)), "identical")

    def test_arm64_under_qemu(self):
        self.check(LOADED[1])


if __name__ == "__main__":
    unittest.main()
