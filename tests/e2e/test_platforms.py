"""The cross-built externals in the real Pd of their platform, and every
Linux build in the oldest Linux it supports, against the native amd64 build:

    Linux arm64   build-arm64/zelta    Debian's arm64 puredata-core, qemu-aarch64-static
    Linux armv7   build-armv7/zelta    Debian's armhf puredata-core, qemu-arm-static
    Windows amd64 build-windows/zelta  Pd 0.56-5 for Windows (mingw), wine64
    Linux amd64, arm64 and armv7 on Debian 11: the same folders (build/zelta
                  for amd64) in Debian 11's own Pd 0.51.4 and glibc 2.31, run
                  by that system's loader or by qemu-user

One patch holds all sixteen objects. Each loads (its console line), lists
its controls on bang, then renders the same fixed input while its controls
move through a fixed score of values inside their ranges. Every platform's
samples are compared with the native render: in Debian 12's Pd 0.53.1 for
Linux (Debian 11's Pd 0.51.4 renders this score as 0.53.1 does), and for
Windows in Pd 0.56-5 built natively (tests/pd/build_pd.sh float32), since
the same build renders this score differently in Pd 0.53 and 0.56. A table says, per object and
platform, how many samples differ and by how much.

Linux on ARM and Windows must give the very bits of amd64 (Pd's
[tabwrite~] records a value whose exponent lies outside (-64, 64) as zero
on amd64 and armhf but not on arm64, so arm64's samples are compared
through that rule): the processors call no function of the C library's
maths but sqrtf and fmodf, which IEEE 754 makes exact everywhere, and
zelta's own (core/math/). Each platform whose cross build, Pd or emulator is
missing skips, saying so (./build.sh test provides them when it runs as
root: ./build.sh cross, tests/platforms/fetch_debian_pd.sh,
tests/platforms/fetch_debian11_pd.sh, tests/pd/build_pd.sh mingw). Run as
a script with --table it prints the table alone.
"""

import concurrent.futures
import glob
import math
import re
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

from zeltapd import Patch, f32, objects, read_wav, write_wav
from zeltapd.pd import LIBRARY, PD, PD_FLAGS, PRELOAD, ROOT

CACHE = os.environ.get("ZELTA_CACHE") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "zelta")
RATE = 44100
LENGTH = 16384  # samples rendered per object
STEP = 1024  # samples between two moves of the controls
TIMEOUT = 600  # seconds for one platform's run, emulated


class Platform:
    def __init__(self, name, library, suffix, bits_rule, reference="Linux amd64"):
        self.name = name
        self.library = library  # the folder of its externals
        self.suffix = suffix  # Pd's file name extension there
        self.bits_rule = bits_rule  # makes its recorded sample what amd64's Pd records
        self.reference = reference  # the native run of the same Pd version

    def missing(self):
        """Why this platform cannot run here, or None."""
        if not os.path.isfile(os.path.join(self.library, "Harp~" + self.suffix)):
            return "no externals in %s (./build.sh cross)" % self.library
        return None

    def command(self, patch):
        raise NotImplementedError

    def environment(self):
        return dict(os.environ)


def tabwrite_flush(x):
    """What [tabwrite~] on amd64 and armhf records for x: Pd's headers there
    zero every value whose exponent is outside (-64, 64) (PD_BIGORSMALL)."""
    bits = struct.unpack("<I", struct.pack("<f", x))[0]
    return 0.0 if (bits & 0x20000000) == ((bits >> 1) & 0x20000000) else x


def as_recorded(x):
    return x


class Native(Platform):
    """The native build in Debian's Pd, or in another Pd of this machine."""

    def __init__(self, name="Linux amd64", pd=PD):
        super().__init__(name, LIBRARY, ".pd_linux", as_recorded, name)
        self.pd = pd

    def missing(self):
        return None if shutil.which(self.pd) else "no Pd (%s)" % self.pd

    def command(self, patch):
        return [self.pd] + PD_FLAGS + ["-path", self.library, "-open", patch]


