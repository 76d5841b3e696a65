"""Multichannel signals (Pd 0.54 and later): an object fed N channels runs N
independent copies of its processor, and every channel of every outlet must
equal, bit for bit, a single-channel run of the same object on that
channel's input, under the same messages. Runs in the suite's own Pd when
it has multichannel signals (CTest runs it so in Pd 0.54-1 and 0.55-2 from
the cache of tests/pd/build_pd.sh), else in that cache's Pd 0.56-5, and
skips, saying so, when there is none."""

import os
import subprocess
import sys
import tempfile
import unittest

import newer_pd
import zeltapd
from zeltapd import Patch, PdTestCase, f32, read_wav, render, run_pd, write_wav

PD = newer_pd.multichannel_pd()
RATE = 44100


def stimulus(seed, length):
    """A float32 test signal: a different deterministic waveform per seed."""
    state = (seed * 2654435761 + 12345) & 0xFFFFFFFF
    out = []
    for n in range(length):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        noise = state / 4294967296.0 - 0.5
        out.append(f32(0.5 * noise + 0.4 * (((n * (seed + 3)) % 97) / 97.0 - 0.5)))
    return out


def check_wiring(console):
    """A box that was not made or a cord Pd refused is the test's own fault."""
    for problem in ("couldn't create", "connection failed"):
        if problem in console:
            raise AssertionError("the patch is wrong (%s):\n%s" % (problem, console))


