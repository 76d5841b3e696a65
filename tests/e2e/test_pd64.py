"""Double-precision Pd (Pd64): the externals built for it (build/zelta64/,
Name~.linux-<cpu>-64.so) load in Pd 0.56-5 float64 and, for inputs that are
exact in single precision, give the very samples of the single-precision
build in Debian's Pd: the processors stay single precision and the binding
converts each block at their boundary. Skips, saying so, when the cache of
tests/pd/build_pd.sh holds no float64 Pd or the build made no Pd64 externals
(cmake -DZELTA_PD64=ON)."""

import glob
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

import newer_pd
import zeltapd
from zeltapd import PdTestCase, objects, render
from test_multichannel import check_wiring, render_channels, stimulus

PD64 = newer_pd.cached_pd("float64")
LIBRARY64 = newer_pd.LIBRARY64
BUILT = bool(glob.glob(os.path.join(LIBRARY64, "*~.linux-*-64.so")))
MULTICHANNEL_PD = newer_pd.multichannel_pd()
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# A switch off and on again while audio runs, for the cross-fade, after the
# settings and moves objects.json gives each object.
FADES = [(1536, "active 0"), (2304, "active 1")]


def skip_reason():
    if PD64 is None:
        return ("no double-precision Pd: build Pd 0.56-5 with tests/pd/build_pd.sh float64 "
                "to run these tests")
    if not BUILT:
        return "no Pd64 externals in %s: configure with -DZELTA_PD64=ON" % LIBRARY64
    return None


