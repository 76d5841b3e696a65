"""Back to normal within 1.2 s in Pd: after a value far out of range or a
burst of huge input, once the defaults return, the output is finite and at
most 1000 from 1.2 s on, and an effect's level is within 10x of the same
patch that never saw the abuse. The render records through tabwrite~, which
writes values beyond 2^64 as 0: an output that should sound but is silent
counts as a fault too."""

import math
import unittest

from zeltapd import PdTestCase, f32, render

RATE = 48000
RECOVERY = int(1.2 * RATE)  # samples from the defaults' return to the promise
HOLD = 2 * RATE             # how long the promise is checked for
PEAK = 1000.0


def noise(length, seed=12345, amplitude=0.5):
    """Deterministic noise in -amplitude..amplitude."""
    x, state = [], seed
    for _ in range(length):
        state = (state * 1664525 + 1013904223) % 2**32
        signed = state - 2**32 if state >= 2**31 else state
        x.append(f32(signed / 2**31 * amplitude))
    return x


def rms(samples):
    return math.sqrt(sum(v * v for v in samples) / len(samples))


def hand_sweeps(length, period=RATE // 2):
    """Hand across the strings and back, a sweep every period samples from
    the first sample on."""
    return [(t, "Hand %d" % (1 - (t // period) % 2)) for t in range(0, length, period)]


class Recovery(PdTestCase):
    def check_promise(self, output, restored, what, twin=None):
        """From 1.2 s after `restored` on: finite, within PEAK, and (with a
        twin) each tenth of a second within 10x of the twin's level."""
        start = restored + RECOVERY
        after = output[start:start + HOLD]
        self.assertEqual(len(after), HOLD, "%s: the render is too short" % what)
        self.assertTrue(all(math.isfinite(v) for v in after), "%s: not finite" % what)
        peak = max(abs(v) for v in after)
        self.assertLessEqual(peak, PEAK, "%s: peak %g 1.2 s after the defaults" % (what, peak))
        self.assertGreater(peak, 0.0, "%s: silent 1.2 s after the defaults" % what)
        if twin is None:
            return
        window = RATE // 10
        for at in range(start, start + HOLD, window):
            level = rms(output[at:at + window])
            reference = rms(twin[at:at + window])
            self.assertGreater(reference, 0.0, "%s: the twin is silent" % what)
            self.assertLessEqual(level / reference, 10.0,
                                 "%s: %g times the twin's level at %.2f s after the defaults"
                                 % (what, level / reference, (at - restored) / RATE))
            self.assertGreaterEqual(level / reference, 0.1,
                                    "%s: %g times the twin's level at %.2f s after the defaults"
                                    % (what, level / reference, (at - restored) / RATE))

    def test_roomwash_after_room_size_101(self):
        restored = RATE // 4
        x = noise(restored + RECOVERY + HOLD)
        abused = render("Roomwash~", inputs=[x], rate=RATE,
                        messages=[(0, "Room-Size 101"), (restored, "Room-Size 0.5")])
        twin = render("Roomwash~", inputs=[x], rate=RATE)
        self.check_promise(abused.outputs[0], restored, "Room-Size 101", twin.outputs[0])

    def test_roomwash_after_a_burst_of_1e30(self):
        burst = int(0.19 * RATE)
        x = noise(burst + RECOVERY + HOLD)
        twin = render("Roomwash~", inputs=[x], rate=RATE)
        x[:burst] = [1e30] * burst
        abused = render("Roomwash~", inputs=[x], rate=RATE)
        self.check_promise(abused.outputs[0], burst, "a burst of 1e30", twin.outputs[0])

    def test_harp_after_level_3e9(self):
        restored = RATE // 2
        length = restored + RECOVERY + HOLD
        result = render("Harp~", length=length, outputs=2, rate=RATE,
                        messages=[(0, "Level 3e9")] + hand_sweeps(length)
                        + [(restored, "Level 0.5")])
        for channel in (0, 1):
            self.check_promise(result.outputs[channel], restored, "Level 3e9, outlet %d" % channel)

    def test_selfstrum_after_every_control_at_its_top_and_timbre_10(self):
        # Every control at its top for a quarter of a second (the loop plays
        # note 4), Timbre far beyond it for a moment, then the defaults, the
        # strings left audible (Master 1) and the loop still playing.
        top = RATE // 4
        restored = top + RATE // 20
        x = noise(restored + RECOVERY + HOLD, amplitude=0.05)
        result = render("Selfstrum~", inputs=[x], rate=RATE,
                        messages=[(0, "Master 1"), (0, "Note 4"), (0, "Rate 640"),
                                  (0, "Timbre 1"), (top, "Timbre 10"), (restored, "Note 0"),
                                  (restored, "Rate 360"), (restored, "Timbre 0"),
                                  (restored + RATE // 2, "Note 2")])
        self.check_promise(result.outputs[0], restored, "Timbre 10")

if __name__ == "__main__":
    unittest.main()
