"""Treadquack~, Envquack~, Duoquack~ and Vocaglide~ in Pd: their load lines,
controls and pins, their audio against float32 models of the wah resonator,
and the stability guard for positions the plain section cannot take."""

import math
import unittest

from models import clamp_rate, libm, sincosf
from zeltapd import PdTestCase, f32, listing, load_line, pins, render


# ---- float32 models, every operation rounded, in each object's own order ----

def law(w, radius_scale, angle_scale):
    """Smoothing inputs (a1, a2, gain) of the coefficient law at position w."""
    f = libm.powf(2.0, f32(f32(2.3) * w))
    q = libm.powf(2.0, f32(f32(2.0 * f32(w - 1.0)) - 1.0))
    r = f32(1.0 - f32(f32(q * f) * radius_scale))
    k = libm.cosf(f32(f * angle_scale))
    return (f32(f32(0.001) * -f32(f32(k + k) * r)), f32(f32(0.001) * f32(r * r)),
            f32(f32(0.0001) * libm.powf(4.0, w)))


class Section:
    """The smoothed coefficients and one channel memory (or several)."""

    def __init__(self, channels=1):
        self.a1 = self.a2 = self.g = 0.0
        self.m = [[0.0, 0.0] for _ in range(channels)]

    def glide(self, t):
        self.a1 = f32(f32(f32(0.999) * self.a1) + t[0])
        self.a2 = f32(f32(f32(0.999) * self.a2) + t[1])
        self.g = f32(f32(f32(0.999) * self.g) + t[2])

    def grouped(self, c, x):
        m1, m2 = self.m[c]
        m0 = f32(f32(self.g * x) - f32(f32(self.a2 * m2) + f32(self.a1 * m1)))
        self.m[c] = [m0, m1]
        return f32(m0 - m1)

    def sequential(self, c, x):
        m1, m2 = self.m[c]
        m0 = f32(f32(f32(self.g * x) - f32(self.a1 * m1)) - f32(self.a2 * m2))
        self.m[c] = [m0, m1]
        return f32(m0 - m1)


def blocks(length, schedule):
    """(start, end, controls) per 64-sample block; schedule maps a block's
    start to the controls set from it on."""
    controls = {}
    for start in range(0, length, 64):
        controls.update(schedule.get(start, {}))
        yield start, min(start + 64, length), controls


def treadquack_model(x, rate, schedule):
    rs, as_ = f32(f32(1413.72) / rate), f32(f32(2827.43) / rate)
    s, y = Section(), []
    for start, end, c in blocks(len(x), schedule):
        t = law(f32(c.get("AhAh", 0.6)), rs, as_)
        for n in range(start, end):
            s.glide(t)
            y.append(s.grouped(0, x[n]))
    return y


def envquack_model(x, rate, schedule):
    inv = f32(1.0 / clamp_rate(rate))
    rs, as_ = f32(f32(1413.72) * inv), f32(f32(2827.43) * inv)
    pole = libm.expf(-f32(10.0 * inv))
    complement = f32(1.0 - pole)
    s, env, y = Section(), 0.0, []
    for start, end, c in blocks(len(x), schedule):
        total = f32(f32(c.get("Wah", 0.6)) + f32(c.get("Super-Wah", 0.0)))
        mix = 1.0 if total > 1.0 else total
        dry = f32(1.0 - mix)
        gain = f32(c.get("Gain", 1.0))
        for n in range(start, end):
            a = abs(x[n])
            v = f32(f32(complement * a) + f32(pole * env))
            env = v if v > a else a
            s.glide(law(env, rs, as_))
            out = s.sequential(0, x[n])
            y.append(f32(f32(f32(out * mix) + f32(x[n] * dry)) * gain))
    return y


