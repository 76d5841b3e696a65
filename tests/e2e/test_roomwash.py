"""Roomwash~ in Pd: its load line, its controls, and audio that matches a
float32 model of the reverb sample for sample."""

import math
import unittest

from models import ObjectChecks
from zeltapd import PdTestCase, f32, render

COMBS = (1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617)
ALLPASSES = ((1024, 556), (512, 441), (512, 341), (256, 225))
DEFAULTS = {"Damp": 0.5, "Dry-Wet": 0.3333, "Room-Size": 0.5}


def reverb_model(x, changes, block=64):
    """The reverb in float32. changes maps a block start to the control
    values set there."""
    cells = dict(DEFAULTS)
    comb_lines = [[0.0] * 2048 for _ in COMBS]
    damp_state = [0.0] * len(COMBS)
    comb_out = [0.0] * len(COMBS)
    allpass_lines = [[0.0] * size for size, _ in ALLPASSES]
    allpass_out = [0.0] * len(ALLPASSES)
    y = []
    for w, sample in enumerate(x):
        if w % block == 0:
            cells.update(changes.get(w, {}))
            damping = f32(f32(0.4) * f32(cells["Damp"]))
            keep = f32(1.0 - damping)
            feedback = f32(f32(0.7) + f32(f32(0.28) * f32(cells["Room-Size"])))
            wet = f32(cells["Dry-Wet"])
            dry = f32(1.0 - wet)
        xs = f32(f32(0.015) * sample)
        read = []
        for k, delay in enumerate(COMBS):
            damp_state[k] = f32(f32(keep * comb_out[k]) + f32(damping * damp_state[k]))
            comb_lines[k][w & 2047] = f32(f32(feedback * damp_state[k]) + xs)
            read.append(comb_lines[k][(w - delay) & 2047])
        comb_out = read
        a = read[0]
        for value in read[1:]:
            a = f32(a + value)
        for j, (size, delay) in enumerate(ALLPASSES):
            allpass_lines[j][w & (size - 1)] = f32(a + f32(0.5 * allpass_out[j]))
            a, allpass_out[j] = f32(allpass_out[j] - a), allpass_lines[j][(w - delay) & (size - 1)]
        y.append(f32(f32(wet * a) + f32(dry * sample)))
    return y


def plucks(length):
    """Three decaying plucks of a bright sawtooth-like tone."""
    x = []
    for n in range(length):
        position = n % 1500
        x.append(f32(0.8 * math.exp(-position / 150.0) * ((position * 37 % 101) / 50.5 - 1.0)))
    return x


class Roomwash(ObjectChecks, PdTestCase):
    OBJECT = "Roomwash~"
    LOAD_LINE = "[zelta] Roomwash~: 1 inputs, 1 outputs"
    LISTING = [
        "hslider /Freeverb/Damp 0.5 0.5 0 1 0.025",
        "hslider /Freeverb/Dry-Wet 0.3333 0.3333 0 1 0.025",
        "hslider /Freeverb/Room-Size 0.5 0.5 0 1 0.025",
    ]

    def test_audio_matches_the_model_at_several_rates(self):
        x = plucks(6000)
        expected = reverb_model(x, {0: {"Room-Size": 0.9, "Damp": 0.2},
                                    3008: {"Dry-Wet": 0.75}, 4096: {"Damp": 1.0}})
        for rate in (44100, 48000, 96000):
            with self.subTest(rate=rate):
                result = render("Roomwash~", inputs=[x], rate=rate,
                                before_dsp=["Room-Size 0.9", "Damp 0.2"],
                                messages=[(3008, "Dry-Wet 0.75"), (4096, "Damp 1")])
                self.assertSamplesEqual(result.outputs[0], expected, "reverb at %d Hz" % rate)

    def test_impulse_gives_the_dry_part_then_the_first_echo_at_1116(self):
        g = 0.5
        y = render("Roomwash~", inputs=[[1.0]], length=1200,
                   before_dsp=["Dry-Wet %g" % g]).outputs[0]
        self.assertEqual(y[0], 1.0 - g)
        self.assertEqual([n for n in range(1, 1188) if y[n] != 0.0], [1116],
                         "the first echo is not alone at sample 1116")
        self.assertEqual(y[1116], f32(f32(0.015) * g))

    def test_dry_wet_zero_passes_the_input(self):
        x = plucks(2000)
        y = render("Roomwash~", inputs=[x], before_dsp=["Dry-Wet 0"]).outputs[0]
        self.assertSamplesEqual(y, x, "dry output")


if __name__ == "__main__":
    unittest.main()