def render_channels(obj, inlets, outputs, length, before_dsp=(), messages=(), rewire=(),
                    counts=None, pd=None, library=None, main=None):
    """Runs one object box with multichannel cords.

    inlets: per signal inlet, its channels (lists of floats); the inlet
    receives them through [snake~ in C], C = the number of channels listed,
    or its entry in counts. outputs: signal outlets, each split
    by [snake~ out W] (W: the widest count used) into W recorded channels.
    rewire: (time, counts) pairs: at that sample time the inlets are
    reconnected from [snake~ in] objects of these channel counts (one per
    inlet, taking the first channels of its list), while DSP runs.
    pd, library: another Pd binary and library folder than PD's. main:
    channels for the main inlet too, through its own [snake~ in].
    Returns out[outlet][channel] lists of floats, and the console.
    """
    phases = [counts or [len(channels) for channels in inlets]] + [c for _, c in rewire]
    widest = max(max(counts, default=1) for counts in phases)
    with tempfile.TemporaryDirectory() as tmp:
        sub = Patch()
        box = sub.obj(obj)
        sub.connect(sub.obj("r zobj"), 0, box, 0)
        sub.connect(box, 0, sub.obj("print reply"), 0)
        start = sub.obj("r zstart")
        reads = []
        players = []  # players[i][c]: [tabplay~] of inlet i, channel c
        for i, channels in enumerate(inlets):
            players.append([])
            for c, samples in enumerate(channels):
                name = "in%d_%d" % (i, c)
                write_wav(os.path.join(tmp, name + ".wav"), [samples[:length]], RATE)
                sub.obj("table %s %d" % (name, length))
                player = sub.obj("tabplay~ " + name)
                sub.connect(start, 0, player, 0)
                players[i].append(player)
                reads.append("; zsoundfiler read %s.wav %s" % (name, name))
        snakes = []  # snakes[phase][i]: the [snake~ in] of inlet i in that phase
        for p, counts in enumerate(phases):
            snakes.append([])
            for i, count in enumerate(counts):
                snake = sub.obj("snake~ in %d" % count)
                for c in range(count):
                    sub.connect(players[i][c], 0, snake, c)
                if p == 0:
                    sub.connect(snake, 0, box, 1 + i)
                snakes[p].append(snake)
        if main:
            snake = sub.obj("snake~ in %d" % len(main))
            sub.connect(snake, 0, box, 0)
            for c, samples in enumerate(main):
                name = "main_%d" % c
                write_wav(os.path.join(tmp, name + ".wav"), [samples[:length]], RATE)
                sub.obj("table %s %d" % (name, length))
                player = sub.obj("tabplay~ " + name)
                sub.connect(start, 0, player, 0)
                sub.connect(player, 0, snake, c)
                reads.append("; zsoundfiler read %s.wav %s" % (name, name))
        names = []
        for j in range(outputs):
            split = sub.obj("snake~ out %d" % widest)
            sub.connect(box, 1 + j, split, 0)
            for c in range(widest):
                name = "out%d_%d" % (j, c)
                sub.obj("table %s %d" % (name, length))
                recorder = sub.obj("tabwrite~ " + name)
                sub.connect(start, 0, recorder, 0)
                sub.connect(split, c, recorder, 0)
                names.append(name)

        top = Patch()
        top.obj("pd sub")  # replaced by the subpatch below
        order = top.obj("t b b b b")
        top.connect(top.obj("loadbang"), 0, order, 0)
        filer = top.obj("soundfiler")
        top.connect(top.obj("r zsoundfiler"), 0, filer, 0)
        if reads:
            top.connect(order, 3, top.msg(" ".join(reads)), 0)
        for message in before_dsp:
            top.connect(order, 2, top.msg("; zobj " + message), 0)
        top.connect(order, 1, top.msg("; pd dsp 1"), 0)
        top.connect(order, 0, top.msg("; zstart bang"), 0)
        timed = [(t, "; zobj " + m) for t, m in messages]
        for p, (t, counts) in enumerate(rewire, start=1):
            # The new cord first: every change rebuilds the chain, and an
            # inlet left unconnected in between would have one channel.
            moves = ["; pd-sub connect %d 0 %d %d" % (snakes[p][i], box, 1 + i)
                     for i in range(len(inlets))]
            moves += ["; pd-sub disconnect %d 0 %d %d" % (snakes[p - 1][i], box, 1 + i)
                      for i in range(len(inlets))]
            timed.append((t, " ".join(moves)))
        for t, text in timed:
            delay = top.obj("delay %s 1 samp" % t)
            top.connect(order, 0, delay, 0)
            top.connect(delay, 0, top.msg(text), 0)
        end = top.obj("delay %d 1 samp" % (length + 128))
        top.connect(order, 0, end, 0)
        top.connect(end, 0, top.msg("; zsoundfiler write -bytes 4 -rate %d out.wav %s; pd quit"
                                    % (RATE, " ".join(names))), 0)

        sub_text = "#N canvas 0 0 600 400 sub 0;\n" + "\n".join(sub.lines) + "\n#X restore 10 10 pd sub;"
        top.lines[0] = sub_text
        with newer_pd.running(pd or PD, library):
            console = run_pd(top.text(), rate=RATE, directory=tmp)
        check_wiring(console)
        recorded = read_wav(os.path.join(tmp, "out.wav"))
        return [recorded[j * widest:(j + 1) * widest] for j in range(outputs)], console


def single(obj, inputs, outputs, length, before_dsp=(), messages=()):
    """The reference: the same object on single-channel cords, in the same Pd."""
    with newer_pd.running(PD):
        result = render(obj, inputs=inputs, outputs=outputs, length=length,
                        before_dsp=before_dsp, messages=messages)
    check_wiring(result.console)
    return result.outputs


# Every object with audio inputs, by shape, with the settings and moves of
# objects.json, which make its processor's state matter (echo tails, filter
# memories) and change a control while audio runs, which must reach every
# copy; and a test processor that clears its outputs before it reads its
# inputs: wrong wherever an output it writes shares memory with an input.
SHAPES = [(o.pd, o.inputs, o.outputs, o.test_settings, list(o.test_moves))
          for o in zeltapd.objects() if o.inputs > 0]
SHAPES.append(("Scratchtest~", 2, 2, ["gain 0.5"], [(256, "gain 0.75")]))


@unittest.skipIf(PD is None, "no Pd with multichannel signals: build Pd 0.56-5 with "
                 "tests/pd/build_pd.sh float32 to run these tests")
