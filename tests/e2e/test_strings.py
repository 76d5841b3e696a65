"""Lyrion~, Harp~ and Selfstrum~ in Pd: load lines, control listings, pins,
and audio that matches float32 models of the instruments sample for sample,
played through control messages."""

import math
import unittest

from models import ObjectChecks, PinChecks, clamp_rate
from zeltapd import PdTestCase, f32, listing, load_line, pins, render

INT32_MAX = 2 ** 31 - 1
NOISE_SCALE = f32(4.65661e-10)


def noise_step(state):
    """The shared generator, modulo 2^32; returns (state, signed sample)."""
    state = (state * 1103515245 + 12345) & 0xFFFFFFFF
    return state, f32(state - 2 ** 32 if state >= 2 ** 31 else state)


def saturate(v):
    """Float to int32 toward zero; NaN gives 0, beyond the range its ends."""
    if v != v:
        return 0
    if v >= 2.0 ** 31:
        return INT32_MAX
    if v < -2.0 ** 31:
        return -2 ** 31
    return int(v)


class String:
    """One Karplus-Strong string: its line, its history and its trigger."""

    def __init__(self, length, offset, decrement):
        self.line = [0.0] * length
        self.offset, self.decrement = offset, f32(decrement)
        self.out = [0.0, 0.0]  # previous, the one before
        self.gate = self.burst = 0.0

    def step(self, gate, noise, gain, feedback, w):
        onset = 1 if gate - self.gate > 0 else 0
        self.gate = gate
        self.burst = f32(f32(onset - (self.decrement if self.burst > 0 else 0.0)) + self.burst)
        excitation = f32((noise if self.burst > 0 else 0.0) * gain)
        mask = len(self.line) - 1
        self.line[w & mask] = f32(excitation + feedback(self.out[0], self.out[1]))
        self.out = [self.line[(w - self.offset) & mask], self.out[0]]
        return self.out[0]


HARP = [  # position, line length, D, decrement, gain to output 0, gain to output 1
    (0.0625, 128, 99, 0.00997732, 0.968246, 0.25),
    (0.1875, 128, 86, 0.0114609, 0.901388, 0.433013),
    (0.3125, 128, 74, 0.0131652, 0.829156, 0.559017),
    (0.4375, 128, 65, 0.0151228, 0.75, 0.661438),
    (0.5625, 64, 56, 0.0173715, 0.661438, 0.75),
    (0.6875, 64, 49, 0.0199546, 0.559017, 0.829156),
    (0.8125, 64, 42, 0.0229219, 0.433013, 0.901388),
    (0.9375, 64, 36, 0.0263303, 0.25, 0.968246),
]


def harp_model(length, changes, block=64):
    """Both outputs of the strummed harp; changes maps a block start to the
    control values set there."""
    cells = {"Attenuation": 0.005, "Hand": 0.0, "Level": 0.5}
    strings = [String(size, d, r) for _, size, d, r, _, _ in HARP]
    noise, position, out0, out1 = 0, 0.0, [], []
    for n in range(length):
        if n % block == 0:
            cells.update(changes.get(n, {}))
            loop = f32(f32(1.0 - f32(cells["Attenuation"])) * 0.5)
            level = f32(cells["Level"])
            gain = f32(f32(level * level) * NOISE_SCALE)
            hand_step = f32(f32(0.1) * f32(cells["Hand"]))
        noise, sample = noise_step(noise)
        previous, position = position, f32(f32(f32(0.9) * position) + hand_step)
        hi, lo = max(position, previous), min(position, previous)
        sums = [None, None]
        for (t, _, _, _, g0, g1), s in zip(HARP, strings):
            crossed = 1 if lo < f32(t) and hi > f32(t) else 0
            v = s.step(crossed, sample, gain, lambda a, b: f32(loop * f32(a + b)), n)
            for c, g in enumerate((g0, g1)):
                term = f32(f32(g) * v)
                sums[c] = term if sums[c] is None else f32(sums[c] + term)
        out0.append(sums[0])
        out1.append(sums[1])
    return out0, out1


SELFSTRUM = [  # note, line length, D, decrement, loop coefficient, mix gain; in state order
    (4, 256, 224, 0.00444439, 0.495614, 1.0),
    (1, 512, 336, 0.00296628, 0.493443, 1.0),
    (2, 512, 299, 0.00332953, 0.494154, 1.08842),
    (3, 512, 266, 0.00373727, 0.494788, 1.08842),
]


def selfstrum_model(x, rate, changes, block=64):
    """The self-playing harp on input x at the given sampling rate."""
    cells = {"Master": 0.0, "Note": 0.0, "Rate": 360.0, "Timbre": 0.0}
    half = 30 * clamp_rate(rate)
    strings = [String(size, d, r) for _, size, d, r, _, _ in SELFSTRUM]
    pattern = [0.0] * 16
    noise = counter = tick = change = index = note_previous = 0
    y = []
    for n, sample in enumerate(x):
        if n % block == 0:
            cells.update(changes.get(n, {}))
            master = f32(f32(1.28897) * f32(cells["Master"]))
            timbre = f32(cells["Timbre"])
            newer, older = f32(1.0 + timbre), f32(1.0 - timbre)
            note_now = saturate(f32(cells["Note"]))
            record = f32(note_now)
            rate_cell = f32(cells["Rate"])
            quotient = f32(half / rate_cell) if rate_cell != 0 else math.copysign(math.inf, rate_cell)
            period = max(1, saturate(quotient))
            rest = record <= 0
        noise, value = noise_step(noise)
        counter = (counter + 1) % period
        tick_now = 1 if counter == 0 else 0
        change = 0 if tick == 1 else min(INT32_MAX, change + abs(note_now - note_previous))
        index = (index + tick_now) % 15
        pattern[index if tick_now and (change > 0 or rest) else 15] = record
        played = pattern[index]
        mix = None
        for (k, _, _, _, coefficient, gain), s in zip(SELFSTRUM, strings):
            match = 1 if abs(f32(played - k)) < 0.5 else 0
            feedback = lambda a, b, c=f32(coefficient): f32(c * f32(f32(older * b) + f32(newer * a)))
            term = f32(f32(gain) * s.step(match, value, NOISE_SCALE, feedback, n))
            mix = term if mix is None else f32(mix + term)
        y.append(f32(sample + f32(master * mix)))
        note_previous, tick = note_now, tick_now
    return y


