"""Compander: the static curve, measured with steady sines."""

import math

from pictures.draw import Plot, curves
from pictures.measure import RATE, decibels, rms, run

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

PICTURES = {"Dynaquad": dynaquad}
