"""Object creation in Pd: creation arguments, pins, and what an allocation
failure leaves (an inert object, a missing control, silent hold buffers)."""

import unittest

from zeltapd import PdTestCase, escape, pins, render, run_pd

IMPULSE = [1.0] + [0.0] * 255


class CreationArguments(PdTestCase):
    def test_rate_and_instance_name_in_any_order(self):
        # Pd runs at 32000 Hz; an echo of 1 ms shows the rate the object uses,
        # the error line its name, the listing its paths.
        cases = [
            ("", 32, "Monorepeat~", ""),
            ("48000", 48, "Monorepeat~", ""),
            ("left", 32, "Monorepeat~ left", "/left"),
            ("left 48000", 48, "Monorepeat~ left", "/left"),
            ("48000 left", 48, "Monorepeat~ left", "/left"),
            ("0", 32, "Monorepeat~", ""),
            ("-5", 32, "Monorepeat~", ""),
            ("22050 48000", 48, "Monorepeat~", ""),
            ("a b", 32, "Monorepeat~ b", "/b"),
            ("48000 left 22050 right", 22, "Monorepeat~ right", "/right"),
            ("1e30", 192, "Monorepeat~", ""),
        ]
        for args, interval, name, prefix in cases:
            with self.subTest(args=args):
                result = render(("Monorepeat~ " + args).strip(), inputs=[IMPULSE], rate=32000,
                                before_dsp=["feedback 100", "millisecond 1", "feedback x",
                                            "millisecond"])
                self.assertEqual(result.outputs[0][interval], 1.0, "echo interval")
                self.assertEqual(result.errors,
                                 ["error: [zelta] %s: bad control argument: feedback" % name])
                self.assertEqual(result.replies,
                                 ["%s/echo-simple/echo-1000/millisecond 1" % prefix])

    def test_pins(self):
        self.assertEqual(pins("Monorepeat~"), (2, 2))
        self.assertEqual(pins("Splittest~"), (2, 3))
        self.assertEqual(pins("Activetest~"), (1, 2), "the main inlet stays without inputs")


class RateWarning(PdTestCase):
    """An object made for another rate than Pd's keeps it, and says so once
    per object and per change of the rate its signals run at."""

    def console_of(self, boxes, dsp_script):
        """Each box in the main patch and again inside a subpatch upsampled
        by 2 ([block~ 64 1 2]); DSP switched as the script says."""
        lines = ["#N canvas 0 0 450 300 12;"]
        for i, box in enumerate(boxes):
            lines.append("#X obj 10 %d %s;" % (10 + 30 * i, box))
        lines += ["#N canvas 0 0 450 300 up 0;", "#X obj 10 10 block~ 64 1 2;"]
        for i, box in enumerate(boxes):
            lines.append("#X obj 10 %d %s;" % (40 + 30 * i, box))
        lines += ["#X restore 200 10 pd up;",
                  "#X msg 200 200 %s;" % escape("; " + " ; ".join(dsp_script) + " ; pd quit"),
                  "#X obj 200 170 loadbang;",
                  "#X connect %d 0 %d 0;" % (len(boxes) + 2, len(boxes) + 1)]
        console = run_pd("\n".join(lines) + "\n", rate=44100)
        return [l for l in console.splitlines() if l.startswith("warning:")]

    def test_one_line_per_object_and_rate_none_where_the_rates_agree(self):
        boxes = ["Monorepeat~ 48000 left", "Roomwash~ 44100", "Mufflor~ 88200",
                 "Harp~", "Tonewarp~ right", "Duorepeat~ 1"]
        warnings = self.console_of(boxes, ["pd dsp 1", "pd dsp 0", "pd dsp 1"])
        expected = ["warning: [zelta] %s: created for %s Hz, running at %d Hz"
                    % (name, rate, running)
                    for name, rate in [("Monorepeat~ left", 48000), ("Duorepeat~", 1)]
                    for running in (44100, 88200)]
        expected += ["warning: [zelta] Roomwash~: created for 44100 Hz, running at 88200 Hz",
                     "warning: [zelta] Mufflor~: created for 88200 Hz, running at 44100 Hz"]
        self.assertEqual(sorted(warnings), sorted(expected))


