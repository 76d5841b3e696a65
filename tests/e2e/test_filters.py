"""Mufflor~, Trebletilt~ and Basstilt~ in Pd: their load lines and controls,
their audio against a float32 model of the section, and against Pd's own
biquad~ fed with the Audio EQ Cookbook coefficients."""

import math
import os
import tempfile
import unittest

from models import libm, sincosf, steps
from zeltapd import Patch, PdTestCase, f32, listing, load_line, read_wav, render, run_pd


def at_least(value, least):
    return value if value > least else least


def freq_scale(rate):
    return f32(f32(6.28319) / f32(rate))


# The model: each step rounded to float32, in the filters' own order of
# operations; the libm calls are the same ones the externals make.

def mufflor_section(scale, controls):
    """Per sample: v = x - (a2 v2 + a1 v1) r, y = (v2/2 + v1 + v/2) g."""
    s, c = sincosf(f32(scale * at_least(controls["Freq"], 0.0)))
    alpha = f32(f32(s / at_least(controls["Q"], f32(0.001))) * 0.5)
    r = f32(1.0 / f32(1.0 + alpha))
    a1 = -f32(c + c)
    a2 = f32(1.0 - alpha)
    g = f32(f32(1.0 - c) / f32(1.0 + alpha))

    def step(x, v1, v2):
        v = f32(x - f32(f32(f32(a2 * v2) + f32(a1 * v1)) * r))
        y = f32(f32(f32(f32(0.5 * v2) + v1) + f32(0.5 * v)) * g)
        return v, y
    return step


def shelf_section(high):
    def section(scale, controls):
        """Per sample: v = x - (a1 v1 + a2 v2) r, y = (b0 v + b1 v1 + b2 v2) g."""
        A = libm.powf(10.0, f32(f32(0.025) * controls["Gain"]))
        s, c = sincosf(f32(scale * at_least(controls["Freq"], 0.0)))
        beta = f32(f32(f32(math.sqrt(A)) * s) / at_least(controls["Q"], f32(0.001)))
        plus, minus = f32(A + 1.0), f32(A - 1.0)
        bright = f32(plus - f32(minus * c))  # (A+1) - (A-1)c
        dark = f32(plus + f32(minus * c))    # (A+1) + (A-1)c
        rise = f32(minus - f32(plus * c))    # (A-1) - (A+1)c
        fall = f32(f32(1.0 - A) - f32(plus * c))  # (1-A) - (A+1)c
        if high:
            a0, a1, a2 = f32(bright + beta), f32(2.0 * rise), f32(bright - beta)
            b0 = f32(A * f32(dark + beta))
            b1 = f32(f32(2.0 * A) * fall)
            b2 = f32(A * f32(dark - beta))
            r = f32(1.0 / a0)
            g = r
        else:
            a0, a1, a2 = f32(dark + beta), f32(2.0 * fall), f32(dark - beta)
            b0, b1, b2 = f32(bright + beta), f32(2.0 * rise), f32(bright - beta)
            r = f32(1.0 / a0)
            g = f32(A / a0)

        def step(x, v1, v2):
            v = f32(x - f32(f32(f32(a1 * v1) + f32(a2 * v2)) * r))
            y = f32(f32(f32(f32(b0 * v) + f32(b1 * v1)) + f32(b2 * v2)) * g)
            return v, y
        return step
    return section


