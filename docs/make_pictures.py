#!/usr/bin/env python3
"""Draws the pictures of docs/objects.md from measurements of the real
externals, run in Pd (batch mode) through the end-to-end harness: impulse
responses, magnitude responses, a compander curve measured with steady sines,
spectrograms and waveforms. Nothing is drawn from a formula, so the pictures
stay true to the code.

    ./build.sh docs                       (builds, then runs this script)
    ZELTA_LIBRARY=build/zelta python3 docs/make_pictures.py [name ...]

Needs gnuplot (Debian package gnuplot-nox) and sox. Each picture is
docs/<name>.png, the object's name in lower case.
"""

import cmath
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import zeltapd  # noqa: E402

RATE = 44100
COLOURS = ["#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad", "#d4860b", "#555555"]


# --- Measurement -------------------------------------------------------------------

def run(obj, inputs, length, settings=(), messages=(), outputs=None, rate=RATE):
    """Output channels of one object box in Pd for the given input channels."""
    result = zeltapd.render(obj, inputs=inputs, length=length, outputs=outputs, rate=rate,
                             before_dsp=list(settings), messages=list(messages))
    errors = [line for line in result.console.splitlines() if "error" in line.lower()]
    if errors:
        raise SystemExit("%s: Pd reported\n%s" % (obj, "\n".join(errors)))
    return result.outputs


def impulse(length, at=0):
    signal = [0.0] * length
    signal[at] = 1.0
    return signal


def fft(values):
    """Discrete Fourier transform of a power-of-two number of values."""
    n = len(values)
    bits = n.bit_length() - 1
    out = [complex(values[int(format(i, "0%db" % bits)[::-1], 2)]) for i in range(n)]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        half = size // 2
        twiddles = [step ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                a = out[start + k]
                b = out[start + k + half] * twiddles[k]
                out[start + k] = a + b
                out[start + k + half] = a - b
        size *= 2
    return out


def decibels(value, floor=1e-12):
    return 20 * math.log10(max(value, floor))


def magnitude_response(response, rate=RATE, lowest=20.0):
    """(frequency, dB) of an impulse response (its length a power of two)."""
    spectrum = fft(response)
    n = len(response)
    return [(k * rate / n, decibels(abs(spectrum[k]))) for k in range(1, n // 2)
            if k * rate / n >= lowest]


def spectrum_of(signal, rate=RATE):
    """(frequency, dB) of a Hann-windowed stretch, 0 dB for a full-scale sine."""
    n = len(signal)
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / n) for i in range(n)]
    spectrum = fft([s * w for s, w in zip(signal, window)])
    scale = 4.0 / n  # a Hann window halves a sine's peak; one side of the spectrum
    return [(k * rate / n, decibels(abs(spectrum[k]) * scale)) for k in range(n // 2)]


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values))


def envelope(signal, block):
    """(index of block start, min, max) per block: a waveform drawn as a band."""
    return [(i, min(signal[i:i + block]), max(signal[i:i + block]))
            for i in range(0, len(signal) - block + 1, block)]


# --- Drawing ----------------------------------------------------------------------

class Plot:
    """A gnuplot script with its data blocks, drawn to one PNG."""

    def __init__(self, name, size=(900, 520)):
        self.name = name
        self.lines = ["set terminal pngcairo size %d,%d font 'DejaVu Sans,11' noenhanced" % size,
                      "set output '%s'" % os.path.join(HERE, name + ".png"),
                      "set grid lc rgb '#dddddd'", "set key top right box opaque"]
        self.blocks = 0

    def data(self, rows):
        """Stores rows of numbers as a data block; returns its name for plot."""
        self.blocks += 1
        block = "$d%d" % self.blocks
        self.lines.append(block + " << EOD")
        self.lines += [" ".join("%.9g" % v for v in row) for row in rows]
        self.lines.append("EOD")
        return block

    def __call__(self, *commands):
        self.lines += list(commands)

    def draw(self):
        subprocess.run(["gnuplot"], input="\n".join(self.lines).encode(), check=True)
        print("wrote docs/%s.png" % self.name)


def curves(plot, series, style="lines lw 2"):
    """Plot command for (title, rows) pairs, one colour each."""
    parts = []
    for i, (title, rows) in enumerate(series):
        parts.append("%s using 1:2 with %s lc rgb '%s' title '%s'" % (
            plot.data(rows), style, COLOURS[i % len(COLOURS)], title))
    return "plot " + ", ".join(parts)