def pd_float(text):
    """A number as a Pd message carries it: float32, infinite beyond its range."""
    v = float(text)
    return math.copysign(math.inf, v) if abs(v) > 3.4028234663852886e38 else f32(v)


def messages_of(changes):
    return [(t, "%s %r" % (name, value)) for t, cells in sorted(changes.items())
            for name, value in cells.items()]


class Harps(PdTestCase):
    def test_load_lines(self):
        for name in ("Lyrion", "Harp"):
            with self.subTest(name=name):
                self.assertEqual(load_line(name + "~"), ["[zelta] %s~: 0 inputs, 2 outputs" % name])

    def test_listing(self):
        for name in ("Lyrion", "Harp"):
            with self.subTest(name=name):
                self.assertEqual(listing(name + "~"), [
                    "hslider /%s/Attenuation 0.005 0.005 0 0.01 0.001" % name,
                    "hslider /%s/Hand 0 0 0 1 0.01" % name,
                    "hslider /%s/Level 0.5 0.5 0 1 0.01" % name,
                ])

    def test_pins(self):
        for name in ("Lyrion~", "Harp~"):
            with self.subTest(name=name):
                self.assertEqual(pins(name), (1, 3), "the main inlet alone; control + 2 outlets")

    def test_a_hand_sweep_matches_the_model(self):
        # Up across all strings, part way down, then up again with other settings.
        changes = {0: {"Hand": 1.0}, 1024: {"Hand": 0.3},
                   2048: {"Hand": 0.9, "Attenuation": 0.0, "Level": 0.8}, 3072: {"Hand": 0.0}}
        expected = harp_model(4096, changes)
        self.assertGreater(max(abs(v) for v in expected[0]), 0.01, "the model is silent")
        for name, rate in (("Lyrion~", 44100), ("Harp~", 48000), ("Lyrion~ 96000", 96000)):
            with self.subTest(name=name, rate=rate):
                result = render(name, length=4096, outputs=2, rate=rate,
                                messages=messages_of(changes))
                self.assertSamplesEqual(result.outputs[0], expected[0], "output 0 of " + name)
                self.assertSamplesEqual(result.outputs[1], expected[1], "output 1 of " + name)


class Selfstrum(ObjectChecks, PinChecks, PdTestCase):
    OBJECT = "Selfstrum~"
    LOAD_LINE = "[zelta] Selfstrum~: 1 inputs, 1 outputs"
    LISTING = [
        "hslider /Selfstrum/Master 0 0 0 1 0.01",
        "hslider /Selfstrum/Note 0 0 0 4 1",
        "hslider /Selfstrum/Rate 360 360 120 640 1",
        "hslider /Selfstrum/Timbre 0 0 0 1 0.01",
    ]
    PINS, PINS_NOTE = (2, 2), "main inlet + 1 signal inlet, 2 outlets"

    def test_a_recorded_loop_matches_the_model(self):
        # Fast steps (Rate far above its slider range) so the loop comes round
        # within the render; the input passes through with the strings added.
        signal = [f32(0.05 * math.sin(0.02 * n)) for n in range(8192)]
        changes = {0: {"Master": 1.0, "Rate": 6000.0, "Note": 1.0}, 640: {"Note": 3.0},
                   1280: {"Note": 4.0, "Timbre": 0.5}, 2560: {"Note": 2.0},
                   4480: {"Note": 0.0}, 5120: {"Note": 3.0}}
        for rate in (44100, 48000, 96000):
            with self.subTest(rate=rate):
                expected = selfstrum_model(signal, rate, changes)
                self.assertNotEqual(expected, signal, "the model plays nothing")
                result = render("Selfstrum~", inputs=[signal], rate=rate,
                                messages=messages_of(changes))
                self.assertSamplesEqual(result.outputs[0], expected, "Selfstrum~ at %d Hz" % rate)

    def test_unusable_rates_and_notes_play_on(self):
        # Rates that leave no whole-sample step give one-sample steps (or a
        # clock all but stopped for Rate 0); notes beyond int32 saturate.
        signal = [0.0] * 2048
        for rate, note in (("1e+09", "1"), ("0", "2"), ("-360", "3"), ("1e+39", "4"),
                           ("360", "1e+30"), ("360", "-1e+30")):
            with self.subTest(rate=rate, note=note):
                changes = {0: {"Master": 1.0, "Rate": pd_float(rate), "Note": pd_float(note)},
                           1024: {"Note": -pd_float(note)}}
                result = render("Selfstrum~", inputs=[signal],
                                messages=[(0, "Master 1"), (0, "Rate " + rate), (0, "Note " + note),
                                          (1024, "Note %r" % -float(note))])
                self.assertSamplesEqual(result.outputs[0], selfstrum_model(signal, 44100, changes))


if __name__ == "__main__":
    unittest.main()
