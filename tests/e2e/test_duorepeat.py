"""Duorepeat~ in Pd: its load line, its controls, its pins, and the echo of
each channel."""

import unittest

from models import ObjectChecks, PinChecks, echo_model, steps
from zeltapd import PdTestCase, f32, render


class Duorepeat(ObjectChecks, PinChecks, PdTestCase):
    OBJECT = "Duorepeat~"
    LOAD_LINE = "[zelta] Duorepeat~: 2 inputs, 2 outputs"
    LISTING = [
        "hslider /duorepeat/Delay 0 0 0 1000 0.1",
        "hslider /duorepeat/Feedback 0 0 0 1 0.01",
    ]
    PINS, PINS_NOTE = (3, 3), "main inlet + 2 signal inlets, 3 outlets"

    def test_each_channel_echoes_itself_every_48_delay_plus_1_samples(self):
        left = steps(2500)
        right = [f32(0.25 if n % 300 < 20 else 0.0) for n in range(2500)]
        # The interval is the same number of samples at every rate.
        for rate in (44100, 48000, 96000):
            with self.subTest(rate=rate):
                result = render("Duorepeat~", inputs=[left, right], rate=rate,
                                before_dsp=["Delay 10", "Feedback 0.6"])
                self.assertSamplesEqual(result.outputs[0], echo_model(left, 481, f32(0.6)),
                                        "left echo at %d Hz" % rate)
                self.assertSamplesEqual(result.outputs[1], echo_model(right, 481, f32(0.6)),
                                        "right echo at %d Hz" % rate)

    def test_defaults_pass_both_channels(self):
        left = [f32(0.001 * n) for n in range(300)]
        right = [f32(-0.002 * n) for n in range(300)]
        result = render("Duorepeat~", inputs=[left, right])
        self.assertSamplesEqual(result.outputs[0], left, "left")
        self.assertSamplesEqual(result.outputs[1], right, "right")


if __name__ == "__main__":
    unittest.main()