def spectrogram(name, signal, title, comment, rate=RATE, top=None, seconds=None):
    """A sox spectrogram of a mono signal, optionally resampled to show only
    the frequencies up to top / 2."""
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "signal.wav")
        zeltapd.write_wav(wav, [signal], rate)
        command = ["sox", "-V1", wav, "-n"]
        if top:
            command += ["rate", str(top)]
        command += ["spectrogram", "-x", "900", "-y", "400", "-z", "90", "-t", title,
                    "-c", comment, "-o", os.path.join(HERE, name + ".png")]
        if seconds:
            command += ["-d", str(seconds)]
        subprocess.run(command, check=True)
    print("wrote docs/%s.png" % name)


# --- Filters and wahs: measured magnitude responses ---------------------------------

def filter_response(name, settings, lead=0, channels=1):
    """Magnitude response of a filter after `lead` samples of silence (for
    controls that glide into place), from an 8192-sample impulse response."""
    n = 8192
    inputs = [impulse(lead + n, lead)] * channels
    outputs = run(name, inputs, lead + n, settings)
    responses = [channel[lead:] for channel in outputs]
    for other in responses[1:]:
        if other != responses[0]:
            raise SystemExit("%s: the channels answer differently" % name)
    return magnitude_response(responses[0])


def response_plot(name, title, series, yrange):
    plot = Plot(name.lower().rstrip("~"))
    plot("set title '%s'" % title, "set logscale x", "set xrange [20:20000]",
         "set yrange [%d:%d]" % yrange, "set xlabel 'frequency (Hz)'",
         "set ylabel 'gain (dB)'", "set key bottom left box opaque",
         "set xtics ('20' 20, '50' 50, '100' 100, '200' 200, '500' 500, '1k' 1000, "
         "'2k' 2000, '5k' 5000, '10k' 10000, '20k' 20000)")
    plot(curves(plot, series))
    plot.draw()


def mufflor():
    settings = [(300, 0.7), (1000, 0.7), (3000, 0.7), (1000, 4), (3000, 10)]
    series = [("Freq %d, Q %g" % (f, q),
               filter_response("Mufflor~", ["Freq %d" % f, "Q %g" % q]))
              for f, q in settings]
    response_plot("Mufflor~", "Mufflor~ measured at 44.1 kHz: impulse response, "
                  "8192-point FFT", series, (-50, 25))


def shelf(name, corner):
    settings = [(10, 1), (5, 1), (-5, 1), (-10, 1), (10, 4)]
    series = [("Freq %d, Gain %+d dB, Q %g" % (corner, g, q),
               filter_response(name, ["Freq %d" % corner, "Gain %d" % g, "Q %g" % q]))
              for g, q in settings]
    response_plot(name, "%s measured at 44.1 kHz: impulse response, 8192-point FFT"
                  % name, series, (-15, 20))


def treadquack():
    series = [("AhAh %g" % w, filter_response("Treadquack~", ["AhAh %g" % w], lead=20000))
              for w in (0, 0.25, 0.5, 0.75, 1)]
    response_plot("Treadquack~", "Treadquack~ at five pedal positions (impulse after "
                  "the filter has glided into place)", series, (-50, 30))


def duoquack():
    settings = [(0.2, 0, 1), (0.5, 0.3, 1), (0.8, 0.5, 1), (0.5, 0, 0.5)]
    series = [("Wah %g + Aah %g, Dry/Wet %g" % s,
               filter_response("Duoquack~", ["Wah %g" % s[0], "Aah %g" % s[1],
                                             "Dry-Wet %g" % s[2]], lead=20000, channels=2))
              for s in settings]
    response_plot("Duoquack~", "Duoquack~, both channels measured (they are equal); "
                  "Wah + Aah above 1 counts as 1", series, (-50, 30))


# --- Wahs that move: spectrograms -----------------------------------------------------

def noise(length, seed=1):
    """White noise in -1..1 from a fixed seed, the same at every run."""
    values, state = [], seed
    for _ in range(length):
        state = (state * 1103515245 + 12345) % 2 ** 31
        values.append(state / 2 ** 30 - 1.0)
    return values


def envquack():
    note = int(0.9 * RATE)
    peaks = (1.0, 0.5, 0.25, 1.0)
    hiss = noise(note * len(peaks))
    source = [zeltapd.f32(hiss[i] * peak * math.exp(-4.0 * (i % note) / note))
              for k, peak in enumerate(peaks) for i in range(k * note, (k + 1) * note)]
    out = run("Envquack~", [source], len(source), ["Wah 1"])[0]
    spectrogram("envquack", out, "Envquack~ on bursts of white noise at peaks 1, 0.5, "
                "0.25 and 1, each decaying; Wah 1",
                "the resonance rises with the level of each burst and falls back towards "
                "450 Hz as it decays", top=11025)


