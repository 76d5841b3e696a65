"""What several end-to-end tests share: libm's single-precision functions for
float32 models, the rate clamp and the echo recurrence those models use, a
test signal, and the load-line, listing and pin checks of one object."""

import ctypes
import ctypes.util

from zeltapd import f32, listing, load_line, pins

# The same float functions the externals call, so that a model rounds alike.
libm = ctypes.CDLL(ctypes.util.find_library("m"))
for _name, _arguments in (("cosf", 1), ("expf", 1), ("logf", 1), ("powf", 2), ("sinf", 1),
                          ("sqrtf", 1)):
    getattr(libm, _name).argtypes = [ctypes.c_float] * _arguments
    getattr(libm, _name).restype = ctypes.c_float
libm.sincosf.argtypes = [ctypes.c_float, ctypes.POINTER(ctypes.c_float),
                         ctypes.POINTER(ctypes.c_float)]


def sincosf(x):
    s, c = ctypes.c_float(), ctypes.c_float()
    libm.sincosf(x, ctypes.byref(s), ctypes.byref(c))
    return s.value, c.value


def clamp_rate(rate):
    """The sampling rate limited to 1..192000, as the processors use it."""
    return 1 if rate <= 1 else (192000 if rate > 191999 else rate)


def echo_model(x, interval, gain):
    """y[n] = x[n] + g * y[n - interval], in float32."""
    y = []
    for n, sample in enumerate(x):
        past = y[n - interval] if n >= interval else 0.0
        y.append(f32(f32(past * gain) + sample))
    return y


def steps(length):
    """113 levels in -0.5..0.5 (as float32), visited in a scrambled order
    that repeats every 113 samples: a broadband test signal."""
    return [f32(((n * 7919) % 113) / 113.0 - 0.5) for n in range(length)]


class ObjectChecks:
    """Mixed into the PdTestCase of one object: its load line and its bang
    listing. Set OBJECT (the box text), LOAD_LINE and LISTING (one line per
    control)."""

    def test_load_line(self):
        self.assertEqual(load_line(self.OBJECT), [self.LOAD_LINE])

    def test_listing(self):
        self.assertEqual(listing(self.OBJECT), self.LISTING)


class PinChecks:
    """Mixed in with ObjectChecks: PINS is the pair (signal-capable inlets,
    outlets) and PINS_NOTE says what they are."""

    def test_pins(self):
        self.assertEqual(pins(self.OBJECT), self.PINS, self.PINS_NOTE)