def create_after_failing(nth, messages=("bang", "gain")):
    """Arms the allocation seam to fail the nth allocation, then creates a
    Seamtest~ box by message and talks to it; returns the console."""
    script = ["; zarm zelta-fail %d" % nth,
              "; pd-seam.pd obj 10 200 Seamtest~",
              "; pd-seam.pd connect 3 0 6 0",
              "; pd-seam.pd connect 6 0 2 0",
              "; zarm zelta-fail 0"]
    script += ["; zobj " + m for m in messages]
    script += ["; pd quit"]
    text = "\n".join([
        "#N canvas 0 0 450 300 12;",
        "#X obj 10 10 Seamtest~;",
        "#X obj 10 30 r zarm;",
        "#X obj 10 50 print reply;",
        "#X obj 10 70 r zobj;",
        "#X obj 10 90 loadbang;",
        "#X msg 10 110 %s;" % " ".join(part.replace(";", "\\;") for part in script),
        "#X connect 1 0 0 0;",
        "#X connect 4 0 5 0;",
    ]) + "\n"
    return run_pd(text, name="seam.pd")


class AllocationFailure(PdTestCase):
    def test_failure_during_creation_leaves_an_inert_silent_object(self):
        # Creation allocates the name, the processor, the registry, its box
        # path, and the three vector arrays, in that order.
        for nth in range(1, 8):
            with self.subTest(allocation=nth):
                console = create_after_failing(nth)
                lines = console.splitlines()
                self.assertEqual([l for l in lines if "[zelta]" in l],
                                 ["[zelta] Seamtest~: 1 inputs, 1 outputs"], "nothing printed")
                self.assertIn("(Seamtest~->print) connection failed", console, "no outlets")
                self.assertFalse([l for l in lines if l.startswith("reply:")], "deaf to messages")

    def test_a_control_whose_record_cannot_be_stored_is_left_out(self):
        # After the arrays: the box path (2 allocations), then the first
        # control's record (1) and its path (3).
        console = create_after_failing(10)
        self.assertEqual([l for l in console.splitlines() if l.startswith("reply:")],
                         ["reply: hslider /Seamtest/other 0.5 0.5 0 1 0.1"])
        console = create_after_failing(12, ("bang", "gain", "other"))
        self.assertEqual([l for l in console.splitlines() if l.startswith("reply:")],
                         ["reply: hslider /Seamtest/other 0.5 0.5 0 1 0.1",
                          "reply: /Seamtest/other 0.5"], "an unnamed control cannot be reached")
        console = create_after_failing(8)
        self.assertIn("reply: hslider /gain 1 1 0 1 0.1", console, "box path left out")

    def test_failed_hold_buffers_leave_the_object_silent(self):
        x = [0.5] * 640
        # The first dsp call allocates the save area, then the hold buffer.
        result = render("Seamtest~", inputs=[x], before_dsp=["zelta-fail 2"],
                        messages=[(320, "bang; pd dsp 0; pd dsp 1")])
        self.assertSamplesEqual(result.outputs[0], [0.0] * 640, "silent, and not reallocated later")
        self.assertEqual(len(result.replies), 2, "still answers messages")

    def test_failed_save_area_resets_the_controls(self):
        x = [0.5] * 128
        result = render("Seamtest~", inputs=[x], before_dsp=["gain 0.25", "zelta-fail 1"])
        self.assertSamplesEqual(result.outputs[0], x, "gain back at its default 1")
        kept = render("Seamtest~", inputs=[x], before_dsp=["gain 0.25"])
        self.assertSamplesEqual(kept.outputs[0], [0.125] * 128, "without a failure the value is kept")


if __name__ == "__main__":
    unittest.main()
