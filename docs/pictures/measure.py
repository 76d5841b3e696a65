"""Measurements of the real externals in Pd, and the numbers drawn from
them: impulses, noise, spectra, levels."""

import cmath
import math

import zeltapd

RATE = 44100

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

def noise(length, seed=1):
    """White noise in -1..1 from a fixed seed, the same at every run."""
    values, state = [], seed
    for _ in range(length):
        state = (state * 1103515245 + 12345) % 2 ** 31
        values.append(state / 2 ** 30 - 1.0)
    return values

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
