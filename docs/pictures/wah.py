"""Wahs: the steady ones by magnitude response, the moving ones by
spectrogram."""

import math

import zeltapd

from pictures.draw import response_plot, spectrogram
from pictures.measure import RATE, filter_response, noise, run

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

PICTURES = {
    "Treadquack": treadquack,
    "Duoquack": duoquack,
    "Envquack": envquack,
    "Vocaglide": vocaglide,
}