# Samples also depend on the version of Pd (the native build renders this
# score differently in Pd 0.53.1 and 0.56-5): Windows Pd 0.56-5 is compared
# with the same Pd built natively (tests/pd/build_pd.sh float32).
NATIVE_056 = Native("Linux amd64, Pd 0.56-5",
                    os.path.join(CACHE, "pd-0.56-5-float32", "bin", "pd"))


class DebianPd(Platform):
    """A Debian release's own Pd, unpacked into the cache folder pd-<release>-<arch>
    by its fetch script of tests/platforms/: for ARM run by qemu-user."""

    def __init__(self, name, arch, library, suffix, qemu, bits_rule, release="debian",
                 fetch="fetch_debian_pd.sh"):
        super().__init__(name, library, suffix, bits_rule)
        self.folder = os.path.join(CACHE, "pd-%s-%s" % (release, arch))
        self.arch = arch
        self.qemu = qemu
        self.fetch = fetch

    def missing(self):
        if self.qemu and not shutil.which(self.qemu):
            return "no %s (package qemu-user-static)" % self.qemu
        if not os.path.isfile(os.path.join(self.folder, ".fetched")):
            return "no Pd for %s in %s (tests/platforms/%s %s)" % (
                self.arch, self.folder, self.fetch, self.arch)
        return super().missing()

    def start(self, pd):
        return [self.qemu, "-L", self.folder, pd]

    def command(self, patch):
        pd = os.path.join(self.folder, "usr", "lib", "puredata", "bin", "pd")
        return self.start(pd) + PD_FLAGS + ["-path", self.library, "-open", patch]


class Debian11(DebianPd):
    """Debian 11's (bullseye's) own Pd 0.51.4 and glibc 2.31
    (tests/platforms/fetch_debian11_pd.sh): the oldest system the Linux
    builds must load on. amd64's Pd runs through that folder's own loader
    and libraries, ARM's through qemu-user."""

    LOADER = os.path.join("lib", "x86_64-linux-gnu", "ld-2.31.so")

    def __init__(self, name, arch, library, suffix, qemu, bits_rule):
        super().__init__(name, arch, library, suffix, qemu, bits_rule, release="debian11",
                         fetch="fetch_debian11_pd.sh")

    def start(self, pd):
        if self.qemu:
            return super().start(pd)
        # The machine's own loader would bind the machine's newer glibc.
        libraries = [os.path.join(self.folder, d, "x86_64-linux-gnu") for d in ("lib", "usr/lib")]
        return [os.path.join(self.folder, self.LOADER), "--library-path", ":".join(libraries), pd]


def wine_path(path):
    """A Linux path as Windows programs under wine see it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Windows(Platform):
    """Pd 0.56-5 for Windows as tests/pd/build_pd.sh mingw leaves it in the
    cache, run by wine64 in a wine prefix of the cache."""

    def __init__(self):
        super().__init__("Windows amd64", os.path.join(ROOT, "build-windows", "zelta"),
                         ".m_amd64", as_recorded, NATIVE_056.name)
        self.folder = os.path.join(CACHE, "pd-0.56-5-mingw")
        self.wine = shutil.which("wine64") or "/usr/lib/wine/wine64"

    def missing(self):
        if not os.access(self.wine, os.X_OK):
            return "no wine64 (package wine64)"
        if not os.path.isfile(os.path.join(self.folder, ".built")):
            return "no Pd for Windows in %s (tests/pd/build_pd.sh mingw)" % self.folder
        if NATIVE_056.missing():
            return "no native Pd 0.56-5 to compare with (tests/pd/build_pd.sh float32)"
        return super().missing()

    def command(self, patch):
        pd = os.path.join(self.folder, "bin", "pd.com")
        # -nrt has no meaning on Windows; the other flags are the same.
        flags = [f for f in PD_FLAGS if f != "-nrt"]
        return [self.wine, pd] + flags + ["-path", wine_path(self.library),
                                          "-open", wine_path(patch)]

    def environment(self):
        variables = dict(os.environ)
        variables["WINEPREFIX"] = os.path.join(CACHE, "wine")
        variables["WINEDEBUG"] = "-all"
        # No sound drivers: Pd runs with -noaudio, and ALSA would only talk.
        variables["WINEDLLOVERRIDES"] = "winealsa.drv,winepulse.drv,wineoss.drv=d;mscoree,mshtml="
        return variables


PLATFORMS = [
    DebianPd("Linux arm64", "arm64", os.path.join(ROOT, "build-arm64", "zelta"), ".l_arm64",
             "qemu-aarch64-static", tabwrite_flush),
    DebianPd("Linux armv7", "armhf", os.path.join(ROOT, "build-armv7", "zelta"), ".l_arm",
             "qemu-arm-static", as_recorded),
    Windows(),
    Debian11("Linux amd64, Debian 11", "amd64", LIBRARY, ".pd_linux", None, as_recorded),
    Debian11("Linux arm64, Debian 11", "arm64", os.path.join(ROOT, "build-arm64", "zelta"),
             ".l_arm64", "qemu-aarch64-static", tabwrite_flush),
    Debian11("Linux armv7, Debian 11", "armhf", os.path.join(ROOT, "build-armv7", "zelta"),
             ".l_arm", "qemu-arm-static", as_recorded),
]


class Lcg:
    """A small generator, so the score is the same on every run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xffffffff
        return self.state / 4294967296.0


