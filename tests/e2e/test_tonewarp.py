"""Tonewarp~ in Pd: its load line, its controls, its pins, the exact window
delay at 0 semitones on both channels, and a fifth up."""

import math
import unittest

from models import ObjectChecks, PinChecks, steps
from zeltapd import PdTestCase, f32, render


def frequency(samples, start):
    """Cycles per sample from the first and last upward zero crossings."""
    crossings = []
    for n in range(start + 1, len(samples)):
        a, b = samples[n - 1], samples[n]
        if a < 0.0 <= b:
            crossings.append(n - 1 + a / (a - b))
    return (len(crossings) - 1) / (crossings[-1] - crossings[0])


class Tonewarp(ObjectChecks, PinChecks, PdTestCase):
    OBJECT = "Tonewarp~"
    LOAD_LINE = "[zelta] Tonewarp~: 2 inputs, 2 outputs"
    LISTING = [
        "hslider /Tonewarp/Crossfade 10 10 1 10000 1",
        "hslider /Tonewarp/Dry-Wet 0.5 0.5 0 1 0.01",
        "hslider /Tonewarp/Pitch-Shift 0 0 -12 12 0.1",
        "hslider /Tonewarp/Super-Pitch 0 0 0 12 0.01",
        "hslider /Tonewarp/Window 1000 1000 50 10000 1",
    ]
    PINS, PINS_NOTE = (3, 3), "main inlet + 2 signal inlets, 3 outlets"

    def test_defaults_mix_each_input_with_itself_one_window_back(self):
        left = steps(2500)
        right = [f32(math.sin(0.01 * n)) for n in range(2500)]
        result = render("Tonewarp~", inputs=[left, right])
        for channel, x in enumerate((left, right)):
            expected = [f32(f32(0.5 * (x[n - 1000] if n >= 1000 else 0.0)) + f32(0.5 * x[n]))
                        for n in range(len(x))]
            self.assertSamplesEqual(result.outputs[channel], expected, "channel %d" % channel)

    def test_a_fifth_up(self):
        # 441 Hz: 100 samples a cycle, so the window of 1000 is whole cycles.
        sine = [f32(math.sin(2 * math.pi * n / 100)) for n in range(30000)]
        result = render("Tonewarp~", inputs=[sine, sine],
                        before_dsp=["Pitch-Shift 7", "Dry-Wet 1"])
        ratio = 2 ** (7 * 0.0833333)
        for channel in (0, 1):
            measured = frequency(result.outputs[channel], 5000) * 100
            self.assertAlmostEqual(measured, ratio, delta=1e-4 * ratio,
                                   msg="channel %d pitch ratio" % channel)


if __name__ == "__main__":
    unittest.main()
