"""Renders every demo patch in demo/ with the built externals in Pd's batch
mode, then prints what it wrote: file, object, settings, peak and RMS.

A demo patch records into tables ([tabwrite~ rec-left], and rec-right for
two channels) that hold exactly the render's length, and writes them with
[soundfiler] before it quits: the write is done when Pd has quit, so no file
is ever short or missing. Each render is checked: the length its tables hold,
a stop no earlier than the tables fill, no error on Pd's console, and a peak
below full scale."""

import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from zeltapd import read_wav, run_pd  # noqa: E402

OUT = os.path.join(ROOT, "out", "demo")
RATE = 44100
BLOCK = 64
# What Pd prints when a patch goes wrong: error and warning lines, a missing
# object, a wire to a missing inlet or outlet.
PD_FAULT = re.compile(r"error|warning|couldn't create|connection failed", re.IGNORECASE)


def patches():
    """Every demo patch. (A demo patch is never named Name~.pd: Pd would take
    it for an abstraction of that name and open it in place of the external.)"""
    return sorted(glob.glob(os.path.join(ROOT, "demo", "*~-demo.pd")))


def object_of(patch):
    return os.path.basename(patch)[:-len("-demo.pd")]


def settings_of(text):
    """The first comment of a demo patch says what it plays."""
    for line in text.splitlines():
        if line.startswith("#X text"):
            words = line.split(" ", 4)[4].rstrip().rstrip(";")
            return re.sub(r"\s*\\,", ",", words).replace(" \\;", ";")
    return ""


def plan_of(text):
    """(frames, channels) the patch records: its tables' size and count.
    Raises ValueError where the patch could stop before they fill."""
    sizes = [int(n) for n in re.findall(r"^#X obj \d+ \d+ table rec-(?:left|right) (\d+);",
                                        text, re.M)]
    if not sizes or len(set(sizes)) != 1:
        raise ValueError("expected [table rec-left N] (and rec-right of the same size)")
    stops = [int(n) for n in re.findall(r" delay (\d+) 1 samp;", text)]
    if len(stops) != 1:
        raise ValueError("expected one [delay N 1 samp] that ends the render")
    # Recording starts at the first block after loadbang; the tables fill
    # one block later than their size in the worst case.
    if stops[0] < sizes[0] + BLOCK:
        raise ValueError("stops at sample %d, before its tables fill at %d"
                         % (stops[0], sizes[0] + BLOCK))
    return sizes[0], len(sizes)


def render(patch, out_dir):
    """Renders one demo patch into out_dir/<object>.wav and returns its
    channels; raises AssertionError on any fault of the render."""
    name = object_of(patch)
    with open(patch) as f:
        text = f.read()
    frames, count = plan_of(text)
    wav = os.path.join(out_dir, name + ".wav")
    if os.path.exists(wav):
        os.remove(wav)
    with tempfile.TemporaryDirectory() as tmp:
        console = run_pd(text, rate=RATE, directory=tmp, name=os.path.basename(patch))
        errors = [l for l in console.splitlines() if PD_FAULT.search(l)]
        if errors:
            raise AssertionError("%s: Pd reported\n%s" % (name, "\n".join(errors)))
        written = os.path.join(tmp, name + ".wav")
        if not os.path.exists(written):
            raise AssertionError("%s wrote no %s.wav:\n%s" % (patch, name, console))
        shutil.move(written, wav)
    channels = read_wav(wav)
    if len(channels) != count or any(len(c) != frames for c in channels):
        raise AssertionError("%s: %d channel(s) of %s frames, expected %d of %d"
                             % (wav, len(channels), [len(c) for c in channels], count, frames))
    peak = level(channels)[0]
    if not peak < 1.0:  # also catches NaN
        raise AssertionError("%s: peak %r, at or above full scale" % (wav, peak))
    return channels


def level(channels):
    samples = [s for channel in channels for s in channel]
    peak = max(abs(s) for s in samples) if samples else 0.0
    rms = math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0
    return peak, rms


def decibels(value):
    return "%6.1f dB" % (20 * math.log10(value)) if value > 0 else "  -inf dB"


def main():
    os.makedirs(OUT, exist_ok=True)
    rows = []
    started = time.time()
    failures = []
    for patch in patches():
        name = object_of(patch)
        try:
            channels = render(patch, OUT)
        except (AssertionError, ValueError) as fault:
            failures.append("%s: %s" % (name, fault))
            continue
        wav = os.path.join(OUT, name + ".wav")
        peak, rms = level(channels)
        png = wav[:-4] + ".png"
        if shutil.which("sox"):
            subprocess.run(["sox", wav, "-n", "remix", "-", "spectrogram", "-t", name, "-o", png],
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(patch) as f:
            settings = settings_of(f.read())
        rows.append((os.path.relpath(wav, ROOT), name, settings, peak, rms,
                     len(channels[0]) / float(RATE)))

    print("%-28s %-13s %9s %9s %6s  %s" % ("file", "object", "peak", "RMS", "secs", "settings"))
    for wav, name, settings, peak, rms, seconds in rows:
        print("%-28s %-13s %9s %9s %6.2f  %s" % (wav, name, decibels(peak), decibels(rms),
                                                 seconds, settings))
    print("%d renders with spectrograms in %s (%.1f s)" % (len(rows), os.path.relpath(OUT, ROOT),
                                                         time.time() - started))
    if failures:
        sys.exit("demo failed:\n" + "\n".join(failures))


if __name__ == "__main__":
    main()