class Multichannel(PdTestCase):
    def assertChannelsMatch(self, obj, inputs_of, outputs, channels, length, before_dsp=(),
                            messages=(), got=None):
        """Each channel k of every outlet equals the single-channel run on
        inputs_of(k)."""
        for k in range(channels):
            expected = single(obj, inputs_of(k), outputs, length, before_dsp, messages)
            for j in range(outputs):
                self.assertSamplesEqual(got[j][k], expected[j], "%s outlet %d channel %d"
                                        % (obj, j, k))

    def test_each_channel_equals_a_single_channel_run(self):
        length, channels = 2048, 3
        for obj, inputs, outputs, before, moves in SHAPES:
            during = [move for move in moves if move[0] < length]
            with self.subTest(obj=obj):
                signals = [[stimulus(10 * i + k, length) for k in range(channels)]
                           for i in range(inputs)]
                got, console = render_channels(obj, signals, outputs, length, before, during)
                self.assertNotIn("error", console)
                self.assertChannelsMatch(obj, lambda k: [s[k] for s in signals], outputs,
                                         channels, length, before, during, got)

    def test_inlets_with_fewer_channels_repeat_theirs(self):
        # A single-channel inlet feeds every copy; an inlet of 2 beside one of
        # 3 repeats its channels, channel 2 reading its channel 0, as Pd's
        # own multichannel objects do.
        length = 1024
        a = [stimulus(k, length) for k in range(4)]
        b = [stimulus(20 + k, length) for k in range(4)]
        for obj, before in [("Duorepeat~", ["Delay 1", "Feedback 0.5"]),
                            ("Scratchtest~", ["gain 0.5"])]:
            # (3, 4): Pd may give the 4-channel outputs the memory of the
            # 3-channel input, whose channel 0 the fourth copy reads again.
            for counts in [(3, 1), (1, 3), (2, 3), (3, 4), (4, 3)]:
                with self.subTest(obj=obj, counts=counts):
                    got, console = render_channels(obj, [a[:counts[0]], b[:counts[1]]], 2,
                                                   length, before)
                    self.assertNotIn("error", console)
                    self.assertChannelsMatch(
                        obj, lambda k: [a[k % counts[0]], b[k % counts[1]]], 2, max(counts),
                        length, before, got=got)

    def test_channel_count_changes_while_dsp_runs(self):
        # 2 channels, then 3, then 1, rewired during the run: the copies that
        # stay keep their state, a new copy starts fresh from the rewiring
        # block, and a channel that goes away leaves silence behind.
        length, grow, shrink = 3072, 1024, 2048
        x = [stimulus(40 + k, length) for k in range(3)]
        before = ["millisecond 2", "feedback 80"]
        # (Pd complains of the two cords briefly joined in one inlet.)
        got, _ = render_channels("Monorepeat~", [x], 1, length, before,
                                 rewire=[(grow, [3]), (shrink, [1])], counts=[2])
        kept = single("Monorepeat~", [x[0]], 1, length, before)[0]
        self.assertSamplesEqual(got[0][0], kept, "channel 0, through every change")
        second = single("Monorepeat~", [x[1]], 1, shrink, before)[0]
        self.assertSamplesEqual(got[0][1][:shrink], second, "channel 1 while it exists")
        fresh = single("Monorepeat~", [x[2][grow:shrink]], 1, shrink - grow, before)[0]
        self.assertSamplesEqual(got[0][2][:grow], [0.0] * grow, "channel 2 before it exists")
        self.assertSamplesEqual(got[0][2][grow:shrink], fresh, "channel 2, a fresh copy")
        self.assertSamplesEqual(got[0][1][shrink:] + got[0][2][shrink:],
                                [0.0] * (2 * (length - shrink)), "channels gone")

    def test_active_and_the_cross_fade_reach_every_copy(self):
        # Off and on again, the second switch inside the first fade; and a
        # processor with differing channel counts is not one of these.
        length, channels = 8192, 3
        messages = [(512, "active 0"), (2048, "active 1"), (2560, "active 0"),
                    (6144, "active 2")]
        for obj, inputs, outputs in [("Monorepeat~", 1, 1), ("Duoquack~", 2, 2)]:
            with self.subTest(obj=obj):
                signals = [[stimulus(60 + 10 * i + k, length) for k in range(channels)]
                           for i in range(inputs)]
                before = ["millisecond 1", "feedback 50"] if obj == "Monorepeat~" else ["Wah 0.6"]
                got, console = render_channels(obj, signals, outputs, length, before,
                                               messages + [(7000, "active")])
                self.assertChannelsMatch(obj, lambda k: [s[k] for s in signals], outputs,
                                         channels, length, before, messages, got)
                replies = [l for l in console.splitlines() if l.startswith("reply: ")]
                self.assertEqual(replies, ["reply: active 2"], "one object answers, once")

    def test_the_main_inlet_takes_a_multichannel_cord_and_ignores_it(self):
        # Its signal is never used, so its channels do not count: the harps
        # stay single-channel, and so does an object fed one channel.
        length = 1024
        noise = [stimulus(k, length) for k in range(3)]
        x = stimulus(9, length)
        cases = [("Harp~", [], 2, [(0, "Hand 1"), (512, "Hand 0.2")]),
                 ("Monorepeat~", [[x]], 1, [(0, "millisecond 2"), (0, "feedback 50")])]
        for obj, inlets, outputs, messages in cases:
            with self.subTest(obj=obj):
                got, console = render_channels(obj, inlets, outputs, length, (), messages,
                                               main=noise)
                self.assertNotIn("error", console)
                expected = single(obj, [c[0] for c in inlets], outputs, length, (), messages)
                for j in range(outputs):
                    self.assertSamplesEqual(got[j][0], expected[j], "%s outlet %d" % (obj, j))
                    self.assertTrue(any(s != 0.0 for s in expected[j]), "%s is silent" % obj)

    def test_listing_and_reading_answer_once_for_every_copy(self):
        length = 256
        x = [stimulus(k, length) for k in range(4)]
        _, console = render_channels("Mufflor~", [x], 1, length, ["Q 3"],
                                     [(64, "bang"), (128, "Q")])
        replies = [l for l in console.splitlines() if l.startswith("reply: ")]
        self.assertEqual(replies, ["reply: hslider /Mufflor/Freq 1000 1000 100 10000 1",
                                   "reply: hslider /Mufflor/Q 3 1 0.01 100 0.01",
                                   "reply: /Mufflor/Q 3"])

    def test_a_control_moved_every_block_reaches_every_copy(self):
        # The same selector every block with a new value, reads between:
        # each copy follows, and each read answers once with the last value.
        length, channels = 2048, 3
        x = [stimulus(70 + k, length) for k in range(channels)]
        moves = [(t, "Freq %g" % (200 + 37 * t / 64)) for t in range(0, length, 64)]
        reads = [(t + 32, "Freq") for t in (512, 1536)]
        messages = sorted(moves + reads + [(t, "/Mufflor/Q %g" % (1 + t / 256))
                                           for t in range(0, length, 256)])
        got, console = render_channels("Mufflor~", [x], 1, length, (), messages)
        self.assertChannelsMatch("Mufflor~", lambda k: [x[k]], 1, channels, length,
                                 messages=messages, got=got)
        replies = [l for l in console.splitlines() if l.startswith("reply: ")]
        self.assertEqual(replies, ["reply: /Mufflor/Freq %g" % (200 + 37 * t / 64)
                                   for t in (512, 1536)])

    def test_failed_copies_leave_the_object_silent_with_a_line(self):
        # Seamtest~ (no creation rate) allocates at its first dsp call: the
        # save area, then for 3 channels the copy array, the vector arrays,
        # the hold-buffer array and the two new copies. Each failure must
        # silence every channel, leak nothing and name the object.
        length = 256
        x = [[f32(0.25 + 0.125 * k)] * length for k in range(3)]
        for nth in range(2, 8):
            with self.subTest(nth=nth):
                got, console = render_channels("Seamtest~", [x], 1, length,
                                               ["zelta-fail %d" % nth])
                self.assertIn("[zelta] Seamtest~: out of memory for 3 channels; silent", console)
                for k in range(3):
                    self.assertSamplesEqual(got[0][k], [0.0] * length, "channel %d" % k)
        got, console = render_channels("Seamtest~", [x], 1, length, ["zelta-fail 20"])
        self.assertNotIn("out of memory", console)
        for k in range(3):
            self.assertSamplesEqual(got[0][k], x[k], "channel %d without a failure" % k)


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "soak"))
import lifetime  # noqa: E402


