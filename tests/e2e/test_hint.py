"""The line in the Pd window when audio is patched into the left inlet, which
takes messages only: said once per object when DSP starts, naming where the
audio goes (or that the object takes none), and never for a cord into a
signal inlet."""

import re
import unittest

from zeltapd import Patch, PdTestCase, run_pd

HINT = re.compile(r"^\[zelta\] (.+?): the left inlet takes messages only", re.M)


def console_of(cords, starts=1):
    """Pd's console for [osc~ 220] wired by cords, (object, inlet) pairs, with
    DSP started starts times."""
    patch = Patch()
    osc = patch.obj("osc~ 220")
    for text, inlet in cords:
        patch.connect(osc, 0, patch.obj(text), inlet)
    load = patch.obj("loadbang")
    dsp = patch.msg("; pd dsp 1" + "; pd dsp 0; pd dsp 1" * (starts - 1) + "; pd quit")
    patch.connect(load, 0, dsp, 0)
    return run_pd(patch.text())


class LeftInletHint(PdTestCase):
    def test_audio_into_the_left_inlet_is_named_once_per_object_and_dsp_start(self):
        console = console_of([("Roomwash~", 0), ("Duoquack~ pair", 0), ("Harp~", 0)],
                             starts=2)
        hints = HINT.findall(console)
        self.assertEqual(sorted(hints), sorted(["Roomwash~", "Duoquack~ pair", "Harp~"] * 2),
                         console)
        self.assertIn("[zelta] Roomwash~: the left inlet takes messages only and ignores "
                      "its audio: connect the audio to the second inlet", console)
        self.assertIn("[zelta] Harp~: the left inlet takes messages only and ignores its "
                      "audio: this object takes no audio input", console)

    def test_nothing_is_said_for_audio_into_the_signal_inlets(self):
        console = console_of([("Roomwash~", 1), ("Duoquack~", 1), ("Duoquack~", 2)])
        self.assertEqual(HINT.findall(console), [], console)


if __name__ == "__main__":
    unittest.main()