@unittest.skipIf(skip_reason() is not None, skip_reason() or "")
class Pd64(PdTestCase):
    def test_every_object_gives_the_single_precision_samples(self):
        length = 3072
        for o in objects():
            obj, inputs, outputs, before = o.pd, o.inputs, o.outputs, o.test_settings
            during = [move for move in o.test_moves if move[0] < length]
            with self.subTest(obj=obj):
                signals = [stimulus(70 + i, length) for i in range(inputs)]
                messages = during + FADES
                reference = render(obj, inputs=signals, outputs=outputs, length=length,
                                   before_dsp=before, messages=messages)
                with newer_pd.running(PD64, LIBRARY64):
                    got = render(obj, inputs=signals, outputs=outputs, length=length,
                                 before_dsp=before, messages=messages)
                self.assertFalse(got.errors, got.console)
                check_wiring(reference.console)
                check_wiring(got.console)
                self.assertTrue(any(any(s != 0.0 for s in c) for c in reference.outputs),
                                "%s: the case makes no sound" % obj)
                for j in range(outputs):
                    self.assertSamplesEqual(got.outputs[j], reference.outputs[j],
                                            "%s outlet %d" % (obj, j))

    def test_bang_listing_and_messages_as_in_single_precision(self):
        before = ["bang", "feedback 33.3", "feedback", "active 0.9", "active"]
        reference = render("Monorepeat~", inputs=[[0.0] * 64], before_dsp=before).replies
        with newer_pd.running(PD64, LIBRARY64):
            got = render("Monorepeat~", inputs=[[0.0] * 64], before_dsp=before).replies
        self.assertEqual(got, reference)

    def test_bypass_passes_the_double_precision_input_untouched(self):
        # Values a float cannot hold (1e+39 overflows, 1e-40 is subnormal,
        # 0.1 rounds), each minus itself after the bypassed object: zeros.
        values = ["1e+39", "1e-40", "0.1", "-3.3e+300"]
        lines = ["#N canvas 0 0 450 300 12;"]
        for i, v in enumerate(values):
            lines += ["#X obj 10 %d sig~ %s;" % (10 + 100 * i, v),
                      "#X obj 10 %d Duoquack~;" % (35 + 100 * i),
                      "#X obj 10 %d -~ %s;" % (60 + 100 * i, v),
                      "#X obj 10 %d print~ d%d;" % (85 + 100 * i, i)]
        n = 4 * len(values)
        lines += ["#X obj 300 10 loadbang;",
                  "#X msg 300 40 \\; pd dsp 1 \\; zall active 0;",
                  "#X obj 300 70 delay 300;",
                  "#X obj 300 100 t b b;",
                  "#X obj 300 130 delay 10;",  # print~ prints at the next block
                  "#X obj 300 160 r zall;",
                  "#X msg 300 190 \\; pd quit;"]
        for i in range(len(values)):
            lines += ["#X connect %d 0 %d 1;" % (4 * i, 4 * i + 1),
                      "#X connect %d 1 %d 0;" % (4 * i + 1, 4 * i + 2),
                      "#X connect %d 0 %d 0;" % (4 * i + 2, 4 * i + 3),
                      "#X connect %d 1 %d 0;" % (n + 3, 4 * i + 3),
                      "#X connect %d 0 %d 0;" % (n + 5, 4 * i + 1)]
        lines += ["#X connect %d 0 %d 0;" % (n, n + 1), "#X connect %d 0 %d 0;" % (n, n + 2),
                  "#X connect %d 0 %d 0;" % (n + 2, n + 3),
                  "#X connect %d 0 %d 0;" % (n + 3, n + 4),
                  "#X connect %d 0 %d 0;" % (n + 4, n + 6)]
        with newer_pd.running(PD64, LIBRARY64):
            console = zeltapd.run_pd("\n".join(lines) + "\n")
        # print~ writes its name, then the block eight samples a line.
        blocks, name = {}, None
        for line in console.splitlines():
            if line.endswith(":"):
                name = line[:-1]
            elif name:
                blocks.setdefault(name, []).extend(line.split())
        for i, v in enumerate(values):
            samples = blocks.get("d%d" % i)
            self.assertTrue(samples, console)
            self.assertEqual(set(samples), {"0"}, "%s came out changed: %s" % (v, samples[:8]))

    @unittest.skipIf(MULTICHANNEL_PD is None, "no single-precision Pd 0.56-5 to compare with")
    def test_multichannel_samples_as_in_single_precision(self):
        length = 2048
        a = [stimulus(80 + k, length) for k in range(3)]
        b = [stimulus(90, length)]
        before = ["Delay 2", "Feedback 0.6"]
        messages = [(512, "active 0"), (1024, "active 1")]
        reference, _ = render_channels("Duorepeat~", [a, b], 2, length, before, messages,
                                       pd=MULTICHANNEL_PD)
        got, console = render_channels("Duorepeat~", [a, b], 2, length, before, messages,
                                       pd=PD64, library=LIBRARY64)
        self.assertNotIn("error", console)
        for j in range(2):
            for k in range(3):
                self.assertSamplesEqual(got[j][k], reference[j][k], "outlet %d channel %d" % (j, k))


@unittest.skipIf(not BUILT, "no Pd64 externals in %s: configure with -DZELTA_PD64=ON" % LIBRARY64)
class Pd64Package(unittest.TestCase):
    def test_deken_package_is_tagged_for_double_precision(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(ROOT, "packaging", "deken.py"),
                            LIBRARY64, out], check=True, stdout=subprocess.PIPE)
            packages = glob.glob(os.path.join(out, "*.dek"))
            self.assertEqual(len(packages), 1)
            self.assertRegex(os.path.basename(packages[0]),
                             r"^zelta\[v\d+\.\d+\.\d+\]\(Linux-[a-z0-9_]+-64\)\.dek$")
            members = zipfile.ZipFile(packages[0]).namelist()
            with open(packages[0] + ".txt") as f:
                listed = sorted(line.split("\t")[0] for line in f)
        self.assertEqual(listed, sorted(o.pd for o in objects()))
        for name in listed:
            self.assertTrue(any(m.startswith("zelta/%s.linux-" % name) and m.endswith("-64.so")
                                for m in members), name)
            self.assertIn("zelta/%s-help.pd" % name, members)
        self.assertFalse([m for m in members if m.endswith(".pd_linux")])


if __name__ == "__main__":
    unittest.main()
