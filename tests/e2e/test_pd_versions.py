"""The externals in each Pd version users run, against Debian 12's Pd 0.53.1:

    0.51-4  Debian 11, Raspberry Pi OS bullseye (no multichannel signals)
    0.52-2  Ubuntu 22.04 LTS (no multichannel signals)
    0.54-1  Ubuntu 24.04 LTS
    0.55-2  Debian 13
    0.56-5  the current release

each built from its source tarball by tests/pd/build_pd.sh --version V
float32 (CTest runs the rest of the suite in each one too). The same build of
the externals must behave the same in every version: all sixteen load with
their console line, list their controls alike on bang, and render the very
bits of Debian's Pd for the score of tests/e2e/test_platforms.py (a fixed
input, every control moving inside its range). Multichannel signals exist
from Pd 0.54 on, and the objects take them there alone.

Pd 0.56 runs at 48000 Hz when no rate is given (earlier versions at 44100),
and the objects work at the rate they run at, so the same score renders
other samples there. Each version is therefore held exactly to Debian's Pd
at the same rate, both at 44100 Hz and at its own default rate.

ZELTA_PD_VERSION=V runs one version (CTest's way: one test per version);
its Pd absent, the script says why and exits 77, which CTest reports as a
skip. Without it every version runs, the absent ones skipped.
"""

import os
import sys
import unittest

import newer_pd
import zeltapd
from test_platforms import Difference, Native, as_recorded, run, score
from zeltapd import objects

DEBIAN_RATE = 44100  # the rate of Pd before 0.56 when none is given
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests


class VersionPd(Native):
    """One Pd binary, at a given rate or at its own default one, with the
    suite's library and environment (sanitizer runtimes included)."""

    def __init__(self, name, pd, rate=None):
        super().__init__(name, pd)
        self.rate = rate

    def command(self, patch):
        line = super().command(patch)
        if self.rate:
            line[-2:-2] = ["-r", str(self.rate)]
        return line

    def environment(self):
        return zeltapd.environment()


def default_rate(pd):
    """The sample rate a Pd runs at when none is given: its [samplerate~]
    before DSP starts."""
    patch = ("#N canvas 0 0 100 100 12;\n#X obj 10 10 loadbang;\n#X obj 10 40 samplerate~;\n"
             "#X obj 10 70 print rate;\n#X msg 10 100 \\; pd quit;\n"
             "#X connect 0 0 1 0;\n#X connect 1 0 2 0;\n#X connect 0 0 3 0;\n")
    with newer_pd.running(pd):
        console = zeltapd.run_pd(patch, timeout=30)
    for line in console.splitlines():
        if line.startswith("rate: "):
            return int(float(line.split()[1]))
    raise AssertionError("%s printed no sample rate:\n%s" % (pd, console))


_runs = {}


def render_score(pd, rate=None):
    """What pd (Debian's when None) prints and records for the score at rate
    (its default one when None), run once per process. The score comes
    from the listings of Debian's Pd, a first short run."""
    if "scores" not in _runs:
        listings = run(VersionPd("Debian's Pd", zeltapd.PD, DEBIAN_RATE),
                       [[] for _ in objects()]).listings
        _runs["scores"] = [score(listing, 1 + k) for k, listing in enumerate(listings)]
    key = (pd or zeltapd.PD, rate)
    if key not in _runs:
        _runs[key] = run(VersionPd(pd or "Debian's Pd", key[0], rate), _runs["scores"])
    return _runs[key]


def differences(reference, other):
    """Per object, how its samples differ from the reference's."""
    return [Difference(reference.outputs[k], other.outputs[k], as_recorded)
            for k in range(len(objects()))]


def requested():
    version = os.environ.get("ZELTA_PD_VERSION")
    if version and version not in newer_pd.VERSIONS:
        raise SystemExit("unknown Pd version %s (one of %s)" % (
            version, " ".join(newer_pd.VERSIONS)))
    return [version] if version else list(newer_pd.VERSIONS)


class PdVersions(unittest.TestCase):
    def each_version(self, check):
        """check(version, its Pd binary) for every version asked for, each
        in its subtest; an absent one skips, saying why."""
        for version in requested():
            with self.subTest(pd=version):
                pd = newer_pd.cached_pd("float32", version)
                if pd is None:
                    self.skipTest(newer_pd.why_absent(version))
                check(version, pd)

    def test_every_object_loads_and_prints_what_it_prints_in_debians_pd(self):
        reference = render_score(None, DEBIAN_RATE)
        self.assertEqual(len(reference.load_lines), len(objects()), reference.console[-2000:])

        def check(version, pd):
            other = render_score(pd, DEBIAN_RATE)
            self.assertIsNone(zeltapd.sanitizer_report(other.console), other.console[-4000:])
            self.assertNotIn("couldn't create", other.console)
            self.assertEqual(other.load_lines, reference.load_lines, other.console[-2000:])
            for k, o in enumerate(objects()):
                self.assertTrue(reference.listings[k], o.pd)
                self.assertEqual(other.listings[k], reference.listings[k],
                                 "%s in Pd %s" % (o.pd, version))
            # Nothing else either: no warning or error of any version's own.
            self.assertEqual(other.console.splitlines(), reference.console.splitlines())
        self.each_version(check)

    def test_every_object_renders_debians_bits_at_the_same_rate(self):
        def check(version, pd):
            own = default_rate(pd)
            for rate in sorted({DEBIAN_RATE, own}):
                given = None if rate == own else rate  # its default: no -r
                other = render_score(pd, given)
                self.assertIsNone(zeltapd.sanitizer_report(other.console),
                                  other.console[-4000:])
                found = differences(render_score(None, rate), other)
                print("Pd %s at %d Hz%s against Debian's Pd at %d Hz: %s" % (
                    version, rate, " (its default)" if given is None else "", rate,
                    ", ".join("%s %s" % (o.pd, d) for o, d in zip(objects(), found)
                              if d.differ or d.shape_differs) or "every object identical"),
                    file=sys.stderr)
                for o, difference in zip(objects(), found):
                    self.assertFalse(difference.shape_differs or difference.differ,
                                     "%s in Pd %s at %d Hz: %s" % (o.pd, version, rate,
                                                                    difference))
        self.each_version(check)

    def test_multichannel_signals_exactly_from_pd_054(self):
        # The multichannel suite itself runs in each version that has them
        # (CTest); before 0.54 the objects load without the class flag and
        # the whole suite runs single-channel.
        self.each_version(lambda version, pd: self.assertEqual(
            newer_pd.has_multichannel(pd), version >= "0.54", version))


if __name__ == "__main__":
    versions = requested()
    if len(versions) == 1 and newer_pd.cached_pd("float32", versions[0]) is None:
        print("skipped: %s" % newer_pd.why_absent(versions[0]))
        sys.exit(SKIPPED)
    unittest.main()
