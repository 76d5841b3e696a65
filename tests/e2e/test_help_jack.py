"""The help patches as a user hears them: Pd plays each one through JACK
(jackd's dummy back end, so no sound card is needed), with the help patch's
own [output~] and [dac~], and jack_capture records what Pd sends out. With
DSP on and nothing touched, what a help patch plays must differ audibly
from the same patch with its object bypassed (active 0 at load).

Pd runs in real time here, so the two recordings are not sample-aligned:
they are compared by what an ear tells apart, the levels in third-octave
bands (the sound's colour: a filter, a shift, an added voice) and the
spread of the level over time (the gaps an echo or a reverb fills).
Skips where jackd, jack_capture or sox is missing (packages jackd2,
jack-capture, sox)."""

import concurrent.futures
import math
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from test_help import TopLevel, console_errors, example_of, externals, help_path
from zeltapd import LIBRARY, read_wav
from zeltapd import pd as runner
from zeltapd.pd import environment, sanitizer_report

TOOLS = ("jackd", "jack_capture", "jack_lsp", "sox")
SECONDS = 3            # recorded from each run
SETTLE = 1.0           # seconds between Pd's ports appearing and the recording
SERVERS = 4            # JACK servers side by side, each playing one patch at a time
# A difference an ear tells apart at once, and well above what two runs of
# one patch differ by here (3 dB at most: the runs start at other moments of
# the sources' rhythms).
AUDIBLE_DB = 5.0
# JACK clients that open at the same moment, even on different servers, can
# fail on the shared memory registry they all use: they open one at a time.
OPENING = threading.Lock()