def vocaglide():
    length = 3 * RATE
    source = [zeltapd.f32(0.25 * v) for v in noise(length)]
    out = run("Vocaglide~", [source], length,
              ["High 1", "Low 0", "Frequency 1", "Dry-Wet 1"])[0]
    spectrogram("vocaglide", out, "Vocaglide~ on white noise: High 1, Low 0, "
                "Frequency 1 Hz, Dry/Wet 1",
                "the resonance sweeps between 450 Hz and 2.2 kHz once a second, starting "
                "halfway", top=11025)


# --- Reverb: impulse response and decay -----------------------------------------------

def decay_time(curve):
    """Reverberation time from an energy decay curve of (seconds, dB): the
    time from -5 to -35 dB, doubled (T30)."""
    start = next(t for t, db in curve if db <= -5)
    end = next((t for t, db in curve if db <= -35), None)
    return None if end is None else 2 * (end - start)


def roomwash():
    length = 12 * RATE                     # long enough for Room Size 1 to fade
    decays, wave = [], None
    for room in (0, 0.5, 0.9, 1):
        out = run("Roomwash~", [impulse(length)], length, ["Dry-Wet 1", "Room-Size %g" % room])[0]
        if room == 0.5:
            wave = out[:RATE]
        energy, total = [], 0.0
        for sample in reversed(out):
            total += sample * sample
            energy.append(total)
        energy.reverse()
        curve = [(i / RATE, 10 * math.log10(max(energy[i] / energy[0], 1e-15)))
                 for i in range(0, length, 256)]
        t30 = decay_time(curve)
        decays.append(("Room Size %g: RT60 %.1f s" % (room, t30), curve))
    plot = Plot("roomwash", (900, 700))
    plot("set multiplot layout 2,1")
    plot("set title 'Roomwash~ impulse response: Room Size 0.5, Damp 0.5, Dry/Wet 1 "
         "(first echo after 1116 samples)'", "set xlabel 'time (s)'",
         "set ylabel 'sample value'", "set xrange [0:0.8]", "unset key")
    band = plot.data([(i / RATE, lo, hi) for i, lo, hi in envelope(wave, 16)])
    plot("plot %s using 1:2:3 with filledcurves lc rgb '%s'" % (band, COLOURS[0]))
    plot("set title 'Energy decay (backward-integrated squared impulse response), Damp 0.5'",
         "set ylabel 'remaining energy (dB)'", "set xrange [0:6]", "set yrange [-80:0]",
         "set key top right box opaque")
    plot(curves(plot, decays))
    plot("unset multiplot")
    plot.draw()


# --- Compander: static curve measured with steady sines ---------------------------------

