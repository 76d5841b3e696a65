"""Drawing: gnuplot scripts with their data, sox spectrograms. Every
picture is docs/<name>.png."""

import os
import subprocess
import tempfile

import zeltapd

from pictures.measure import RATE

DOCS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COLOURS = ["#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad", "#d4860b", "#555555"]

class Plot:
    """A gnuplot script with its data blocks, drawn to one PNG."""

    def __init__(self, name, size=(900, 520)):
        self.name = name
        self.lines = ["set terminal pngcairo size %d,%d font 'DejaVu Sans,11' noenhanced" % size,
                      "set output '%s'" % os.path.join(DOCS, name + ".png"),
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
                    "-c", comment, "-o", os.path.join(DOCS, name + ".png")]
        if seconds:
            command += ["-d", str(seconds)]
        subprocess.run(command, check=True)
    print("wrote docs/%s.png" % name)

def response_plot(name, title, series, yrange, key="bottom left"):
    """Magnitude responses; key is where the legend goes, in gnuplot's words:
    a corner the curves leave empty."""
    plot = Plot(name.lower().rstrip("~"))
    plot("set title '%s'" % title, "set logscale x", "set xrange [20:20000]",
         "set yrange [%d:%d]" % yrange, "set xlabel 'frequency (Hz)'",
         "set ylabel 'gain (dB)'", "set key %s box opaque" % key,
         "set xtics ('20' 20, '50' 50, '100' 100, '200' 200, '500' 500, '1k' 1000, "
         "'2k' 2000, '5k' 5000, '10k' 10000, '20k' 20000)")
    plot(curves(plot, series))
    plot.draw()
