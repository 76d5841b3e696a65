"""Every object in a multi-instance libpd, two instances on two threads at
once, against the same object in a single-instance Pd (Debian's, and Pd
0.56-5's program when it is built): the same audio, bit for bit, for the
same input and the same control messages at the same blocks."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from zeltapd import PdTestCase, objects, render  # noqa: E402
from zeltapd import pd as runner  # noqa: E402
from newer_pd import cached_pd, running  # noqa: E402

RENDER = os.environ["ZELTA_LIBPD_RENDER"]
MODULES = os.environ["ZELTA_MULTI_LIBRARY"]
BLOCK, INPUTS, BLOCKS, RATE = 64, 2, 24, 48000


def floats(path):
    with open(path, "rb") as f:
        blob = f.read()
    return list(struct.unpack("<%df" % (len(blob) // 4), blob))


def first_difference(got, want):
    """The first sample whose bits differ, or None. [dac~] adds into a
    zeroed buffer, which makes -0 into +0: both sides are compared so."""
    if len(got) != len(want):
        return "length %d, expected %d" % (len(got), len(want))
    for i, (a, b) in enumerate(zip(got, want)):
        if struct.pack("<f", a + 0.0) != struct.pack("<f", b + 0.0):
            return "sample %d: %r, expected %r" % (i, a, b)
    return None


class AgainstSingleInstancePd(PdTestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run([RENDER, MODULES, cls.tmp.name, str(BLOCKS)], check=True)
        # Every object, its signal inlets and outlets (scenario::everyObject()),
        # and what it was sent: (block, object index, message).
        with open(os.path.join(cls.tmp.name, "objects.txt")) as f:
            cls.objects = [(name, int(i), int(o)) for name, i, o in map(str.split, f)]
        with open(os.path.join(cls.tmp.name, "schedule.txt")) as f:
            cls.schedule = [(int(b), int(k), "%s %s" % (selector, value))
                            for b, k, selector, value in map(str.split, f)]
        raw_in = floats(os.path.join(cls.tmp.name, "inputs.f32"))
        cls.inputs = [[raw_in[(b * INPUTS + c) * BLOCK + i] for b in range(BLOCKS)
                       for i in range(BLOCK)] for c in range(INPUTS)]
        total = sum(o for _, _, o in cls.objects)
        cls.outputs = []
        for instance in range(2):
            raw = floats(os.path.join(cls.tmp.name, "out%d.f32" % instance))
            cls.outputs.append([[raw[(b * total + c) * BLOCK + i] for b in range(BLOCKS)
                                 for i in range(BLOCK)] for c in range(total)])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check_in(self, pd):
        with running(pd):
            channel = 0
            for k, (name, inputs, outputs) in enumerate(self.objects):
                messages = [(BLOCK * b, text) for b, piece, text in self.schedule if piece == k]
                result = render(name, inputs=self.inputs[:inputs], length=BLOCKS * BLOCK,
                                outputs=outputs, rate=RATE, messages=messages)
                for c in range(outputs):
                    for instance in range(2):
                        with self.subTest(pd=pd, object=name, outlet=c, instance=instance):
                            self.assertIsNone(first_difference(
                                self.outputs[instance][channel + c], result.outputs[c]))
                    self.assertTrue(any(v != 0.0 for v in result.outputs[c]), name)
                channel += outputs

    def test_every_object_of_the_list_is_rendered(self):
        self.assertEqual(self.objects, [(o.pd, o.inputs, o.outputs) for o in objects()])

    def test_debian_pd(self):
        self.check_in(runner.PD)

    def test_pd_056_program(self):
        pd = cached_pd("float32")
        if pd is None:
            self.skipTest("Pd 0.56-5 not built (tests/pd/build_pd.sh float32)")
        self.check_in(pd)


if __name__ == "__main__":
    unittest.main()