def duoquack_model(left, right, rate, schedule):
    rs, as_ = f32(f32(1413.72) / rate), f32(f32(2827.43) / rate)
    s, yl, yr = Section(2), [], []
    for start, end, c in blocks(len(left), schedule):
        total = f32(f32(c.get("Wah", 0.0)) + f32(c.get("Aah", 0.0)))
        t = law(total if total < 1.0 else 1.0, rs, as_)
        wet = f32(c.get("Dry-Wet", 0.5))
        dry = f32(1.0 - wet)
        for n in range(start, end):
            s.glide(t)
            yl.append(f32(f32(s.grouped(0, left[n]) * wet) + f32(left[n] * dry)))
            yr.append(f32(f32(s.grouped(1, right[n]) * wet) + f32(right[n] * dry)))
    return yl, yr


def vocaglide_model(x, rate, schedule):
    inv = f32(1.0 / clamp_rate(rate))
    rs, step, as_ = f32(f32(1413.72) * inv), f32(f32(6.28319) * inv), f32(f32(2827.43) * inv)
    s, y = Section(), []
    sine = cosine = 0.0
    pulse = 0
    for start, end, c in blocks(len(x), schedule):
        half_low = f32(0.5 * f32(c.get("Low", 0.8)))
        high = f32(c.get("High", 0.8))
        wet = f32(c.get("Dry-Wet", 0.5))
        dry = f32(1.0 - wet)
        sn, k = sincosf(f32(f32(c.get("Frequency", 4.0)) * step))
        for n in range(start, end):
            sine, cosine = (f32(f32(k * sine) + f32(sn * cosine)),
                            f32(f32(f32(1.0 - pulse) + f32(k * cosine)) - f32(sn * sine)))
            pulse = 1
            u = f32(1.0 + sine)
            w = f32(f32(high * f32(1.0 - f32(0.5 * u))) + f32(u * half_low))
            s.glide(law(w, rs, as_))
            y.append(f32(f32(s.sequential(0, x[n]) * wet) + f32(x[n] * dry)))
    return y


def noise(length, amplitude, seed):
    out, state = [], seed
    for _ in range(length):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        out.append(f32(amplitude * ((state >> 8) / 8388608.0 - 1.0)))
    return out


def plucks(length, peak, period):
    base = noise(length, 1.0, 77)
    return [f32(base[n] * peak * 0.9995 ** (n % period)) for n in range(length)]


def messages(schedule):
    return [(start, "%s %r" % (name, value)) for start, controls in sorted(schedule.items())
            if start > 0 for name, value in controls.items()]


def setup(schedule):
    return ["%s %r" % (name, value) for name, value in schedule.get(0, {}).items()]


RATES = (44100, 48000, 96000)


