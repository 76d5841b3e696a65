"""Pitch shifter: spectra of a shifted sine."""

import math

import zeltapd

from pictures.draw import Plot, curves
from pictures.measure import RATE, run, spectrum_of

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

PICTURES = {"Tonewarp": tonewarp}
