"""Dynaquad~ in Pd: its load line, its controls, and audio that matches a
float32 model of the compander sample for sample."""

import math
import unittest

from models import ObjectChecks, clamp_rate, libm
from zeltapd import PdTestCase, f32, render

CHAIN_A = [f32(k) for k in (0.161758, 0.733029, 0.94535, 0.990598)]
CHAIN_B = [f32(k) for k in (0.479401, 0.876218, 0.976599, 0.9975)]
POLE, STEP = f32(0.999), f32(0.001)
HALF_PI, SQRT_HALF, TINY = f32(1.5708), f32(0.707107), f32(1e-07)
FLOOR, CEILING, TWENTIETH = f32(1e-05), f32(100.0), f32(0.05)
DEFAULTS = {"Factor": 3.0, "Threshold": -40.0, "Attack": 1.0, "Release": 20.0}


def chain(coefficients, memory, u):
    """Four allpass sections; memory[s] = [v, v one back, v two back]."""
    for k, v in zip(coefficients, memory):
        v[0] = f32(u + f32(k * v[2]))
        u = f32(f32(k * v[0]) - v[2])
    return u


def compander_model(x, rate, changes, block=64):
    """The compander in float32, libm in single precision. changes maps a
    block start to the control values set there."""
    ms = f32(1000.0 / clamp_rate(rate))
    cells = dict(DEFAULTS)
    a = [[0.0] * 3 for _ in range(4)]
    b = [[0.0] * 3 for _ in range(4)]
    factor = attack = release = threshold = 0.0
    previous_x = peak = envelope = 0.0
    y = []
    for n, sample in enumerate(x):
        if n % block == 0:
            cells.update(changes.get(n, {}))
            steps = {name: f32(STEP * f32(value)) for name, value in cells.items()}
        attack = f32(f32(POLE * attack) + steps["Attack"])
        factor = f32(f32(POLE * factor) + steps["Factor"])
        ka = libm.expf(-f32(ms / attack))
        qa = chain(CHAIN_A, a, sample)
        qb = chain(CHAIN_B, b, previous_x)
        m = libm.sqrtf(f32(f32(qa * qa) + f32(qb * qb)))
        level = (m if m < CEILING else CEILING) if m > FLOOR else FLOOR
        release = f32(f32(POLE * release) + steps["Release"])
        kr = libm.expf(-f32(ms / release))
        peak = max(f32(f32(f32(1.0 - kr) * level) + f32(kr * peak)), level)
        envelope = f32(f32(f32(1.0 - ka) * peak) + f32(ka * envelope))
        threshold = f32(f32(POLE * threshold) + steps["Threshold"])
        t = libm.powf(10.0, f32(TWENTIETH * threshold))
        curve_log = libm.logf(libm.sinf(f32(f32(HALF_PI * factor) * t)))
        p = f32(libm.logf(t) / curve_log) if curve_log != 0.0 else math.inf
        s = libm.sinf(f32(f32(HALF_PI * factor) * min(f32(1.0 / factor), envelope)))
        g = libm.powf(TINY, p) if s <= TINY else (libm.powf(s, p) if s < 1.0 else 1.0)
        y.append(f32(f32(f32(f32(qa + qb) * g) / envelope) * SQRT_HALF))
        for v in a + b:
            v[2], v[1] = v[1], v[0]
        previous_x = sample
    return y


def tone_bursts(length, rate):
    """A 440 Hz tone in decaying bursts whose peaks step from -50 to -6 dB."""
    x = []
    for n in range(length):
        burst, position = divmod(n, 1024)
        peak = 10.0 ** ((-50 + 11 * (burst % 5)) / 20.0)
        x.append(f32(peak * math.exp(-position / 600.0) * math.sin(2 * math.pi * 440 * n / rate)))
    return x


class Dynaquad(ObjectChecks, PdTestCase):
    OBJECT = "Dynaquad~"
    LOAD_LINE = "[zelta] Dynaquad~: 1 inputs, 1 outputs"
    LISTING = [
        "hslider /dynaquad/Factor 3 3 0.8 8 0.01",
        "hslider /dynaquad/Threshold -40 -40 -96 -20 0.01",
        "hslider /dynaquad/Attack 1 1 1 20 0.01",
        "hslider /dynaquad/Release 20 20 20 1000 0.01",
    ]

    def test_audio_matches_the_model_at_several_rates(self):
        for rate in (44100, 48000, 96000):
            with self.subTest(rate=rate):
                x = tone_bursts(5120, rate)
                result = render("Dynaquad~", inputs=[x], rate=rate,
                                before_dsp=["Factor 4", "Attack 5", "Release 200"],
                                messages=[(2048, "Threshold -30"), (3072, "Factor 2.5")])
                expected = compander_model(x, rate, {
                    0: {"Factor": 4.0, "Attack": 5.0, "Release": 200.0},
                    2048: {"Threshold": -30.0}, 3072: {"Factor": 2.5}})
                self.assertSamplesEqual(result.outputs[0], expected, "compander at %d Hz" % rate)

    def test_settled_tone_at_the_threshold_keeps_its_level(self):
        rate = 44100
        x = [f32(0.01 * math.sin(2 * math.pi * 1000 * n / rate)) for n in range(22050)]
        y = render("Dynaquad~", inputs=[x], rate=rate).outputs[0]
        peak = max(abs(v) for v in y[-2205:])
        self.assertAlmostEqual(20 * math.log10(peak), -40.0, delta=0.05,
                               msg="a tone at the -40 dB threshold did not pass at unity gain")

    def test_silence_gives_exact_zeros(self):
        y = render("Dynaquad~", inputs=[[0.0] * 4096],
                   before_dsp=["Factor 8", "Threshold -20"]).outputs[0]
        self.assertEqual([v for v in y if v != 0.0], [], "silence came out as sound")


if __name__ == "__main__":
    unittest.main()