class Server:
    """A JACK server of its own name on the dummy back end, at 44.1 kHz."""

    def __init__(self, name):
        self.name = name
        self.env = dict(os.environ, JACK_DEFAULT_SERVER=name)
        self.log = tempfile.TemporaryFile()
        # -r before -d: no real-time scheduling (none is granted here);
        # after it, the dummy driver's rate.
        self.process = subprocess.Popen(
            ["jackd", "-n", name, "-r", "-d", "dummy", "-r", "44100", "-p", "256"],
            stdout=self.log, stderr=subprocess.STDOUT, env=self.env)
        if not self.wait_for("system:playback_1", 10):
            self.log.seek(0)
            said = self.log.read().decode(errors="replace")[-400:]
            self.stop()
            raise unittest.SkipTest("jackd did not start: %s" % said)

    def probe(self):
        """Skips unless the Pd under test plays through JACK (one built
        without it prints an error for -jack)."""
        with OPENING:
            pd = subprocess.Popen([runner.PD, "-nogui", "-noprefs", "-nrt", "-stderr", "-jack",
                                   "-send", "pd dsp 1"],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  env=dict(environment(), JACK_DEFAULT_SERVER=self.name))
            playing = self.wait_for("pure_data:output_1", 10)
        pd.terminate()
        console = pd.communicate(timeout=20)[0].decode(errors="replace")
        if not playing:
            raise unittest.SkipTest("%s does not play through JACK: %s" % (
                runner.PD, console[-300:]))

    def ports(self):
        done = subprocess.run(["jack_lsp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              env=self.env, timeout=10)
        return done.stdout.decode().split()

    def wait_for(self, port, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            if port in self.ports():
                return True
            time.sleep(0.1)
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def play(self, name, text):
        """Plays the help patch text in Pd through this server; returns the
        recording's two channels and Pd's console."""
        with tempfile.TemporaryDirectory() as directory:
            patch = os.path.join(directory, name + "-help.pd")
            with open(patch, "w") as f:
                f.write(text)
            log = os.path.join(directory, "pd.log")
            with OPENING, open(log, "w") as console:
                pd = subprocess.Popen(
                    [runner.PD, "-nogui", "-noprefs", "-nrt", "-stderr", "-jack",
                     "-nojackconnect", "-r", "44100", "-path", LIBRARY, "-open", patch,
                     "-send", "pd dsp 1"],
                    stdout=console, stderr=subprocess.STDOUT, cwd=directory,
                    env=dict(environment(), JACK_DEFAULT_SERVER=self.name))
                started = self.wait_for("pure_data:output_2", 20)
            try:
                if not started:
                    with open(log) as f:
                        raise AssertionError("%s: Pd's JACK ports did not appear:\n%s" % (
                            name, f.read()))
                time.sleep(SETTLE)
                captured = os.path.join(directory, "captured.wav")
                self.capture(captured)
            finally:
                pd.terminate()
                pd.wait(20)
            with open(log) as f:
                text = f.read()
            if sanitizer_report(text) is not None:
                raise AssertionError("sanitizer report from Pd:\n" + text)
            floats = os.path.join(directory, "floats.wav")
            subprocess.run(["sox", captured, "-e", "floating-point", "-b", "32", floats],
                           check=True)
            return read_wav(floats), text, band_levels(captured)


    def capture(self, path):
        """SECONDS of Pd's two outputs into path. jack_capture opens its
        client while another may be opening: it tries again then."""
        for attempt in range(3):
            with OPENING:
                recorder = subprocess.Popen(
                    ["jack_capture", "-d", str(SECONDS), "-f", "wav", "-b", "32",
                     "-p", "pure_data:output_1", "-p", "pure_data:output_2", path],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                    stdin=subprocess.DEVNULL, env=self.env)
                # Its client is open once its ports are.
                self.wait_for_prefix("jack_capture", 10, recorder)
            if recorder.wait(SECONDS + 30) == 0 and os.path.exists(path):
                return
        raise AssertionError("jack_capture failed three times")

    def wait_for_prefix(self, prefix, seconds, process):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and process.poll() is None:
            if any(p.startswith(prefix) for p in self.ports()):
                return
            time.sleep(0.05)


def band_levels(wav):
    """Levels in dB of third-octave bands from 62.5 Hz to 32 kHz, both
    channels together, from sox's spectrum of every block of the file."""
    done = subprocess.run(["sox", wav, "-n", "stat", "-freq"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True)
    power = {}
    for line in done.stderr.decode().splitlines():
        parts = line.split()
        try:
            frequency, magnitude = float(parts[0]), float(parts[1])
        except (ValueError, IndexError):
            continue
        if len(parts) == 2:
            power[frequency] = power.get(frequency, 0.0) + magnitude
    edges = [62.5 * 2 ** (k / 3) for k in range(28)]
    return [10 * math.log10(sum(p for f, p in power.items() if low <= f < high) + 1e-12)
            for low, high in zip(edges, edges[1:])]


def level_spread(channels, frame=1024):
    """The 10th, 50th and 90th percentiles of the level in dB of frames of
    both channels."""
    levels = sorted(10 * math.log10(sum(v * v for v in c[i:i + frame]) / frame + 1e-12)
                    for c in channels for i in range(0, len(c) - frame, frame))
    return [levels[int(q * (len(levels) - 1))] for q in (0.1, 0.5, 0.9)]


def heard_difference(a, b):
    """The largest difference in dB, in a band that carries sound (within
    40 dB of the loudest) or in a percentile of the level over time."""
    (wave_a, bands_a), (wave_b, bands_b) = a, b
    top = max(bands_a + bands_b)
    colour = [abs(x - y) for x, y in zip(bands_a, bands_b) if max(x, y) > top - 40]
    time_spread = [abs(x - y) for x, y in zip(level_spread(wave_a), level_spread(wave_b))]
    return max(colour + time_spread)


def bypassed(text, name):
    """The help patch with active 0 sent to its example object at load."""
    patch = TopLevel(text)
    n, example = len(patch.boxes), example_of(name, patch)
    return text + ("#X obj 10 10 loadbang;\n#X msg 10 40 active 0;\n#X connect %d 0 %d 0;\n"
                   "#X connect %d 0 %d 0;\n" % (n, n + 1, n + 1, example))


class HeardThroughJack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            raise unittest.SkipTest("no %s here (packages jackd2, jack-capture, sox): the "
                                    "help patches are heard in batch mode only "
                                    "(test_help.py)" % ", ".join(missing))
        cls.servers = []
        try:
            for k in range(SERVERS):
                cls.servers.append(Server("zhelp-%d-%d" % (os.getpid(), k)))
            cls.servers[0].probe()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for server in getattr(cls, "servers", []):
            server.stop()

    def test_each_help_patch_is_heard_at_work_as_soon_as_dsp_is_on(self):
        jobs = []
        for name in externals():
            with open(help_path(name)) as f:
                text = f.read()
            jobs += [(name, "played", text), (name, "bypassed", bypassed(text, name))]
        results = {}

        def lane(k):  # the jobs of one server, one after another
            for name, how, text in jobs[k::len(self.servers)]:
                results[name, how] = self.servers[k].play(name, text)
        with concurrent.futures.ThreadPoolExecutor(len(self.servers)) as pool:
            for future in [pool.submit(lane, k) for k in range(len(self.servers))]:
                future.result()
        for name in externals():
            with self.subTest(name=name):
                for how in ("played", "bypassed"):
                    self.assertEqual(console_errors(results[name, how][1]), [],
                                     "%s help, %s:\n%s" % (name, how, results[name, how][1]))
                played, off = ((results[name, how][0], results[name, how][2])
                               for how in ("played", "bypassed"))
                self.assertGreater(max(abs(v) for c in played[0] for v in c), 1e-3,
                                   "%s help: silent through JACK" % name)
                difference = heard_difference(played, off)
                self.assertGreater(difference, AUDIBLE_DB, "%s help: through JACK, what it "
                                   "plays differs from the object bypassed by %.1f dB at "
                                   "most" % (name, difference))


if __name__ == "__main__":
    unittest.main()
