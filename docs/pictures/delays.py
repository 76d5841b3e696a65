"""Echoes and the gliding delay: impulse responses, the delay heard."""

import zeltapd

from pictures.draw import COLOURS, Plot, curves
from pictures.measure import RATE, impulse, run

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
         "set ylabel 'delay (ms)'", "set xrange [0:2]", "set yrange [0:420]",
         # Above the curves, which stay at 300 ms and below.
         "set key top center box opaque")
    plot(curves(plot, series) + ", %s using 1:2 with lines dt 2 lw 2 lc rgb '#888888' "
         "title 'Delay control'" % plot.data(control))
    plot.draw()

PICTURES = {"Monorepeat": monorepeat, "Duorepeat": duorepeat, "Glidetap": glidetap}
