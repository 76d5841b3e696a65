"""zeltapd: run zelta externals inside the real Pd, in batch mode, and read
back what a user would see: exact float32 audio, the control-outlet replies
and the console. Used by the end-to-end tests, the fuzzer, the help and demo
generators, the pictures of docs/ and the benchmarks; put tools/ on sys.path
to import it.

    result = render("Monorepeat~", inputs=[impulse], length=256,
                    before_dsp=["millisecond 1"], messages=[(128, "feedback 50")])
    result.outputs[0]   # list of floats, one per sample, first signal outlet
    result.replies      # lines the control outlet printed, e.g. "active 1"
    result.console      # everything Pd printed

Input sample i of every inlet and output sample i of every outlet belong to
the same block position. A message at time t (in samples, from the start)
takes effect from the block that contains sample t when t is a multiple of 64.

    for o in objects():  # every object, from objects.json
        o.pd, o.family, o.inputs, o.outputs, o.test_settings, o.test_moves

Modules: objects (the list of objects.json), wav (WAV files, float32
rounding), patch (patch text), pd (starting Pd, its environment, console
checks), render (one object run in Pd), testing (exact-audio assertions).
"""

from .objects import Object, object_named, objects
from .patch import Patch, escape
from .pd import (FIXTURES, LIBRARY, PD, PD_FLAGS, PRELOAD, RATE_WARNING, ROOT,
                 SANITIZER_REPORT, command, environment, run_pd, sanitizer_report)
from .render import Result, listing, load_line, pins, render
from .testing import PdTestCase
from .wav import f32, read_wav, write_wav
