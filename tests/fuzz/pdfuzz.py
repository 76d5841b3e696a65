#!/usr/bin/env python3
"""Message and creation-argument fuzzer for the zelta objects in the real Pd.

For one object class at a time it writes a [qlist] score that, with audio
running, creates instances with random creation arguments inside a subpatch,
sends them random messages (real, partial and near-miss paths, "active",
bang, float, list, symbol, numbers from in-range to inf and NaN, wrong types
and counts), rebuilds DSP, switches block sizes, and clears and re-creates
the subpatch between epochs. A model of the control protocol predicts every
reply and error line; the run passes when Pd exits cleanly after printing
the final marker, no sanitizer reported anything and the console holds
exactly the predicted lines.

    python3 tests/fuzz/pdfuzz.py                       # every object, CI size
    python3 tests/fuzz/pdfuzz.py --messages 100000 --seed 7 Monorepeat~

The externals come from $ZELTA_LIBRARY (default build/zelta); with
$ZELTA_PD_PRELOAD set (sanitizer builds) the runtimes are preloaded into Pd.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import zeltapd  # noqa: E402
from pdfuzz_model import read_listings  # noqa: E402
from pdfuzz_score import build_score  # noqa: E402

OBJECTS = [o.pd for o in zeltapd.objects()]
MARKER = "marker: fuzz-done"


# The main patch: the subpatch fz that the score fills, the NaN maker, the
# qlist, and the marker printed when the score has been played to its end.
MAIN_PATCH = """#N canvas 0 0 800 600 12;
#N canvas 0 0 400 300 fz 0;
#X restore 10 10 pd fz;
#X obj 10 40 loadbang;
#X obj 10 70 t b b b;
#X msg 10 100 \\; pd dsp 1;
#X obj 10 130 qlist;
#X msg 10 160 read score.txt \\, bang;
#X obj 10 190 print marker;
#X msg 10 220 fuzz-done \\; pd quit;
#X obj 10 250 r znan;
#X obj 10 280 list append;
#X msg 10 310 \\; \\$1 \\$2 \\$3;
#X msg 200 70 1e39;
#X obj 200 100 t f f;
#X obj 200 130 -;
#X connect 1 0 2 0;
#X connect 2 2 11 0;
#X connect 2 1 3 0;
#X connect 2 0 5 0;
#X connect 5 0 4 0;
#X connect 4 1 7 0;
#X connect 7 0 6 0;
#X connect 8 0 9 0;
#X connect 9 0 10 0;
#X connect 11 0 12 0;
#X connect 12 1 13 1;
#X connect 12 0 13 0;
#X connect 13 0 9 1;
"""


def pins(name):
    """(audio inputs, audio outputs) of a class, from objects.json."""
    o = zeltapd.object_named(name)
    return o.inputs, o.outputs


def same_line(actual, expected):
    if actual == expected:
        return True
    # NaN prints as nan or -nan; a denormal may print as 0 once the
    # perform routine has switched on denormals-are-zero.
    a, e = actual.split(" "), expected.split(" ")
    if len(a) != len(e):
        return False
    for x, y in zip(a, e):
        if x == y:
            continue
        if y == "nan" and x in ("nan", "-nan"):
            continue
        try:
            fy = float(y)
            if 0 < abs(fy) < 1.1754943508222875e-38 and float(x) in (0.0, fy):
                continue
        except ValueError:
            pass
        return False
    return True


class Failure(Exception):
    pass


def run(name, seed, messages, per_epoch=400, timeout=None, keep=None, listing=None):
    """Fuzzes one class; returns (messages, seconds). Raises Failure."""
    rng = random.Random("%s/%d" % (name, seed))
    listing = listing if listing is not None else read_listings([name])[name]
    inputs, outputs = pins(name)
    score = build_score(rng, name, listing, inputs, outputs, messages, per_epoch)
    timeout = timeout or max(120, messages / 200)
    with tempfile.TemporaryDirectory() as tmp:
        directory = keep or tmp
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "score.txt"), "w") as f:
            f.write("\n".join(score.lines) + "\n")
        with open(os.path.join(directory, "fuzz.pd"), "w") as f:
            f.write(MAIN_PATCH)
        command = zeltapd.command("fuzz.pd")
        environment = zeltapd.environment()
        start = time.time()
        try:
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=timeout, cwd=directory, env=environment)
        except subprocess.TimeoutExpired:
            raise Failure("%s seed %d: Pd did not finish within %d s (locked up?)"
                          % (name, seed, timeout))
        seconds = time.time() - start
        console = done.stdout.decode("utf-8", "replace")
        if keep:
            with open(os.path.join(directory, "console.txt"), "w") as f:
                f.write(console)
        check(name, seed, done.returncode, console, score)
    return score.messages, seconds


def check(name, seed, returncode, console, score):
    where = "%s seed %d" % (name, seed)
    tail = "\n".join(console.splitlines()[-30:])
    if returncode != 0:
        raise Failure("%s: Pd exited with %d\n%s" % (where, returncode, tail))
    report = zeltapd.sanitizer_report(console, before=2000)
    if report is not None:
        raise Failure("%s: sanitizer report\n%s" % (where, report))
    lines = console.splitlines()
    if MARKER not in lines:
        raise Failure("%s: the final marker is missing\n%s" % (where, tail))
    # An object created for another rate than Pd's says so whenever the DSP
    # chain is built: when depends on the score, so such lines are checked
    # for their form and taken out.
    for line in lines:
        warning = zeltapd.RATE_WARNING.match(line)
        if warning and (warning.group(1).split()[0] != name
                        or warning.group(2) == warning.group(3)):
            raise Failure("%s: a wrong rate warning: %s" % (where, line))
    # So does an object with a signal cord into its left inlet (the score
    # patches random cords): that hint has its own test (test_hint.py). Pd
    # 0.51 prints a verbose hint after an error even without -verbose
    # ("verbose(4): ... you might be able to track this down from the Find
    # menu."); it is Pd's, not the object's.
    hint = re.compile(r"\[zelta\] %s( \S+)?: the left inlet takes messages only" % re.escape(name))
    actual = [l for l in lines
              if not l.startswith("[zelta] %s: " % name) and l != MARKER
              and not zeltapd.RATE_WARNING.match(l) and not hint.match(l)
              and not l.startswith("verbose(")]
    expected = score.expected
    for i in range(max(len(actual), len(expected))):
        got = actual[i] if i < len(actual) else "<nothing>"
        want = expected[i][1] if i < len(expected) else "<nothing>"
        if not same_line(got, want):
            at = expected[min(i, len(expected) - 1)][0] if expected else 0
            context = "\n".join("  %s" % l for l in score.lines[max(0, at - 6):at])
            raise Failure("%s: console line %d differs\n  got:      %s\n  expected: %s\n"
                          "score lines %d-%d:\n%s" % (where, i, got, want, at - 5, at, context))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("objects", nargs="*", help="classes to fuzz (default: all sixteen)")
    parser.add_argument("--messages", type=int, default=3000, help="messages per class")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--per-epoch", type=int, default=400,
                        help="most messages between two re-creations")
    parser.add_argument("--keep", help="directory to keep the score, patch and console in")
    parser.add_argument("--jobs", type=int, default=1)
    options = parser.parse_args()
    names = options.objects or OBJECTS
    listings = read_listings(names)
    failures = 0
    total = 0
    started = time.time()

    def one(name):
        keep = os.path.join(options.keep, name) if options.keep else None
        try:
            count, seconds = run(name, options.seed, options.messages, options.per_epoch,
                                 keep=keep, listing=listings[name])
            return name, count, seconds, None
        except Failure as failure:
            return name, 0, 0, str(failure)

    if options.jobs > 1:
        from concurrent.futures import ThreadPoolExecutor
        with ThreadPoolExecutor(options.jobs) as pool:
            results = list(pool.map(one, names))
    else:
        results = map(one, names)
    for name, count, seconds, error in results:
        if error:
            failures += 1
            print("FAIL %s\n%s" % (name, error), flush=True)
        else:
            total += count
            print("ok   %-12s %7d messages  %6.1f s" % (name, count, seconds), flush=True)
    print("seed %d: %d messages, %d of %d classes failed, %.0f s"
          % (options.seed, total, failures, len(names), time.time() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
