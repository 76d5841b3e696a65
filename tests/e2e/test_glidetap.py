"""Glidetap~ in Pd: its load line, its controls, its pins, unit gain after
creation, the settled delay, and a delay sweep by messages without clicks."""

import math
import unittest

from models import ObjectChecks, PinChecks
from zeltapd import PdTestCase, f32, render


class Glidetap(ObjectChecks, PinChecks, PdTestCase):
    OBJECT = "Glidetap~"
    LOAD_LINE = "[zelta] Glidetap~: 1 inputs, 1 outputs"
    LISTING = [
        "hslider /Glidetap/Delay 1 1 0.0001 500 0.1",
        "hslider /Glidetap/Dry-Wet 0.3333 0.3333 0 1 0.025",
        "hslider /Glidetap/Feedback 0 0 0 100 0.1",
        "hslider /Glidetap/Interpolation 10 10 1 100 0.1",
        "hslider /Glidetap/Super-Wet 0 0 0 0.5 0.025",
    ]
    PINS, PINS_NOTE = (2, 2), "main inlet + 1 signal inlet, 2 outlets"

    def test_unit_gain_right_after_creation(self):
        signal = [f32(math.sin(0.05 * n)) for n in range(400)]
        out = render("Glidetap~", inputs=[signal]).outputs[0]
        for n, (y, x) in enumerate(zip(out, signal)):
            self.assertAlmostEqual(y, x, delta=1e-6 * abs(x) + 1e-9, msg="sample %d" % n)

    def test_settled_delay_of_10_ms_is_440_samples(self):
        settle = 44100
        signal = [0.0] * (settle + 600)
        signal[settle] = 1.0
        out = render("Glidetap~", inputs=[signal], before_dsp=["Delay 10", "Dry-Wet 1"]).outputs[0]
        heard = [(n - settle, y) for n, y in enumerate(out) if y != 0.0]
        self.assertEqual(heard, [(440, 1.0)])

    def test_delay_sweep_by_messages_has_no_clicks(self):
        radians = 2 * math.pi * 200 / 44100
        signal = [f32(math.sin(radians * n)) for n in range(44100 * 2)]
        sweep = [(11025 * k, "Delay %g" % ms) for k, ms in enumerate((1, 500, 120, 300, 5), 1)]
        out = render("Glidetap~", inputs=[signal], before_dsp=["Dry-Wet 1"],
                     messages=sweep).outputs[0]
        # A cross-fade adds at most 2 * s = 2 * (1000 / 44100) / 10 per sample
        # to the sine's own largest step; a hard tap jump would add up to 2.
        limit = radians + 2 * (1000 / 44100 / 10) + 1e-5
        steps = [abs(out[n] - out[n - 1]) for n in range(1, len(out))]
        worst = max(range(len(steps)), key=steps.__getitem__)
        self.assertLessEqual(steps[worst], limit, "click at sample %d" % (worst + 1))
        self.assertGreater(max(abs(y) for y in out[-1000:]), 0.9, "the sine still comes through")


if __name__ == "__main__":
    unittest.main()
