"""The objects benchmarked, their peers and the settings they run at."""

import os


ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BENCH = os.path.join(ROOT, "bench")
RATE = 48000
BLOCK = 64
TICK_MS = 1000.0 * BLOCK / RATE

# Every object with its peers: (peer box, what it is, channels of work the
# peer does per channel of the object's). freeverb~ is stereo, so its cost
# is halved to compare per channel.
PAIRS = [
    ("Monorepeat", [("peer-echo~", "delwrite~/delread~ feedback loop", 1)]),
    ("Duorepeat", [("peer-echo-stereo~", "a delwrite~/delread~ loop per channel", 1)]),
    ("Glidetap", [("peer-glide-taps~", "two delread~ taps cross-faded by line~", 1),
                  ("peer-glide-vd~", "vd~ with a lop~-smoothed delay", 1)]),
    ("Tonewarp", [("peer-pitchshift~", "G09 two-head pitch shifter, stereo", 1)]),
    ("Roomwash", [("freeverb~", "freeverb~ (pd-freeverb), per channel", 2)]),
    ("Treadquack", [("peer-lores~", "cyclone lores~", 1), ("peer-vcf~", "vcf~", 1)]),
    ("Duoquack", [("peer-lores-stereo~", "cyclone lores~ per channel", 1),
                  ("peer-vcf-stereo~", "vcf~ per channel", 1)]),
    ("Envquack", [("peer-envwah~", "abs~/lop~ follower, expr~ laws, vcf~", 1),
                  ("peer-vcf~", "vcf~", 1)]),
    ("Vocaglide", [("peer-sweepwah~", "osc~, expr~ laws, vcf~", 1), ("peer-vcf~", "vcf~", 1)]),
    ("Dynaquad", [("peer-hilbert-compander~", "hilbert~, expr~ magnitude, lop~, expr~ gain", 1)]),
    ("Mufflor", [("peer-lowpass-biquad~", "biquad~, cookbook low-pass", 1),
                 ("lp2~ 1000 2", "iemlib lp2~", 1)]),
    ("Trebletilt", [("peer-highshelf-biquad~", "biquad~, cookbook high shelf", 1),
                    ("hml_shelf~ 0 100 0 3000 6 0", "iemlib hml_shelf~", 1)]),
    ("Basstilt", [("peer-lowshelf-biquad~", "biquad~, cookbook low shelf", 1),
                  ("hml_shelf~ 6 200 0 15000 0 0", "iemlib hml_shelf~", 1)]),
    ("Lyrion", [("peer-harp~", "8 Karplus-Strong strings of delwrite~/delread~", 1)]),
    ("Harp", [("peer-harp~", "8 Karplus-Strong strings of delwrite~/delread~", 1)]),
    ("Selfstrum", [("peer-selfstrum~", "4 Karplus-Strong strings and a step clock", 1)]),
]
# The binding's own cost: a do-nothing processor beside one vanilla [*~].
# It is timed twice: as a patch leaves it, its main inlet open, and with the
# main inlet fed like [*~]'s left inlet. An open signal inlet makes Pd fill
# a vector for it every block (zero_perf8), whatever the object: that is
# Pd's cost, not the binding's, and the second timing leaves it out.
BINDING = ("Nulltest", [("*~ 0.5", "vanilla *~", 1)])
FED = " (main inlet fed)"  # marks the second timing's subject

# Signal inlets of each zelta object (after the message inlet).
INPUTS = {"Lyrion": 0, "Harp": 0, "Duorepeat": 2, "Tonewarp": 2, "Duoquack": 2}
# Signal inlets of each peer.
PEER_INPUTS = {"peer-harp~": 0, "peer-echo-stereo~": 2, "peer-pitchshift~": 2, "freeverb~": 2,
               "peer-lores-stereo~": 2, "peer-vcf-stereo~": 2}

FAMILY_OF = {"Monorepeat": "delays", "Duorepeat": "delays", "Glidetap": "delays",
             "Tonewarp": "pitch", "Roomwash": "reverb", "Treadquack": "wah", "Duoquack": "wah",
             "Envquack": "wah", "Vocaglide": "wah", "Dynaquad": "dynamics", "Mufflor": "filters",
             "Trebletilt": "filters", "Basstilt": "filters", "Lyrion": "strings",
             "Harp": "strings", "Selfstrum": "strings"}

# The lower bound of each processor per sample: its libm calls (per-block
# calls count 1/64) at the cost micro_libm measures, plus the latency of
# the recursion that no reordering can shorten, as a list of dependent
# operations (add, mul, max; noise = one step of the strings' generator;
# modulo = an integer remainder by a run-time divisor). Independent channels and strings run


def read_settings():
    settings = {}
    with open(os.path.join(BENCH, "settings.txt")) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            settings[words[0]] = list(zip(words[1::2], words[2::2]))
    return settings



def log(*words):
    print(*words, flush=True)