class Wah(PdTestCase):
    def test_load_lines(self):
        for name, pins_ in (("Treadquack~", "1 inputs, 1 outputs"),
                            ("Envquack~", "1 inputs, 1 outputs"),
                            ("Duoquack~", "2 inputs, 2 outputs"),
                            ("Vocaglide~", "1 inputs, 1 outputs")):
            with self.subTest(name=name):
                self.assertEqual(load_line(name), ["[zelta] %s: %s" % (name, pins_)])

    def test_listings(self):
        expected = {
            "Treadquack~": ["hslider /Treadquack/AhAh 0.6 0.6 0 1 0.01"],
            "Envquack~": ["hslider /Envquack/Gain 1 1 0 2 0.0001",
                          "hslider /Envquack/Super-Wah 0 0 0 0.8 0.0001",
                          "hslider /Envquack/Wah 0.6 0.6 0 1 0.0001"],
            "Duoquack~": ["vslider /Duoquack/Aah 0 0 0 1 0.01",
                          "hslider /Duoquack/Dry-Wet 0.5 0.5 0 1 0.01",
                          "vslider /Duoquack/Wah 0 0 0 1 0.01"],
            "Vocaglide~": ["hslider /Vocaglide/Dry-Wet 0.5 0.5 0 1 0.01",
                           "hslider /Vocaglide/Frequency 4 4 0 12 0.001",
                           "hslider /Vocaglide/High 0.8 0.8 0 1 0.01",
                           "hslider /Vocaglide/Low 0.8 0.8 0 1 0.01"],
        }
        for name, lines in expected.items():
            with self.subTest(name=name):
                self.assertEqual(listing(name), lines)

    def test_pins(self):
        for name, count in (("Treadquack~", 2), ("Envquack~", 2), ("Duoquack~", 3),
                            ("Vocaglide~", 2)):
            with self.subTest(name=name):
                self.assertEqual(pins(name), (count, count), "main inlet + signal pins")

    def assertMatchesModel(self, name, x, schedule, model):
        """name on x, its controls set by schedule, at every rate: bit for bit
        model(x, rate, schedule)."""
        for rate in RATES:
            with self.subTest(rate=rate):
                got = render(name, inputs=[x], rate=rate, before_dsp=setup(schedule),
                             messages=messages(schedule)).outputs[0]
                self.assertSamplesEqual(got, model(x, rate, schedule), "%s at %d Hz" % (name, rate))

    def test_treadquack_matches_its_model(self):
        x = noise(3072, 0.7, 1)
        schedule = {0: {"AhAh": 0.6}, 1024: {"AhAh": 0.0}, 1536: {"AhAh": 1.0},
                    2048: {"AhAh": 2.0}, 2560: {"AhAh": 0.3}}
        self.assertMatchesModel("Treadquack~", x, schedule, treadquack_model)

    def test_envquack_matches_its_model(self):
        x = plucks(3072, 1.5, 1000)
        schedule = {0: {"Wah": 0.6}, 1024: {"Wah": 0.5, "Super-Wah": 0.3, "Gain": 1.5},
                    2048: {"Wah": 0.9, "Super-Wah": 0.8, "Gain": 0.5}}
        self.assertMatchesModel("Envquack~", x, schedule, envquack_model)

    def test_duoquack_matches_its_model_on_each_channel(self):
        left = noise(3072, 0.6, 2)
        right = [f32(0.5 * math.sin(0.05 * n)) for n in range(3072)]
        schedule = {0: {"Wah": 0.2}, 1024: {"Aah": 0.5, "Dry-Wet": 0.9},
                    2048: {"Wah": 0.7, "Aah": 0.6, "Dry-Wet": 1.0}}
        for rate in RATES:
            with self.subTest(rate=rate):
                got = render("Duoquack~", inputs=[left, right], rate=rate,
                             before_dsp=setup(schedule), messages=messages(schedule)).outputs
                yl, yr = duoquack_model(left, right, rate, schedule)
                self.assertSamplesEqual(got[0], yl, "left at %d Hz" % rate)
                self.assertSamplesEqual(got[1], yr, "right at %d Hz" % rate)

    def test_vocaglide_matches_its_model(self):
        x = noise(6144, 0.5, 3)
        schedule = {0: {"High": 1.0, "Low": 0.0, "Frequency": 12.0, "Dry-Wet": 0.8},
                    3072: {"Frequency": 7.5, "High": 0.3}}
        self.assertMatchesModel("Vocaglide~", x, schedule, vocaglide_model)

    def test_positions_beyond_the_stable_band_stay_bounded_and_recover(self):
        x = noise(24000, 0.5, 4)
        for position in ("5", "1e+06", "-20", "inf", "nan"):
            with self.subTest(position=position):
                y = render("Treadquack~", inputs=[x], rate=48000,
                           before_dsp=["AhAh " + position],
                           messages=[(12032, "AhAh 0.6")]).outputs[0]
                self.assertTrue(all(math.isfinite(v) for v in y), "inf/NaN at " + position)
                self.assertLess(max(abs(v) for v in y), 100.0)
                self.assertGreater(max(abs(v) for v in y[20000:]), 0.01, "silent afterwards")
        loud = plucks(24000, 4.0, 6000)
        y = render("Envquack~", inputs=[loud], rate=48000, before_dsp=["Wah 1"]).outputs[0]
        self.assertTrue(all(math.isfinite(v) for v in y), "Envquack~ on peaks of 4")


if __name__ == "__main__":
    unittest.main()
