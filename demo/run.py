"""Renders every demo patch in demo/ with the built externals in Pd's batch
mode, then prints what it wrote: file, object, settings, peak and RMS."""

import glob
import math
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from zelta_pd import PD, PD_FLAGS, read_wav  # noqa: E402

LIBRARY = os.path.join(ROOT, "build", "zelta")
OUT = os.path.join(ROOT, "out", "demo")


def settings_of(patch):
    """The first comment of a demo patch says what it plays. (A demo patch
    is never named Name~.pd: Pd would take it for an abstraction of that
    name and open it in place of the external.)"""
    with open(patch) as f:
        for line in f:
            if line.startswith("#X text"):
                text = line.split(" ", 4)[4].rstrip().rstrip(";")
                return re.sub(r"\s*\\,", ",", text).replace(" \\;", ";")
    return ""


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
    for patch in sorted(glob.glob(os.path.join(ROOT, "demo", "*~-demo.pd"))):
        name = os.path.basename(patch)[:-len("-demo.pd")]
        wav = os.path.join(OUT, name + ".wav")
        if os.path.exists(wav):
            os.remove(wav)
        subprocess.run([PD] + PD_FLAGS + ["-path", LIBRARY, "-open", patch], check=True,
                       cwd=os.path.dirname(patch), timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(wav):
            sys.exit("demo %s wrote no %s" % (patch, wav))
        channels = read_wav(wav)
        peak, rms = level(channels)
        png = wav[:-4] + ".png"
        subprocess.run(["sox", wav, "-n", "remix", "-", "spectrogram", "-t", name, "-o", png],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = len(channels[0]) / 44100.0 if channels else 0.0
        rows.append((os.path.relpath(wav, ROOT), name, settings_of(patch), peak, rms, seconds))

    print("%-28s %-13s %9s %9s %6s  %s" % ("file", "object", "peak", "RMS", "secs", "settings"))
    for wav, name, settings, peak, rms, seconds in rows:
        print("%-28s %-13s %9s %9s %6.2f  %s" % (wav, name, decibels(peak), decibels(rms),
                                                 seconds, settings))
    print("%d renders with spectrograms in %s (%.1f s)" % (len(rows), os.path.relpath(OUT, ROOT),
                                                         time.time() - started))


if __name__ == "__main__":
    main()
