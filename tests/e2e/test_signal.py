"""The signal path in Pd: processing through the hold buffers, bypass, the
cross-fades of "active" sample by sample at several block sizes, and the
first-rate initialisation."""

import unittest

from zeltapd import PdTestCase, f32, render

RATE = 44100


def fade_blocks(rate, n):
    """Blocks in a tenth of a second: truncate(rate * 0.1 / n) in float32."""
    return int(f32(f32(rate * f32(0.1)) / n)) if n > 0 else 0


def binding_model(x, wet, n, fade_length, switches, equal_counts=True, outputs=1):
    """What the object outputs, sample by sample, for input x (one channel),
    processed signal wet (one list per output) and switches: {block index:
    new active value}. Mirrors the per-block cross-fade in float32: only a
    change of state fades, and one during a fade turns it back from where
    the mix stands."""
    active, remaining = 1, 0
    out = [[] for _ in range(outputs)]
    for b in range(len(x) // n):
        if b in switches:
            if (switches[b] != 0) != (active != 0):
                remaining = fade_length - remaining
            active = switches[b]
        block = range(b * n, (b + 1) * n)
        if remaining > 0:
            k = f32(1.0 / fade_length)
            m = remaining
            remaining -= 1
            d0, dd = f32(k * m), f32(k / n)
            for c in range(outputs):
                d = d0
                for i in block:
                    h, dry = wet[c][i], x[i]
                    if active and equal_counts:
                        v = f32(f32(h * f32(1 - d)) + f32(dry * d))
                    elif active:
                        v = f32(h * f32(1 - d))
                    elif equal_counts:
                        v = f32(f32(dry * f32(1 - d)) + f32(h * d))
                    else:
                        v = f32(h * d)
                    out[c].append(v)
                    d = f32(d - dd)
        else:
            for c in range(outputs):
                for i in block:
                    out[c].append(wet[c][i] if active else (x[i] if equal_counts else 0.0))
    return out


def test_signal(length):
    return [f32(((n * 37) % 101) / 101.0 - 0.5) for n in range(length)]


class CrossFade(PdTestCase):
    def check(self, obj, n, messages, length, outputs=1, rate=RATE):
        x = test_signal(length)
        wet = [[f32(s * f32(0.5)) for s in x]] * outputs
        result = render(obj, inputs=[x], length=length, outputs=outputs, rate=rate, block=n,
                        before_dsp=["gain 0.5"], messages=[(t, m) for t, m, _ in messages])
        switches = {t // n: value for t, _, value in messages}
        expected = binding_model(x, wet, n, fade_blocks(rate, n), switches,
                                 equal_counts=outputs == 1, outputs=outputs)
        for c in range(outputs):
            self.assertSamplesEqual(result.outputs[c], expected[c],
                                    "%s outlet %d, block %d" % (obj, c, n))
        return result

    def test_switching_off_and_on_at_block_size_64(self):
        self.check("Seamtest~", 64, [(0, "active 0", 0), (64 * 80, "active 1", 1)], 64 * 160)

    def test_switching_off_at_block_size_1(self):
        # A fade of 4410 one-sample blocks, then the dry input.
        self.check("Seamtest~", 1, [(0, "active 0", 0), (4480, "active 1", 1)], 4480 + 4600)

    def test_blocks_longer_than_a_tenth_of_a_second_switch_at_once(self):
        x = test_signal(8192 * 3)
        result = render("Seamtest~", inputs=[x], block=8192, before_dsp=["gain 0.5"],
                        messages=[(0, "active 0")])
        self.assertEqual(fade_blocks(RATE, 8192), 0)
        self.assertSamplesEqual(result.outputs[0], x, "bypass without a fade")

    def test_a_reversal_during_a_fade_turns_back_and_a_repeat_changes_nothing(self):
        self.check("Seamtest~", 64, [(0, "active 0", 0), (640, "active 1", 1),
                                     (1280, "active 1", 1), (1920, "active 2", 2),
                                     (64 * 120, "active 0", 0), (64 * 121, "active 0", 0)],
                   64 * 200)

    def test_no_switch_makes_the_output_jump(self):
        # Constant input through a wah: a repeated "active 1" leaves the
        # output as it was, and "active 0" then "active 1" within the fade
        # moves it by no more than one step of the fade.
        x = [0.5] * (64 * 400)
        quiet = render("Treadquack~", inputs=[x]).outputs[0]
        repeated = render("Treadquack~", inputs=[x], messages=[(64 * 100, "active 1")]).outputs[0]
        self.assertSamplesEqual(repeated, quiet, "a repeated active 1")
        reversed_ = render("Treadquack~", inputs=[x],
                           messages=[(64 * 100, "active 0"), (64 * 135, "active 1")]).outputs[0]
        fade = fade_blocks(RATE, 64) * 64
        jumps = [abs(b - a) for a, b in zip(reversed_[64 * 99:], reversed_[64 * 99 + 1:])]
        self.assertLess(max(jumps), 2 * 0.5 / fade + 1e-6, "a sample-to-sample jump")

    def test_differing_channel_counts_fade_to_and_from_silence(self):
        self.check("Splittest~", 64, [(0, "active 0", 0), (64 * 80, "active 1", 1)], 64 * 160,
                   outputs=2)

    def test_fade_length_follows_the_rate_the_object_runs_at(self):
        # A tenth of a second of Pd's 48000 Hz, whatever rate the object was
        # created for: none, 22050, or one far beyond any sound card's.
        self.check("Seamtest~", 64, [(0, "active 0", 0)], 64 * 90, rate=48000)
        x = test_signal(64 * 90)
        for box in ("Seamtest~ 22050", "Seamtest~ 1e+09"):
            result = render(box, inputs=[x], rate=48000, before_dsp=["gain 0.5"],
                            messages=[(0, "active 0")])
            expected = binding_model(x, [[f32(s * f32(0.5)) for s in x]], 64,
                                     fade_blocks(48000, 64), {0: 0})
            self.assertSamplesEqual(result.outputs[0], expected[0], "fade of " + box)
        self.assertEqual(fade_blocks(48000, 64), 75)


    def test_a_rebuild_that_ends_the_fade_switches_at_once(self):
        # Blocks of 8192 leave no room for a fade: the running one ends and
        # the object is bypassed straight away, with nothing undefined on the way.
        x = test_signal(64 * 400)
        result = render("Seamtest~", inputs=[x], before_dsp=["gain 0.5"],
                        messages=[(0, "active 0"), (640, "bang; zblock set 8192; pd dsp 1")])
        out = result.outputs[0]
        self.assertTrue(all(abs(v) <= 0.5 for v in out), "samples outside the signal's range")
        self.assertSamplesEqual(out[1024:16384], x[1024:16384], "bypass after the rebuild")

    def test_a_rebuild_that_shortens_the_fade_keeps_it_within_its_ends(self):
        # From blocks of 1 (a fade of 4410 blocks) to blocks of 64 (68) mid-fade.
        x = test_signal(64 * 200)
        result = render("Seamtest~", inputs=[x], block=1, before_dsp=["gain 0.5"],
                        messages=[(0, "active 0"), (640, "bang; zblock set 64; pd dsp 1")])
        self.assertTrue(all(abs(v) <= 0.5 for v in result.outputs[0]),
                        "the fade mixed beyond its ends")
        self.assertSamplesEqual(result.outputs[0][-64 * 20:], x[-64 * 20:], "bypass after the fade")


class Bypass(PdTestCase):
    def test_bypassed_object_outputs_its_input_exactly(self):
        x = test_signal(64 * 90)
        result = render("Monorepeat~", inputs=[x], before_dsp=["feedback 100", "millisecond 1"],
                        messages=[(0, "active 0")])
        self.assertSamplesEqual(result.outputs[0][64 * 68:], x[64 * 68:], "after the fade")

    def test_state_stays_frozen_while_bypassed(self):
        # An impulse enters the echo, the object is switched off before the
        # first repeat and on again much later: the repeat comes out then.
        x = [1.0] + [0.0] * (64 * 400 - 1)
        result = render("Monorepeat~ 44100", inputs=[x], before_dsp=["feedback 50",
                        "millisecond 200"], messages=[(64, "active 0"), (64 * 300, "active 1")])
        out = result.outputs[0]
        self.assertEqual(out[0], 1.0)
        # The echo ran for 69 blocks (one, then the fade) before it froze.
        ran = 64 * 69
        repeat = 64 * 300 + 8820 - ran
        self.assertEqual([i for i, v in enumerate(out) if v != 0.0], [0, repeat],
                         "the repeat should come %d samples after switching on" % (8820 - ran))
        self.assertEqual(out[repeat], 0.5)


class FirstRate(PdTestCase):
    def test_values_set_before_dsp_survive_the_reinitialisation(self):
        x = [1.0] + [0.0] * 255
        result = render("Monorepeat~", inputs=[x], rate=48000,
                        before_dsp=["feedback 50", "millisecond 1"])
        self.assertEqual([i for i, v in enumerate(result.outputs[0]) if v], [0, 48, 96, 144, 192, 240])
        self.assertEqual(result.outputs[0][48], 0.5)

    def test_a_creation_rate_is_kept_whatever_pd_runs_at(self):
        x = [1.0] + [0.0] * 255
        for obj, interval in (("Monorepeat~ 44100", 44), ("Monorepeat~ 0", 48),
                              ("Monorepeat~ -5", 48), ("Monorepeat~ 44100.9", 44)):
            with self.subTest(obj=obj):
                result = render(obj, inputs=[x], rate=48000,
                                before_dsp=["feedback 100", "millisecond 1"])
                self.assertEqual(result.outputs[0][interval], 1.0)

    def test_a_change_of_pd_rate_retunes_an_object_made_without_one(self):
        # Audio starts with the subpatch at 88200 Hz, then it runs at 44100
        # again: the 10 ms echo must follow, 441 samples after its impulse.
        # Impulses every 2000 samples, played at twice the speed at first: the
        # subpatch is back at 44100 Hz from its sample 2 * 19200.
        x = [1.0 if i % 2000 == 0 else 0.0 for i in range(64 * 800)]
        result = render("Monorepeat~", inputs=[x],
                        before_dsp=["feedback 50", "millisecond 10", "bang; zblock set 64 1 2"],
                        messages=[(64 * 300, "bang; zblock set 64 1 1; pd dsp 1")])
        out = result.outputs[0]
        self.assertEqual((out[882], out[1764]), (0.5, 0.25), "tuned for 88200 Hz at first")
        late = [i for i in range(2 * 19200 + 64, len(out) - 900) if out[i] == 1.0]
        self.assertTrue(late, "no impulse after the change back")
        for i in late:
            self.assertEqual((out[i + 441], out[i + 882]), (0.5, 0.25),
                             "the echo after sample %d is not tuned for 44100 Hz" % i)
        self.assertNotIn("warning", result.console)

    def test_above_192000_hz_the_object_says_what_it_is_tuned_for(self):
        x = [1.0] + [0.0] * 4095
        result = render("Monorepeat~", inputs=[x], rate=384000,
                        before_dsp=["feedback 50", "millisecond 10"])
        self.assertIn("warning: [zelta] Monorepeat~: running at 384000 Hz, tuned for 192000 Hz, "
                      "the highest rate it supports", result.console.splitlines())
        self.assertEqual(result.outputs[0][1920], 0.5, "10 ms at the 192000 Hz it is tuned for")
        made = render("Monorepeat~ 1e+09", inputs=[x], rate=48000).console
        self.assertIn("warning: [zelta] Monorepeat~: created for 1000000000 Hz, running at "
                      "48000 Hz, tuned for 192000 Hz, the highest rate it supports",
                      made.splitlines())

    def test_a_dsp_message_from_a_patch_is_harmless(self):
        x = test_signal(512)
        result = render("Monorepeat~", inputs=[x], before_dsp=["dsp", "dsp 1 2", "dsp x"],
                        messages=[(128, "dsp"), (192, "bang")])
        self.assertSamplesEqual(result.outputs[0], x, "audio after dsp messages")
        self.assertEqual(len(result.replies), 2, "the object still answers")

    def test_a_rebuilt_chain_resizes_the_hold_buffers(self):
        # Turning DSP off and on mid-run (a fresh dsp call) keeps the audio exact.
        x = test_signal(64 * 20)
        result = render("Monorepeat~", inputs=[x], messages=[(640, "bang; pd dsp 0; pd dsp 1")])
        self.assertSamplesEqual(result.outputs[0][:640], x[:640])
        self.assertEqual(len(result.replies), 2)


if __name__ == "__main__":
    unittest.main()
