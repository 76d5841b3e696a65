"""Pd hands an object's outputs memory of its own choosing: often the very
vector of an input it no longer needs (an input whose cord has no other end),
sometimes that of another channel's input, sometimes fresh memory. The
binding lets the processor write Pd's output vectors directly only where no
input still to be read lies there; whatever Pd chooses, every output sample
must be the same."""

import os
import tempfile
import unittest

from zeltapd import Patch, PdTestCase, f32, objects, read_wav, run_pd, write_wav

RATE = 44100

# Objects with inputs, their shape, and the settings of objects.json, which
# give them memory; and a test processor that clears its outputs before
# reading its inputs.
OBJECTS = [(o.pd, o.inputs, o.outputs, o.test_settings) for o in objects() if o.inputs > 0]
OBJECTS.append(("Scratchtest~", 2, 2, ["gain 0.5"]))


def signal(seed, length):
    return [f32((((n * (7 + seed)) % 53) / 53.0 - 0.5) * (1.0 if n % 3 else -0.7))
            for n in range(length)]


def render_wired(obj, inputs, outputs, kept, before_dsp, length=1024):
    """Runs obj with inlet c fed by its own [tabplay~]; the players listed
    in kept also feed a second, silent [tabwrite~], so that Pd must keep
    their vectors alive past the object and gives its outputs other memory."""
    with tempfile.TemporaryDirectory() as tmp:
        patch = Patch()
        box = patch.obj(obj)
        start = patch.obj("r zstart")
        patch.connect(patch.obj("r zobj"), 0, box, 0)
        reads = []
        for c, samples in enumerate(inputs):
            write_wav(os.path.join(tmp, "in%d.wav" % c), [samples], RATE)
            patch.obj("table in%d %d" % (c, length))
            player = patch.obj("tabplay~ in%d" % c)
            patch.connect(start, 0, player, 0)
            patch.connect(player, 0, box, 1 + c)
            if c in kept:
                patch.obj("table spare%d %d" % (c, length))
                spare = patch.obj("tabwrite~ spare%d" % c)
                patch.connect(player, 0, spare, 0)
            reads.append("; zfiler read in%d.wav in%d" % (c, c))
        for c in range(outputs):
            patch.obj("table out%d %d" % (c, length))
            recorder = patch.obj("tabwrite~ out%d" % c)
            patch.connect(start, 0, recorder, 0)
            patch.connect(box, 1 + c, recorder, 0)
        filer = patch.obj("soundfiler")
        patch.connect(patch.obj("r zfiler"), 0, filer, 0)
        order = patch.obj("t b b b b")
        patch.connect(patch.obj("loadbang"), 0, order, 0)
        patch.connect(order, 3, patch.msg(" ".join(reads)), 0)
        for message in before_dsp:
            patch.connect(order, 2, patch.msg("; zobj " + message), 0)
        patch.connect(order, 1, patch.msg("; pd dsp 1"), 0)
        patch.connect(order, 0, patch.msg("; zstart bang"), 0)
        end = patch.obj("delay %d 1 samp" % (length + 128))
        patch.connect(order, 0, end, 0)
        names = " ".join("out%d" % c for c in range(outputs))
        patch.connect(end, 0, patch.msg("; zfiler write -bytes 4 out.wav %s; pd quit" % names), 0)
        console = run_pd(patch.text(), rate=RATE, directory=tmp)
        for problem in ("couldn't create", "connection failed"):
            if problem in console:
                raise AssertionError("the patch is wrong (%s):\n%s" % (problem, console))
        return read_wav(os.path.join(tmp, "out.wav"))


class OutputMemory(PdTestCase):
    def test_outputs_do_not_depend_on_the_memory_pd_gives_them(self):
        for obj, inputs, outputs, before in OBJECTS:
            with self.subTest(obj=obj):
                x = [signal(5 * c + 1, 1024) for c in range(inputs)]
                # Every output on an input's memory; all on fresh memory;
                # for two inputs, the first kept, so that the first output
                # takes the second input's memory.
                wirings = [set(), set(range(inputs))] + ([{0}, {1}] if inputs == 2 else [])
                results = [render_wired(obj, x, outputs, kept, before) for kept in wirings]
                self.assertTrue(any(s != 0.0 for s in results[-1][0]), "%s is silent" % obj)
                if obj == "Scratchtest~":
                    expected = [[f32(f32(f32(0.0 + f32(a * f32(0.5)))) + f32(b * f32(0.25)))
                                 for a, b in zip(x[c], x[1 - c])] for c in range(2)]
                    results.insert(0, expected)
                    wirings.insert(0, "the model")
                for kept, got in zip(wirings[1:], results[1:]):
                    for c in range(outputs):
                        self.assertSamplesEqual(got[c], results[0][c], "%s outlet %d, inputs %s kept"
                                                % (obj, c, sorted(kept)))  # noqa: E501


if __name__ == "__main__":
    unittest.main()