def stimulus(channel):
    """The fixed input of one inlet: an impulse, a rising sine with a little
    noise, a burst, then silence for the tails."""
    noise = Lcg(7 + channel)
    samples = []
    for i in range(LENGTH):
        t = i / RATE
        if i == 0:
            x = 1.0
        elif i < LENGTH * 5 // 8:
            x = 0.5 * math.sin(2 * math.pi * (110 + 2000 * t) * t * (1 + 0.5 * channel))
            x += 0.05 * (noise.next() - 0.5)
        elif i < LENGTH * 11 // 16:
            x = 0.9 * (noise.next() - 0.5)
        else:
            x = 0.0
        samples.append(f32(x))
    return samples


def controls(listing):
    """(path, min, max, step) of every control in a bang listing
    ("hslider /Harp/Hand 0 0 0 1 0.01")."""
    found = []
    for line in listing:
        words = line.split()
        if len(words) == 7 and words[0] in ("hslider", "vslider", "nentry"):
            found.append((words[1], float(words[4]), float(words[5]), float(words[6])))
    return found


def score(listing, seed):
    """(sample time, message) pairs that move every control to a new value
    inside its range every STEP samples, values short decimals on the
    control's step grid, so that every C library reads them alike."""
    moves = []
    rng = Lcg(seed)
    for time in range(0, LENGTH, STEP):
        for path, low, high, step in controls(listing):
            value = low + (high - low) * rng.next()
            if step > 0:
                value = low + round((value - low) / step) * step
            value = min(max(value, low), high)
            moves.append((time, "%s %s" % (path, ("%.6g" % value))))
    return moves


