"""The control messages of every object, seen from a patch: the bang listing,
reads and sets by full and partial paths, the error line, and "active"."""

import unittest

from zeltapd import PdTestCase, render


def replies(obj, messages, outputs=1, inputs=([0.0] * 64,)):
    """Sends messages to a fresh object before DSP starts; returns what the
    control outlet printed and the console's error lines."""
    result = render(obj, inputs=inputs, length=64, outputs=outputs, before_dsp=messages)
    return result.replies, result.errors


FEEDBACK = "/left/echo-simple/echo-1000/feedback"


class Messages(PdTestCase):
    def test_reads_and_sets_by_full_and_partial_paths(self):
        got, errors = replies("Monorepeat~ left", [
            "feedback",
            "left/echo-simple/echo-1000/feedback 50", "feedback",
            "echo-1000/feedback 25", "/left/echo-simple/echo-1000/feedback",
            "echo-simple/echo-1000/feedback 12.5", "echo-simple/echo-1000/feedback",
            "/echo-simple/echo-1000/feedback 99", "millisecond 0.5", "millisecond",
        ])
        self.assertEqual(got, [
            FEEDBACK + " 0", FEEDBACK + " 50", FEEDBACK + " 25", FEEDBACK + " 12.5",
            "/left/echo-simple/echo-1000/millisecond 0.5",
        ])
        self.assertEqual(errors, [])

    def test_selectors_that_name_no_control_are_dropped_silently(self):
        result = render("Monorepeat~ left", inputs=[[0.0] * 64], before_dsp=[
            "/feedback", "back", "Feedback", "echo-1000", "left", "echo-simple",
            "/feedback 3", "back 3", "Feedback 3", "nonsense 1 2 3", "5", "list 1 2", "symbol x",
            "feedback"])
        self.assertEqual(result.replies, [FEEDBACK + " 0"], "only the last message names a control")
        self.assertNotIn("error", result.console)

    def test_bad_arguments_print_one_error_and_change_nothing(self):
        got, errors = replies("Monorepeat~ left", [
            "feedback 40", "feedback loud", "feedback 1 2", "feedback", "bang"])
        self.assertEqual(errors, [
            "error: [zelta] Monorepeat~ left: bad control argument: feedback",
            "error: [zelta] Monorepeat~ left: bad control argument: feedback",
        ])
        self.assertEqual(got[0], FEEDBACK + " 40")
        _, errors = replies("Monorepeat~", ["millisecond %s"])
        self.assertEqual(errors, ["error: [zelta] Monorepeat~: bad control argument: millisecond"],
                         "message text is never used as a format")

    def test_bang_lists_current_values_and_ignores_arguments(self):
        got, _ = replies("Monorepeat~ 48000", ["millisecond 333.5", "bang 1 2"])
        self.assertEqual(got, [
            "hslider /echo-simple/echo-1000/feedback 0 0 0 100 0.1",
            "hslider /echo-simple/echo-1000/millisecond 333.5 0 0 1000 0.1",
        ])

    def test_every_matching_control_is_read_and_set(self):
        got, _ = replies("Splittest~", ["gain", "gain 0.25", "inner-box/gain 0.75", "bang"],
                         outputs=2)
        self.assertEqual(got, [
            "/split/gain 1", "/split/inner-box/gain 0.5",
            "hslider /split/gain 0.25 1 0 1 0.1", "hslider /split/inner-box/gain 0.75 0.5 0 1 0.1",
        ])

    def test_a_selector_sent_again_finds_the_same_controls(self):
        # The same selectors many times over with changing values, mixed
        # with others, the partial and full forms, reads, a bad argument and
        # a name of no control: every read reports the value last set.
        # selector -> which of the two controls it names
        names = {"gain": (0, 1), "inner-box/gain": (1,), "/split/gain": (0,),
                 "split/inner-box/gain": (1,)}
        state = [1.0, 0.5]
        messages, expected = [], []
        for n in range(40):
            selector = list(names)[n % 4]
            value = n * 0.5 - 3
            for k in names[selector]:
                state[k] = value
            messages += ["%s %g" % (selector, value), "gain", "nothing %g" % value, "gain x"]
            expected += ["/split/gain %g" % state[0], "/split/inner-box/gain %g" % state[1]]
        got, errors = replies("Splittest~", messages + ["bang"], outputs=2)
        self.assertEqual(got, expected + [
            "hslider /split/gain %g 1 0 1 0.1" % state[0],
            "hslider /split/inner-box/gain %g 0.5 0 1 0.1" % state[1]])
        self.assertEqual(errors, ["error: [zelta] Splittest~: bad control argument: gain"] * 80,
                         "one error per matching control, every time")

    def test_active_reads_and_truncates(self):
        got, errors = replies("Monorepeat~", [
            "active", "active 0.9", "active", "active 2", "active", "active -1.5", "active",
            "active loud", "active 1 2", "active", "active 1e30", "active", "active -1e30",
            "active"])
        self.assertEqual(got, ["active 1", "active 0", "active 2", "active -1", "active -1",
                               "active 2.14748e+09", "active -2.14748e+09"])
        self.assertEqual(errors, [])

    def test_a_control_named_active_takes_the_message_over(self):
        result = render("Activetest~", inputs=(), length=256, outputs=1,
                        before_dsp=["active 0", "active"])
        self.assertEqual(result.replies, ["/Activetest/active 0"])
        self.assertSamplesEqual(result.outputs[0], [0.0] * 256, "set the control, not faded")


if __name__ == "__main__":
    unittest.main()
