"""Every block of every object runs with flush-to-zero and denormals-are-zero
set, whatever ran on the thread before: Modetest~ reports the mode its
compute runs in and can clear either bit (or both) as it returns, so that
the next block of every object begins without them. The binding tells the
mode by arithmetic rather than by reading the register, and must see each
bit missing on its own."""

import os
import platform
import tempfile
import unittest

from zeltapd import Patch, PdTestCase, f32, read_wav, render, run_pd, write_wav

RATE = 44100
X86 = platform.machine().lower() in ("x86_64", "amd64", "i386", "i686")
LEAST_NORMAL = 2.0 ** -126


def subnormal(x):
    return x != 0.0 and abs(x) < LEAST_NORMAL


def flushed_outputs(x):
    """Modetest~'s outlets 0 and 1 for input x with both bits set: a
    subnormal input counts as 0, and a result below the least normal is 0."""
    given = 0.0 if subnormal(x) else x
    half = f32(given * 0.5)
    return (0.0 if subnormal(half) else half) * 2.0 ** 100, given * 2.0 ** 100


# The least normals and their neighbours, subnormals, and some plainer
# values (all small, so that scaled by 2^100 they stay where Pd's
# [tabwrite~] keeps them).
EDGES = [LEAST_NORMAL, -LEAST_NORMAL, 1.5 * LEAST_NORMAL, 2.0 * LEAST_NORMAL, 3.0 * LEAST_NORMAL,
         2.0 ** -127, -2.0 ** -127, 3.0 * 2.0 ** -140, 2.0 ** -130, 0.0, 2.0 ** -110, -1e-35]


def edge_signal(length):
    return [f32(EDGES[(n * 7) % len(EDGES)]) for n in range(length)]


def render_chain(clear, first, length):
    """[Modetest~] clearing bits `clear` after each block, into [Mufflor~],
    on input `first`; returns Mufflor~'s output times 1e30 (by [*~], so that
    its tail shows) and the mode Modetest~ saw."""
    with tempfile.TemporaryDirectory() as tmp:
        patch = Patch()
        probe = patch.obj("Modetest~")
        filt = patch.obj("Mufflor~")
        scale = patch.obj("*~ 1e+30")
        start = patch.obj("r zstart")
        write_wav(os.path.join(tmp, "in0.wav"), [first], RATE)
        patch.obj("table in0 %d" % length)
        player = patch.obj("tabplay~ in0")
        patch.connect(start, 0, player, 0)
        patch.connect(player, 0, probe, 1)
        patch.connect(probe, 2, filt, 1)
        patch.connect(filt, 1, scale, 0)
        for c, (box, outlet) in enumerate([(scale, 0), (probe, 3)]):
            patch.obj("table out%d %d" % (c, length))
            recorder = patch.obj("tabwrite~ out%d" % c)
            patch.connect(start, 0, recorder, 0)
            patch.connect(box, outlet, recorder, 0)
        patch.connect(patch.obj("r zprobe"), 0, probe, 0)
        patch.connect(patch.obj("r zfilter"), 0, filt, 0)
        filer = patch.obj("soundfiler")
        patch.connect(patch.obj("r zfiler"), 0, filer, 0)
        order = patch.obj("t b b b b")
        patch.connect(patch.obj("loadbang"), 0, order, 0)
        patch.connect(order, 3, patch.msg("; zfiler read in0.wav in0"), 0)
        settings = "; zprobe clear %d; zfilter Freq 100; zfilter Q 0.7" % clear
        patch.connect(order, 2, patch.msg(settings), 0)
        patch.connect(order, 1, patch.msg("; pd dsp 1"), 0)
        patch.connect(order, 0, patch.msg("; zstart bang"), 0)
        end = patch.obj("delay %d 1 samp" % (length + 128))
        patch.connect(order, 0, end, 0)
        patch.connect(end, 0, patch.msg("; zfiler write -bytes 4 out.wav out0 out1; pd quit"), 0)
        console = run_pd(patch.text(), rate=RATE, directory=tmp)
        for problem in ("couldn't create", "connection failed"):
            if problem in console:
                raise AssertionError("the patch is wrong (%s):\n%s" % (problem, console))
        return read_wav(os.path.join(tmp, "out.wav"))


@unittest.skipUnless(X86, "the flush-to-zero mode is an x86 register")
class FloatMode(PdTestCase):
    def test_compute_runs_flushed_whichever_bits_were_cleared(self):
        x = edge_signal(1536)
        expected = list(zip(*[flushed_outputs(s) for s in x]))
        for c, what in enumerate(["flush-to-zero", "denormals-are-zero"]):
            self.assertTrue(any(s != 0.0 and e == 0.0 for s, e in zip(x, expected[c])),
                            "the input holds no value that %s decides" % what)
        for clear, what in [(0, "none"), (1, "flush-to-zero"), (2, "denormals-are-zero"),
                            (3, "both")]:
            for block in (64, 1):
                with self.subTest(cleared=what, block=block):
                    result = render("Modetest~", inputs=[x], outputs=3, block=block,
                                    before_dsp=["clear %d" % clear])
                    wrong = [i for i, m in enumerate(result.outputs[2]) if m != 3.0]
                    self.assertEqual(wrong[:1], [], "with %s cleared after each block, compute ran "
                                     "without both bits from sample %s on (mode %r)" % (
                                         what, wrong[:1], result.outputs[2][wrong[0]]
                                         if wrong else None))
                    for c, part in enumerate(["halved input", "input"]):
                        self.assertSamplesEqual(result.outputs[c], list(expected[c]),
                                                "%s, %s cleared, block %d" % (part, what, block))

    def test_a_filter_after_the_bits_were_cleared_keeps_its_output(self):
        # An impulse into a 100 Hz low-pass: its tail decays to the least
        # normals within the run, where flush-to-zero ends it.
        length = 16384
        first = [1.0] + [0.0] * (length - 1)
        kept, kept_mode = render_chain(0, first, length)
        cleared, cleared_mode = render_chain(3, first, length)
        for mode in (kept_mode, cleared_mode):
            self.assertEqual(set(mode), {3.0}, "Modetest~ ran without both bits")
        # Times 1e30: a sample below 1e-7 was below 1e-37, one below 1e-9 subnormal.
        tail = [abs(s) for s in kept if s != 0.0]
        self.assertTrue(tail and min(tail) < 1e-7, "the tail never came near the subnormal range")
        self.assertEqual(kept[-1], 0.0, "the tail did not end")
        self.assertEqual([i for i, s in enumerate(cleared) if s != 0.0 and abs(s) < 1e-9][:1], [],
                         "Mufflor~ output a subnormal after the bits were cleared")
        self.assertSamplesEqual(cleared, kept, "Mufflor~ after the bits were cleared")


if __name__ == "__main__":
    unittest.main()