def library_patch(folder, scores):
    """The patch of every object: loads, bang listings, renders. Writes
    in<c>.wav beside it; Pd writes out<k>.wav, one per object."""
    for c in range(2):
        write_wav(os.path.join(folder, "in%d.wav" % c), [stimulus(c)], RATE)
    top = Patch(per_column=40)
    subpatches = []
    for k, o in enumerate(objects()):
        sub = Patch()
        box = sub.obj(o.pd)
        sub.connect(sub.obj("r zobj%d" % k), 0, box, 0)
        sub.connect(box, 0, sub.obj("print reply%d" % k), 0)
        start = sub.obj("r zstart")
        for c in range(o.inputs):
            player = sub.obj("tabplay~ in%d" % c)
            sub.connect(start, 0, player, 0)
            sub.connect(player, 0, box, 1 + c)
        for c in range(o.outputs):
            sub.obj("table out%d_%d %d" % (k, c, LENGTH))
            recorder = sub.obj("tabwrite~ out%d_%d" % (k, c))
            sub.connect(start, 0, recorder, 0)
            sub.connect(box, 1 + c, recorder, 0)
        subpatches.append(top.obj("placeholder"))
        top.lines[-1] = sub.subpatch("object%d" % k)
    for c in range(2):
        top.obj("table in%d %d" % (c, LENGTH))
    loadbang = top.obj("loadbang")
    order = top.obj("t b b b b")
    top.connect(loadbang, 0, order, 0)
    filer = top.obj("soundfiler")
    top.connect(top.obj("r zsoundfiler"), 0, filer, 0)
    reads = top.msg("; zsoundfiler read in0.wav in0; zsoundfiler read in1.wav in1")
    top.connect(order, 3, reads, 0)
    bangs = top.msg("; " + "; ".join("zobj%d bang" % k for k in range(len(objects()))))
    top.connect(order, 2, bangs, 0)
    top.connect(order, 1, top.msg("; pd dsp 1"), 0)
    top.connect(order, 0, top.msg("; zstart bang"), 0)
    for k, moves in enumerate(scores):
        by_time = {}
        for time, message in moves:
            by_time.setdefault(time, []).append("zobj%d %s" % (k, message))
        for time, messages in sorted(by_time.items()):
            box = top.msg("; " + "; ".join(messages))
            if time == 0:  # at once, before the first block
                top.connect(order, 0, box, 0)
            else:
                delay = top.obj("delay %d 1 samp" % time)
                top.connect(order, 0, delay, 0)
                top.connect(delay, 0, box, 0)
    writes = ["zsoundfiler write -bytes 4 -rate %d out%d.wav %s" % (
        RATE, k, " ".join("out%d_%d" % (k, c) for c in range(o.outputs)))
        for k, o in enumerate(objects())]
    end = top.obj("delay %d 1 samp" % (LENGTH + 256))
    top.connect(order, 0, end, 0)
    top.connect(end, 0, top.msg("; " + "; ".join(writes) + "; pd quit"), 0)
    path = os.path.join(folder, "platforms.pd")
    with open(path, "w") as f:
        f.write(top.text())
    return path


class Run:
    """What one platform's Pd printed and recorded."""

    def __init__(self, console, outputs):
        self.console = console
        lines = console.splitlines()
        self.load_lines = sorted(l for l in lines if l.startswith("[zelta] "))
        self.listings = []
        for k in range(len(objects())):
            prefix = "reply%d: " % k
            self.listings.append([l[len(prefix):] for l in lines if l.startswith(prefix)])
        self.outputs = outputs  # per object, its channels


def run(platform, scores):
    with tempfile.TemporaryDirectory() as folder:
        patch = library_patch(folder, scores)
        done = subprocess.run(platform.command(patch), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, cwd=folder, timeout=TIMEOUT,
                              env=platform.environment())
        console = done.stdout.decode("utf-8", "replace")
        if done.returncode != 0:
            raise AssertionError("%s: Pd exited with %d:\n%s" % (platform.name, done.returncode,
                                                                 console[-4000:]))
        outputs = []
        for k, o in enumerate(objects()):
            wav = os.path.join(folder, "out%d.wav" % k)
            if not os.path.exists(wav):
                raise AssertionError("%s: %s wrote no samples:\n%s" % (platform.name, o.pd,
                                                                        console[-4000:]))
            outputs.append(read_wav(wav))
        return Run(console, outputs)


def ulps(a, b):
    """Distance of two floats in units in the last place (across zero too)."""
    def ordered(x):
        bits = struct.unpack("<i", struct.pack("<f", x))[0]
        return bits if bits >= 0 else -0x80000000 - bits
    return abs(ordered(a) - ordered(b))


class Difference:
    """How one object's samples on a platform differ from the native ones."""

    def __init__(self, native, other, rule):
        self.total = self.differ = self.ulps = 0
        self.largest = 0.0
        for expected_channel, channel in zip(native, other):
            for e, a in zip(expected_channel, channel):
                self.total += 1
                a = rule(a)
                if a == e or (a != a and e != e):
                    continue
                self.differ += 1
                if a != a or e != e or math.isinf(a) or math.isinf(e):
                    self.largest = math.inf
                    continue
                self.largest = max(self.largest, abs(a - e))
                self.ulps = max(self.ulps, ulps(a, e))
        self.total += abs(sum(map(len, native)) - sum(map(len, other)))
        self.shape_differs = [len(c) for c in native] != [len(c) for c in other]

    def __str__(self):
        if self.shape_differs:
            return "other channels or length"
        if not self.differ:
            return "identical"
        return "%d/%d differ, max %.3g (%d ulp)" % (self.differ, self.total, self.largest,
                                                    self.ulps)


