"""Monorepeat~ in Pd: its load line, its controls, and the echo it makes."""

import unittest

from models import ObjectChecks, echo_model, steps
from zeltapd import PdTestCase, f32, render


class Monorepeat(ObjectChecks, PdTestCase):
    OBJECT = "Monorepeat~"
    LOAD_LINE = "[zelta] Monorepeat~: 1 inputs, 1 outputs"
    LISTING = [
        "hslider /echo-simple/echo-1000/feedback 0 0 0 100 0.1",
        "hslider /echo-simple/echo-1000/millisecond 0 0 0 1000 0.1",
    ]

    def test_echo_matches_the_recurrence_at_several_rates(self):
        signal = steps(3000)
        for rate, interval in ((44100, 441), (48000, 480), (96000, 960)):
            with self.subTest(rate=rate):
                result = render("Monorepeat~", inputs=[signal], rate=rate,
                                before_dsp=["feedback 75", "millisecond 10"])
                self.assertSamplesEqual(result.outputs[0], echo_model(signal, interval, f32(0.75)),
                                        "echo at %d Hz" % rate)

    def test_defaults_pass_the_input(self):
        signal = [f32(0.001 * n) for n in range(500)]
        self.assertSamplesEqual(render("Monorepeat~", inputs=[signal]).outputs[0], signal)


if __name__ == "__main__":
    unittest.main()
