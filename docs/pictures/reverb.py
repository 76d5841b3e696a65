"""Reverb: impulse response and energy decay."""

import math

from pictures.draw import COLOURS, Plot, curves
from pictures.measure import RATE, envelope, impulse, run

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

PICTURES = {"Roomwash": roomwash}