def dynaquad():
    levels = list(range(-80, 1, 2))             # input peak level of each step, dB
    step = RATE // 10                           # 0.1 s per level
    lead = RATE // 2                            # the smoothed controls settle first
    series = []
    for factor, threshold in ((3, -40), (1, -40), (8, -40), (3, -60)):
        source = []
        for k, level in enumerate([levels[0]] * (lead // step) + levels):
            amplitude = 10 ** (level / 20.0)
            start = len(source)
            source += [amplitude * math.sin(2 * math.pi * 1000 * (start + i) / RATE)
                       for i in range(step)]
        out = run("Dynaquad~", [source], len(source),
                  ["Factor %g" % factor, "Threshold %g" % threshold])[0]
        rows = []
        first = lead // step * step
        for k, level in enumerate(levels):
            a = first + k * step + step // 2
            measured_in = decibels(rms(source[a:a + step // 2]) * math.sqrt(2))
            measured_out = decibels(rms(out[a:a + step // 2]) * math.sqrt(2))
            rows.append((measured_in, measured_out))
        series.append(("Factor %g, Threshold %g dB" % (factor, threshold), rows))
    plot = Plot("dynaquad", (800, 640))
    plot("set title 'Dynaquad~ static curve: steady 1 kHz sines, 0.1 s per level, "
         "measured in Pd'", "set xlabel 'input level (dB, 0 = full-scale sine)'",
         "set ylabel 'output level (dB)'", "set xrange [-80:0]", "set yrange [-100:5]",
         "set key bottom right box opaque", "set size ratio -1")
    unity = plot.data([(-80, -80), (0, 0)])
    plot(curves(plot, series, "linespoints lw 2 pt 7 ps 0.6") +
         ", %s using 1:2 with lines dt 2 lc rgb '#888888' title 'unity gain'" % unity)
    plot.draw()


# --- Harps -------------------------------------------------------------------------------

def fundamental(signal, low, high, rate=RATE):
    """The pitch of a periodic tone: the first lag between rate / high and
    rate / low samples at which the signal matches itself nearly as well as
    at its best match (so not a multiple of the period), refined between
    samples."""
    signal = signal[:8192]

    def match(lag):
        return sum(a * b for a, b in zip(signal, signal[lag:])) / (len(signal) - lag)

    lags = range(int(rate / high), int(rate / low) + 2)
    scores = {lag: match(lag) for lag in lags}
    top = max(scores.values())
    best = next(lag for lag in lags[1:-1] if scores[lag] >= 0.8 * top and
                scores[lag - 1] <= scores[lag] >= scores[lag + 1])
    a, b, c = scores[best - 1], scores[best], scores[best + 1]
    return rate / (best + 0.5 * (a - c) / (a - 2 * b + c))


def lyrion():
    """Each string alone: the hand is brought to just below it with Level 0
    (plucks without sound), then moved past it at Level 0.5."""
    n, start = 16384, 4096
    rows = []
    for i in range(8):
        left, right = run("Lyrion~", [], start + n, outputs=2,
                          settings=["Level 0", "Hand %g" % (2 * i / 16.0)],
                          messages=[(start, "Level 0.5"), (start, "Hand %g" % ((2 * i + 2) / 16.0))])
        left, right = left[start:], right[start:]
        pitch = fundamental([a + b for a, b in zip(left, right)], 300, 1500)
        share = sum(v * v for v in right) / (sum(v * v for v in left) + sum(v * v for v in right))
        rows.append(((2 * i + 1) / 16.0, pitch, share))
    plot = Plot("lyrion", (900, 640))
    plot("set multiplot layout 2,1", "set xrange [0:1]", "set xtics 0.125",
         "set xlabel 'place of the string on the Hand range'")
    plot("set title 'Lyrion~ string by string, measured in Pd at 44.1 kHz: the pitch of "
         "each string plucked alone'", "set ylabel 'fundamental (Hz)'",
         "set yrange [350:1300]", "unset key")
    table = plot.data(rows)
    for place, pitch, _ in rows:
        plot("set label '%.0f Hz' at %g, %g center offset 0,1" % (pitch, place, pitch))
    plot("plot %s using 1:2 with linespoints lw 2 pt 7 lc rgb '%s'" % (table, COLOURS[0]))
    plot("unset label", "set title 'Share of the energy of each string in the right output: "
         "panned by its place'", "set ylabel 'right / (left + right)'",
         "set yrange [0:1]", "set key top left box opaque")
    line = plot.data([(0, 0), (1, 1)])
    plot("plot %s using 1:3 with points pt 7 ps 1.5 lc rgb '%s' title 'measured', "
         "%s using 1:2 with lines dt 2 lc rgb '#888888' title 'share = place'"
         % (table, COLOURS[1], line))
    plot("unset multiplot")
    plot.draw()


def harp():
    """An arpeggio: Hand moves past one string at a time, up and back down."""
    spacing = int(0.25 * RATE) // 64 * 64
    positions = [(2 * i + 2) / 16.0 for i in range(8)]    # just past string i
    moves = positions + [p - 2 / 16.0 for p in reversed(positions)]
    messages = [(spacing * (k + 1), "Hand %g" % p) for k, p in enumerate(moves)]
    length = spacing * (len(moves) + 4)
    left, right = run("Harp~", [], length, outputs=2, messages=messages)
    spectrogram("harp", [a + b for a, b in zip(left, right)],
                "Harp~: Hand stepped past one string every 0.25 s, up and back down",
                "left + right; the eight strings from 440 Hz up in fifths of an octave",
                top=8000)


def treble_energy(frame):
    """Energy of the second difference: the noise burst of a fresh pluck has
    plenty of it, a ringing string (its high partials gone) very little."""
    return sum((frame[i] - 2 * frame[i - 1] + frame[i - 2]) ** 2 for i in range(2, len(frame)))


def best_period(frame, shortest, longest):
    """The lag, in samples, at which the frame best matches itself."""
    def match(lag):
        return sum(a * b for a, b in zip(frame, frame[lag:])) / (len(frame) - lag)
    scores = {lag: match(lag) for lag in range(shortest - 1, longest + 2)}
    best = max(range(shortest, longest + 1), key=scores.get)
    a, b, c = scores[best - 1], scores[best], scores[best + 1]
    return best + 0.5 * (a - c) / (a - 2 * b + c)


def selfstrum():
    """Where in the loop the strings are plucked, pass after pass: a step
    holds a pluck when a burst of noise starts at its boundary, and the
    pitch is that of the string which then rings loudest."""
    step = 30 * RATE // 360                  # samples per step at the default Rate
    passes, burst = 4, 400
    notes = [1, 2, 3, 4, 3, 2]               # one change every other step, then held
    messages = [(0, "Master 0.5")] + [(2 * k * step // 64 * 64 + 64, "Note %d" % note)
                                       for k, note in enumerate(notes)]
    length = passes * 15 * step + step
    out = run("Selfstrum~", [[0.0] * length], length, messages=messages)[0]
    plucks = []
    for k in range(1, passes * 15 + 1):
        start = k * step - 1                 # the clock wraps at the end of each step
        fresh = treble_energy(out[start:start + burst])
        if fresh > 1e-6 and fresh > 10 * treble_energy(out[start - burst:start]):
            period = best_period(out[start + burst:start + step], 200, 350)
            plucks.append(((k - 1) % 15 + 1, (k - 1) // 15 + 1, RATE / period))
    plot = Plot("selfstrum", (900, 440))
    plot("set title \"Selfstrum~: the plucks found in the output, step by step\\n"
         "(Note 1 2 3 4 3 2 sent every other step during pass 1, then held at 2)\"",
         "set xlabel 'step of the 15-step loop (83 ms each at Rate 360)'",
         "set ylabel 'pass through the loop'", "set xrange [0.5:15.5]",
         "set yrange [%g:0.3]" % (passes + 0.5), "set xtics 1", "set ytics 1",
         "set cblabel 'measured pitch (Hz)'", "set cbrange [125:200]", "unset key",
         "set palette defined (0 '#1f5fa8', 1 '#2e8b57', 2 '#d4860b', 3 '#c0392b')")
    table = plot.data(plucks)
    plot("plot %s using 1:2:3 with points pt 7 ps 4 lc palette, "
         "%s using 1:2:(sprintf('%%.0f Hz', $3)) with labels offset 0,2 font ',9'"
         % (table, table))
    plot.draw()


# --- Echoes --------------------------------------------------------------------------------

def stems(signal, rate, threshold=1e-6):
    return [(i * 1000.0 / rate, v) for i, v in enumerate(signal) if abs(v) > threshold]


def monorepeat():
    length = RATE
    plot = Plot("monorepeat", (900, 640))
    plot("set multiplot layout 2,1", "set xlabel 'time (ms)'", "set ylabel 'sample value'",
         "set xrange [-10:1000]", "set yrange [0:1.1]", "unset key")
    for k, (ms, feedback) in enumerate(((100, 60), (250, 85))):
        out = run("Monorepeat~", [impulse(length)], length,
                  ["millisecond %d" % ms, "feedback %d" % feedback])[0]
        first = next(i for i in range(1, length) if out[i] != 0)
        plot("set title 'Monorepeat~ impulse response, millisecond %d, feedback %d: "
             "an echo every %d samples at 44.1 kHz'" % (ms, feedback, first))
        plot("plot %s using 1:2 with impulses lw 3 lc rgb '%s'"
             % (plot.data(stems(out, RATE)), COLOURS[k]))
    plot("unset multiplot")
    plot.draw()


def duorepeat():
    rate = 48000
    length = rate
    right_at = rate // 20
    left, right = run("Duorepeat~", [impulse(length), impulse(length, right_at)], length,
                      ["Delay 200", "Feedback 0.6"], rate=rate)
    first = next(i for i in range(1, length) if left[i] != 0)
    plot = Plot("duorepeat")
    plot("set title \"Duorepeat~ at 48 kHz, Delay 200, Feedback 0.6: an impulse into each "
         "channel (right 50 ms later)\\nechoes every %d samples, in its own channel only\""
         % first, "set xlabel 'time (ms)'",
         "set ylabel 'sample value'", "set xrange [-10:1000]", "set yrange [-1.05:1.05]")
    mirrored = [(t, -v) for t, v in stems(right, rate)]
    plot(curves(plot, [("left", stems(left, rate)), ("right (drawn downwards)", mirrored)],
                "impulses lw 3"))
    plot.draw()


def glidetap():
    """The delay heard through Glidetap~: a slow ramp in, Dry/Wet 1, so each
    output sample tells how far back the taps read (their mix when fading)."""
    length = 2 * RATE
    ramp = [zeltapd.f32(i / length) for i in range(length)]
    changes = [(RATE // 2 // 64 * 64, "Delay 300"), (3 * RATE // 2 // 64 * 64, "Delay 50")]
    series = []
    for interpolation in (10, 100):
        out = run("Glidetap~", [ramp], length,
                  ["Delay 100", "Dry-Wet 1", "Interpolation %d" % interpolation],
                  messages=changes)[0]
        heard = [(i / RATE, (i - out[i] * length) * 1000.0 / RATE)
                 for i in range(0, length, 16)]
        series.append(("heard delay, Interpolation %d ms" % interpolation, heard))
    control = [(0, 100), (changes[0][0] / RATE, 100), (changes[0][0] / RATE, 300),
               (changes[1][0] / RATE, 300), (changes[1][0] / RATE, 50), (length / RATE, 50)]
    plot = Plot("glidetap")
    plot("set title 'Glidetap~: Delay 100 ms, then 300 ms at 0.5 s and 50 ms at 1.5 s "
         "(Dry/Wet 1, Feedback 0)'", "set xlabel 'time (s)'",
         "set ylabel 'delay (ms)'", "set xrange [0:2]", "set yrange [0:320]",
         "set key at graph 0.7, graph 0.6 box opaque")
    plot(curves(plot, series) + ", %s using 1:2 with lines dt 2 lw 2 lc rgb '#888888' "
         "title 'Delay control'" % plot.data(control))
    plot.draw()


# --- Pitch shifter ---------------------------------------------------------------------

def tonewarp():
    length = 32768
    sine = [zeltapd.f32(0.5 * math.sin(2 * math.pi * 440 * i / RATE)) for i in range(length)]
    series = [("input: 440 Hz", spectrum_of(sine[-16384:]))]
    for shift in (7, -12):
        out = run("Tonewarp~", [sine, sine], length,
                  ["Pitch-Shift %d" % shift, "Dry-Wet 1"])[0]
        rows = spectrum_of(out[-16384:])
        k = max(range(1, len(rows) - 1), key=lambda i: rows[i][1])
        a, b, c = rows[k - 1][1], rows[k][1], rows[k + 1][1]
        peak = (k + 0.5 * (a - c) / (a - 2 * b + c)) * rows[1][0]
        series.append(("Pitch Shift %+d: peak at %.1f Hz (%.1f Hz = 440 x 2^(%d/12))"
                       % (shift, peak, 440 * 2 ** (shift / 12.0), shift), rows))
    plot = Plot("tonewarp")
    plot("set title 'Tonewarp~ on a 440 Hz sine, Dry/Wet 1, Window 1000, Crossfade 10: "
         "spectra (Hann, 16384 points)'", "set xlabel 'frequency (Hz)'",
         "set ylabel 'level (dB)'", "set xrange [0:1500]", "set yrange [-100:25]")
    plot(curves(plot, [(t, [r for r in rows if r[0] <= 1500]) for t, rows in series]))
    plot.draw()


PICTURES = {
    "Mufflor~": mufflor,
    "Trebletilt~": lambda: shelf("Trebletilt~", 2000),
    "Basstilt~": lambda: shelf("Basstilt~", 200),
    "Treadquack~": treadquack,
    "Duoquack~": duoquack,
    "Envquack~": envquack,
    "Vocaglide~": vocaglide,
    "Roomwash~": roomwash,
    "Dynaquad~": dynaquad,
    "Lyrion~": lyrion,
    "Harp~": harp,
    "Selfstrum~": selfstrum,
    "Monorepeat~": monorepeat,
    "Duorepeat~": duorepeat,
    "Glidetap~": glidetap,
    "Tonewarp~": tonewarp,
}


def main():
    for tool in ("gnuplot", "sox"):
        if not shutil.which(tool):
            raise SystemExit("%s is missing (apt-get install gnuplot-nox sox)" % tool)
    missing = [o.pd for o in zeltapd.objects() if o.pd not in PICTURES]
    if missing:
        raise SystemExit("no picture for %s" % ", ".join(missing))
    wanted = [n if n.endswith("~") else n + "~" for n in sys.argv[1:]] or sorted(PICTURES)
    for name in wanted:
        PICTURES[name]()


if __name__ == "__main__":
    main()