def model(section, signal, rate, controls, changes=()):
    """Runs signal in blocks of 64; changes are (block, {control: value})
    applied from the start of that block."""
    controls = dict(controls)
    changes = dict(changes)
    scale = freq_scale(rate)
    v1 = v2 = 0.0
    out = []
    for start in range(0, len(signal), 64):
        controls.update(changes.get(start // 64, {}))
        step = section(scale, controls)
        for x in signal[start:start + 64]:
            v, y = step(x, v1, v2)
            out.append(y)
            v1, v2 = v, v1
    return out


# The same filters from the cookbook's formulas in double precision, as the
# five coefficients of biquad~: w = x + fb1 w1 + fb2 w2, y = ff1 w + ff2 w1 + ff3 w2.

def cookbook(kind, rate, controls):
    w0 = freq_scale(rate) * controls["Freq"]
    cos, alpha = math.cos(w0), math.sin(w0) / (2.0 * controls["Q"])
    if kind == "lowpass":
        b = [(1 - cos) / 2, 1 - cos, (1 - cos) / 2]
        a = [1 + alpha, -2 * cos, 1 - alpha]
    else:
        A = 10.0 ** (controls["Gain"] / 40.0)
        k = 2 * math.sqrt(A) * alpha
        if kind == "highshelf":
            b = [A * ((A + 1) + (A - 1) * cos + k), -2 * A * ((A - 1) + (A + 1) * cos),
                 A * ((A + 1) + (A - 1) * cos - k)]
            a = [(A + 1) - (A - 1) * cos + k, 2 * ((A - 1) - (A + 1) * cos),
                 (A + 1) - (A - 1) * cos - k]
        else:
            b = [A * ((A + 1) - (A - 1) * cos + k), 2 * A * ((A - 1) - (A + 1) * cos),
                 A * ((A + 1) - (A - 1) * cos - k)]
            a = [(A + 1) + (A - 1) * cos + k, -2 * ((A - 1) + (A + 1) * cos),
                 (A + 1) + (A - 1) * cos - k]
    return [-a[1] / a[0], -a[2] / a[0], b[0] / a[0], b[1] / a[0], b[2] / a[0]]


def rounding_bound(rate, controls):
    """The two sections round differently. Coefficients rounded to float32
    move poles near z = 1 by about 2^-24 / (1 - cos w) relatively, so that is
    how far apart single-precision versions of one filter may drift: a few
    times it, relative to the peak. Any wrong coefficient strays far more."""
    return 8 * 2.0 ** -24 / (1 - math.cos(freq_scale(rate) * controls["Freq"]))


def beside_biquad(name, kind, controls, rate, length=8192):
    """Runs the object and biquad~ side by side on the same noise; returns
    both outputs."""
    coefficients = " ".join("%.17g" % k for k in cookbook(kind, rate, controls))
    p = Patch()
    noise = p.obj("noise~")
    level = p.obj("*~ 0.5")
    box = p.obj(name)
    reference = p.obj("biquad~ " + coefficients)
    p.connect(noise, 0, level, 0)
    p.connect(level, 0, box, 1)
    p.connect(level, 0, reference, 0)
    receive = p.obj("r zobj")
    p.connect(receive, 0, box, 0)
    start = p.obj("r zstart")
    for source, table in ((box, "zelta"), (reference, "reference")):
        p.obj("table %s %d" % (table, length))
        writer = p.obj("tabwrite~ " + table)
        p.connect(source, 1 if source == box else 0, writer, 0)
        p.connect(start, 0, writer, 0)
    filer = p.obj("soundfiler")
    p.connect(p.obj("r zsf"), 0, filer, 0)
    order = p.obj("t b b b")
    p.connect(p.obj("loadbang"), 0, order, 0)
    settings = p.msg("; " + "; ".join("zobj %s %r" % item for item in controls.items()))
    p.connect(order, 2, settings, 0)
    p.connect(order, 1, p.msg("; pd dsp 1"), 0)
    p.connect(order, 0, p.msg("; zstart bang"), 0)
    end = p.obj("delay %d 1 samp" % (length + 256))
    p.connect(order, 0, end, 0)
    p.connect(end, 0, p.msg("; zsf write -bytes 4 out.wav zelta reference; pd quit"), 0)
    with tempfile.TemporaryDirectory() as tmp:
        run_pd(p.text(), rate=rate, directory=tmp)
        return read_wav(os.path.join(tmp, "out.wav"))


OBJECTS = {
    # name: (model section, cookbook kind, listing, settings, a change at block 16)
    "Mufflor~": (mufflor_section, "lowpass", [
        "hslider /Mufflor/Freq 1000 1000 100 10000 1",
        "hslider /Mufflor/Q 1 1 0.01 100 0.01",
    ], {"Freq": 2500.0, "Q": 4.0}, {"Freq": 9000.0, "Q": 0.7}),
    "Trebletilt~": (shelf_section(True), "highshelf", [
        "hslider /Trebletilt/Freq 1000 1000 100 20000 1",
        "hslider /Trebletilt/Gain 0 0 -10 10 0.1",
        "hslider /Trebletilt/Q 1 1 0.01 100 0.01",
    ], {"Freq": 3000.0, "Gain": 7.5, "Q": 0.8}, {"Freq": 12000.0, "Gain": -4.0}),
    "Basstilt~": (shelf_section(False), "lowshelf", [
        "hslider /Basstilt/Freq 1000 1000 100 10000 1",
        "hslider /Basstilt/Gain 0 0 -10 10 0.1",
        "hslider /Basstilt/Q 1 1 0.01 100 0.01",
    ], {"Freq": 250.0, "Gain": 9.0, "Q": 1.5}, {"Freq": 800.0, "Gain": -6.0}),
}


def messages(controls):
    return ["%s %r" % item for item in controls.items()]


class Filters(PdTestCase):
    def test_load_lines(self):
        for name in OBJECTS:
            self.assertEqual(load_line(name), ["[zelta] %s: 1 inputs, 1 outputs" % name])

    def test_listings(self):
        for name, (_, _, expected, _, _) in OBJECTS.items():
            self.assertEqual(listing(name), expected, name)

    def test_audio_matches_the_float32_model_at_three_rates(self):
        x = steps(4096)
        for name, (section, _, _, settings, change) in OBJECTS.items():
            for rate in (44100, 48000, 192000):
                with self.subTest(object=name, rate=rate):
                    result = render(name, inputs=[x], rate=rate, before_dsp=messages(settings),
                                    messages=[(1024, m) for m in messages(change)])
                    expected = model(section, x, rate, settings, [(16, change)])
                    self.assertSamplesEqual(result.outputs[0], expected,
                                            "%s at %d Hz" % (name, rate))

    def test_defaults_are_what_the_listing_says(self):
        x = steps(1024)
        for name, (section, _, _, _, _) in OBJECTS.items():
            defaults = {"Freq": 1000.0, "Q": 1.0, "Gain": 0.0}
            self.assertSamplesEqual(render(name, inputs=[x]).outputs[0],
                                    model(section, x, 44100, defaults), name)

    def test_each_filter_is_the_cookbook_filter_biquad_runs(self):
        cases = [
            ("Mufflor~", {"Freq": 2000.0, "Q": 3.0}),
            ("Mufflor~", {"Freq": 8000.0, "Q": 0.6}),
            ("Trebletilt~", {"Freq": 2500.0, "Gain": 9.0, "Q": 0.707}),
            ("Trebletilt~", {"Freq": 600.0, "Gain": -10.0, "Q": 2.0}),
            ("Basstilt~", {"Freq": 300.0, "Gain": 10.0, "Q": 0.707}),
            ("Basstilt~", {"Freq": 4000.0, "Gain": -7.0, "Q": 1.3}),
        ]
        for name, controls in cases:
            for rate in (44100, 48000):
                with self.subTest(object=name, rate=rate, **controls):
                    ours, theirs = beside_biquad(name, OBJECTS[name][1], controls, rate)
                    peak = max(abs(y) for y in theirs)
                    self.assertGreater(peak, 0.05, "the reference is silent")
                    worst = max(abs(a - b) for a, b in zip(ours, theirs))
                    self.assertLessEqual(worst, rounding_bound(rate, controls) * peak,
                                         "%s strays from biquad~ by %g at peak %g"
                                         % (name, worst, peak))


if __name__ == "__main__":
    unittest.main()
