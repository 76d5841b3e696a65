"""Harps: each string's pitch and pan, an arpeggio, the self-playing loop."""

from pictures.draw import COLOURS, Plot, spectrogram
from pictures.measure import RATE, run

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

PICTURES = {"Lyrion": lyrion, "Harp": harp, "Selfstrum": selfstrum}