@unittest.skipIf(PD is None, "no Pd with multichannel signals: build Pd 0.56-5 with "
                 "tests/pd/build_pd.sh float32 to run these tests")
@unittest.skipIf(not zeltapd.PRELOAD, "leaks are looked for in the sanitizer build only")
class MultichannelLeaks(unittest.TestCase):
    def leaks_of(self, objects, failing=None):
        """Runs the objects (text, signal inlets) on 3 channels while audio
        runs, then on 1 (the dsp method frees two copies of each), then on
        4, then frees them with audio running; with failing = n, Seamtest~'s
        nth allocation from DSP start fails. Returns our leaks and the
        console."""
        sub = Patch()
        sources = [sub.obj("osc~ %d" % (100 * (k + 1))) for k in range(4)]
        snakes = {}
        for count in (1, 3, 4):
            snakes[count] = sub.obj("snake~ in %d" % count)
            for k in range(count):
                sub.connect(sources[k], 0, snakes[count], k)
        boxes = []
        for obj, inputs in objects:
            box = sub.obj(obj)
            boxes.append((box, inputs))
            sub.connect(sub.obj("r zseam"), 0, box, 0)
            for i in range(inputs):
                sub.connect(snakes[3], 0, box, 1 + i)
        script = []
        for at, (old, new) in ((5, (3, 1)), (10, (1, 4))):
            lines = []
            for box, inputs in boxes:
                for i in range(inputs):
                    lines.append("; pd-sub disconnect %d 0 %d %d" % (snakes[old], box, 1 + i))
                    lines.append("; pd-sub connect %d 0 %d %d" % (snakes[new], box, 1 + i))
            script.append((at, " ".join(lines)))
        script += [(15, "; pd-sub clear"), (20, "; pd quit")]
        top = Patch()
        top.obj("pd sub")
        order = top.obj("t b b")
        top.connect(top.obj("loadbang"), 0, order, 0)
        start = "; zseam zelta-fail %d; pd dsp 1" % failing if failing else "; pd dsp 1"
        top.connect(order, 1, top.msg(start), 0)
        for ms, text in script:
            delay = top.obj("delay %s" % ms)
            top.connect(order, 0, delay, 0)
            top.connect(delay, 0, top.msg(text), 0)
        top.lines[0] = sub.subpatch("sub")
        with tempfile.TemporaryDirectory() as tmp, newer_pd.running(PD):
            with open(os.path.join(tmp, "leaks.pd"), "w") as f:
                f.write(top.text())
            environment = zeltapd.environment(
                asan_options="detect_leaks=1:fast_unwind_on_malloc=0:exitcode=86")
            done = subprocess.run(
                zeltapd.command("leaks.pd", paths=(zeltapd.LIBRARY, zeltapd.FIXTURES)),
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=tmp, env=environment,
                timeout=300)
        console = done.stdout.decode("utf-8", "replace")
        self.assertIn(done.returncode, (0, 86), console[-4000:])  # 86: Pd's own leaks
        self.assertIsNone(zeltapd.sanitizer_report(console.replace("ERROR: LeakSanitizer", "")),
                          console[-4000:])
        return lifetime.leaks(console)[0], console

    def test_copies_made_and_freed_leave_nothing_behind(self):
        ours, _ = self.leaks_of([(obj, inputs) for obj, inputs, *_ in SHAPES])
        self.assertEqual(ours, [], "\n\n".join(ours[:3]))

    def test_a_chain_that_fails_to_build_leaves_nothing_behind(self):
        for nth in range(2, 8):
            with self.subTest(nth=nth):
                ours, console = self.leaks_of([("Seamtest~", 1)], failing=nth)
                self.assertIn("[zelta] Seamtest~: out of memory for 3 channels; silent", console)
                self.assertEqual(ours, [], "\n\n".join(ours[:3]))


if __name__ == "__main__":
    unittest.main()