_runs = {}


def all_runs():
    """The native run and every available platform's run, in parallel;
    platforms that cannot run here map to the reason."""
    if _runs:
        return _runs
    native = Native()
    reason = native.missing()
    if reason:
        raise unittest.SkipTest(reason)
    # The score comes from the native listings: a first short run.
    with tempfile.TemporaryDirectory() as folder:
        scores = [[] for _ in objects()]
        listings = run(native, scores).listings
    scores = [score(listing, 1 + k) for k, listing in enumerate(listings)]
    jobs = {native.name: native}
    for platform in PLATFORMS:
        reason = platform.missing()
        if reason:
            _runs[platform.name] = reason
        else:
            jobs[platform.name] = platform
            if platform.reference == NATIVE_056.name:
                jobs[NATIVE_056.name] = NATIVE_056
    with concurrent.futures.ThreadPoolExecutor(len(jobs)) as pool:
        futures = {name: pool.submit(run, p, scores) for name, p in jobs.items()}
        for name, future in futures.items():
            _runs[name] = future.result()
    _runs["scores"] = scores
    return _runs


def table(runs):
    """The comparison with the native samples, one row per object."""
    names = [p.name for p in PLATFORMS]
    rows = [["object"] + names]
    for k, o in enumerate(objects()):
        row = [o.pd]
        for p in PLATFORMS:
            other = runs[p.name]
            row.append("skipped" if isinstance(other, str) else
                       str(Difference(runs[p.reference].outputs[k], other.outputs[k],
                                      p.bits_rule)))
        rows.append(row)
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    text = "\n".join("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows)
    skipped = ["%s skipped: %s" % (p.name, runs[p.name]) for p in PLATFORMS
               if isinstance(runs[p.name], str)]
    return "\n".join([text] + skipped)


@unittest.skipIf(PRELOAD, "the cross builds carry no sanitizers: their test runs in the plain build")
class Platforms(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.runs = all_runs()
        print("\nSamples against Linux amd64 in the same Pd (%d per channel, controls "
              "moving):\n%s"
              % (LENGTH, table(cls.runs)), file=sys.stderr)

    def platforms(self, kind):
        """Each platform of that kind ("Linux", "Windows") that ran here, with
        its run; the others skip, saying why. The caller checks each in a
        subtest of its own, so that one platform's failure hides no other's."""
        for p in PLATFORMS:
            if not p.name.startswith(kind):
                continue
            other = self.runs[p.name]
            if isinstance(other, str):
                with self.subTest(platform=p.name):
                    self.skipTest("%s: %s" % (p.name, other))
                continue
            yield p, other

    def test_every_object_loads_and_lists_its_controls_as_natively(self):
        native = self.runs[Native().name]
        self.assertEqual(len(native.load_lines), len(objects()), native.console[-2000:])
        for p, other in self.platforms(""):
            with self.subTest(platform=p.name):
                native = self.runs[p.reference]
                self.assertEqual(other.load_lines, native.load_lines, other.console[-2000:])
                for k, o in enumerate(objects()):
                    self.assertTrue(native.listings[k], o.pd)
                    self.assertEqual(other.listings[k], native.listings[k],
                                     "%s on %s" % (o.pd, p.name))

    def assertNativeBits(self, system):
        for p, other in self.platforms(system):
            with self.subTest(platform=p.name):
                native = self.runs[p.reference]
                for k, o in enumerate(objects()):
                    difference = Difference(native.outputs[k], other.outputs[k], p.bits_rule)
                    self.assertFalse(difference.shape_differs or difference.differ,
                                     "%s on %s: %s" % (o.pd, p.name, difference))

    def test_linux_on_arm_and_on_debian_11_renders_the_native_bits(self):
        self.assertNativeBits("Linux")

    def test_windows_renders_the_native_bits(self):
        self.assertNativeBits("Windows")


# Per cross build: its deken platform, the tool that lists what a binary
# exports, and how that tool's output names each exported symbol.
PACKAGED = [
    ("build-arm64", ".l_arm64", "Linux-arm64-32", "aarch64-linux-gnu-nm",
     ["-D", "--defined-only"], r"^\S+ [A-Za-z] (\S+)$", "ELF 64-bit LSB shared object, ARM aarch64"),
    ("build-armv7", ".l_arm", "Linux-armv7-32", "arm-linux-gnueabihf-nm",
     ["-D", "--defined-only"], r"^\S+ [A-Za-z] (\S+)$", "ELF 32-bit LSB shared object, ARM, EABI5"),
    ("build-windows", ".m_amd64", "Windows-amd64-32", "x86_64-w64-mingw32-objdump", ["-p"],
     r"^\s+\[\s*\d+\] (\S+)$", "PE32+ executable (DLL) (console) x86-64"),
]


class Packages(unittest.TestCase):
    """Each cross build's deken package holds the whole library, and each
    external in it is a binary of its platform exporting its set-up routine
    alone."""

    def test_each_platform_package_holds_the_library_of_its_platform(self):
        helps = sorted(os.path.basename(p) for p in glob.glob(os.path.join(ROOT, "help", "*.pd")))
        for build, suffix, platform, lister, flags, exported, kind in PACKAGED:
            with self.subTest(platform=platform):
                library = os.path.join(ROOT, build, "zelta")
                if not os.path.isdir(library):
                    self.skipTest("no %s (./build.sh cross)" % library)
                with tempfile.TemporaryDirectory() as out:
                    subprocess.run([sys.executable, os.path.join(ROOT, "packaging", "deken.py"),
                                    library, out], check=True, stdout=subprocess.PIPE)
                    packages = glob.glob(os.path.join(out, "*.dek"))
                    self.assertEqual(len(packages), 1, packages)
                    self.assertRegex(os.path.basename(packages[0]),
                                     r"^zelta\[v[0-9.]+\]\(%s\)\.dek$" % re.escape(platform))
                    with zipfile.ZipFile(packages[0]) as archive:
                        members = archive.namelist()
                        archive.extractall(out)
                    expected = ["zelta/%s%s" % (o.pd, suffix) for o in objects()]
                    expected += ["zelta/" + h for h in helps]
                    expected += ["zelta/zelta-meta.pd", "zelta/zelta-objects.pd", "zelta/README.txt",
                                 "zelta/LICENSE.txt"]
                    self.assertEqual(sorted(members), sorted(expected))
                    if not shutil.which(lister):
                        continue  # the binutils of the cross compiler read the binaries
                    for o in objects():
                        binary = os.path.join(out, "zelta", o.pd + suffix)
                        with open(binary, "rb") as f:
                            head = f.read(4)
                        self.assertIn(head[:2] if head[:2] == b"MZ" else head,
                                      (b"MZ", b"\x7fELF"), binary)
                        if shutil.which("file"):
                            described = subprocess.run(["file", "-b", binary], check=True,
                                                       stdout=subprocess.PIPE).stdout.decode()
                            self.assertTrue(described.startswith(kind), described)
                        listed = subprocess.run([lister] + flags + [binary], check=True,
                                                stdout=subprocess.PIPE).stdout.decode()
                        if lister.endswith("objdump"):  # the export table's names alone
                            listed = listed.split("[Ordinal/Name Pointer] Table", 1)[-1]
                            listed = listed.split("\n\n", 1)[0]
                        symbols = re.findall(exported, listed, re.M)
                        self.assertEqual(symbols, [o.name + "_tilde_setup"], binary)


if __name__ == "__main__":
    if sys.argv[1:] == ["--table"]:
        print(table(all_runs()))
    else:
        unittest.main()
