#!/usr/bin/env python3
"""Lifetime: creating and freeing many objects of every class in the real Pd
leaks nothing and leaves Pd's memory flat.

For each class a [qlist] score creates objects (with and without creation
arguments) inside a subpatch, 100 at a time, and clears the subpatch, until
10,000 have lived; every other batch is made with audio running, runs some
blocks and has its DSP chain rebuilt, the others are made and freed with
DSP off. After every batch the score prints a marker, at which Pd's resident
memory (VmRSS) is read from /proc. Two checks:

  - memory: with the plain build, the resident size after the last batches
    exceeds that after the first ones by no more than a small margin;
  - leaks: with the sanitizer build (ZELTA_PD_PRELOAD set), LeakSanitizer's
    report at exit holds no leak allocated from our code. Pd leaks some of
    its own memory at exit by design; a leak counts as ours when a frame of
    its allocation stack lies in one of our externals.

    python3 tests/soak/lifetime.py                 # every class, 10,000 each
    python3 tests/soak/lifetime.py --objects 2000 Monorepeat~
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

PATCH = """#N canvas 0 0 800 600 12;
#N canvas 0 0 400 300 fz 0;
#X restore 10 10 pd fz;
#X obj 10 40 loadbang;
#X obj 10 70 qlist;
#X msg 10 100 read score.txt \\, bang;
#X msg 10 130 lifetime-done \\; pd quit;
#X obj 10 160 print marker;
#X obj 10 190 r zmark;
#X obj 10 220 print batch;
#X connect 1 0 3 0;
#X connect 3 0 2 0;
#X connect 2 1 4 0;
#X connect 4 0 5 0;
#X connect 6 0 7 0;
"""

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Memory that may come and go without a leak: Pd's and the C library's own
# pools settling. A leak of one processor per batch would add tens of MB.
RSS_MARGIN_KB = 3000

OBJECTS = [o.pd for o in zeltapd.objects()]


def score(name, objects, per_batch, seed=1):
    rng = random.Random(seed)
    o = zeltapd.object_named(name)
    inputs, outputs = o.inputs, o.outputs
    lines = []
    made = 0
    batch = 0
    while made < objects:
        audio = batch % 2 == 0
        lines.append("pd dsp %d;" % (1 if audio else 0))
        lines.append("pd-fz obj 10 10 noise~;")
        for k in range(min(per_batch, objects - made)):
            args = rng.choice(["", "48000", "left", "44100 right", "-1", "1e39 x"])
            lines.append("pd-fz obj 10 10 %s %s;" % (name, args))
            if inputs and k % 10 == 0:
                lines.append("pd-fz connect 0 0 %d 1;" % (k + 1))
            made += 1
        if audio:
            lines.append("3 pd dsp 1;")  # rebuild the chain once more
            lines.append("3 pd-fz obj 10 10 sig~ 1;")  # and again, by an edit
        lines.append("1 pd-fz clear;")
        lines.append("zmark %d;" % batch)
        batch += 1
    lines.append("pd dsp 0;")
    return "\n".join(lines) + "\n"


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


class Failure(Exception):
    pass


def run(name, objects=10000, per_batch=100, timeout=600):
    """Returns (batches, rss samples in kB, our leaks, Pd's leaks, seconds)."""
    sanitized = bool(zeltapd.PRELOAD)
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "score.txt"), "w") as f:
            f.write(score(name, objects, per_batch))
        with open(os.path.join(tmp, "lifetime.pd"), "w") as f:
            f.write(PATCH)
        # Full stacks, so that every leak shows where it was allocated; a
        # distinct exit code when leaks (Pd's own included) were found.
        environment = zeltapd.environment(
            asan_options="detect_leaks=1:fast_unwind_on_malloc=0:exitcode=86")
        # A fixed mmap threshold: glibc otherwise raises it after each large
        # free, and later large blocks (an echo's delay line is 512 kB) land
        # in the heap, whose fragmentation grows the resident size without
        # any leak. With it fixed, every large block goes back on free.
        environment.setdefault("MALLOC_MMAP_THRESHOLD_", "131072")
        command = zeltapd.command("lifetime.pd")
        start = time.time()
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   cwd=tmp, env=environment)
        console, samples = [], []
        try:
            for raw in process.stdout:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                console.append(line)
                if line.startswith("batch: "):
                    samples.append(rss_kb(process.pid))
                if time.time() - start > timeout:
                    process.kill()
                    raise Failure("%s: not done within %d s" % (name, timeout))
        finally:
            process.wait()
        seconds = time.time() - start
    text = "\n".join(console)
    ours, theirs = leaks(text)
    acceptable = (0, 86) if sanitized else (0,)
    if process.returncode not in acceptable or "marker: lifetime-done" not in console:
        raise Failure("%s: Pd exited with %d\n%s" % (name, process.returncode,
                                                     "\n".join(console[-40:])))
    for report in ("ERROR: AddressSanitizer", "runtime error:"):
        if report in text:
            at = text.index(report)
            raise Failure("%s: sanitizer report\n%s" % (name, text[at:at + 4000]))
    # Objects made for 48000 Hz or a huge rate say so in a 44100 Hz Pd.
    unexpected = [l for l in console
                  if not re.match(r"(batch: \d+|marker: lifetime-done|\[zelta\] %s: )"
                                  % re.escape(name), l)
                  and not zeltapd.RATE_WARNING.match(l)]
    if not sanitized and unexpected:
        raise Failure("%s: unexpected console lines\n%s" % (name, "\n".join(unexpected[:20])))
    return len(samples), samples, ours, theirs, seconds


def leaks(text):
    """LeakSanitizer's leak records, split into ours and Pd's."""
    ours, theirs = [], []
    for record in re.split(r"\n(?=(?:Direct|Indirect) leak of )", text):
        if not re.match(r"(Direct|Indirect) leak of ", record):
            continue
        record = record.split("\n\n")[0]
        mine = ".pd_linux" in record or REPOSITORY in record
        (ours if mine else theirs).append(record)
    return ours, theirs


def check_rss(name, samples):
    """The resident size after the last batches against after the first. A
    sample is read while Pd goes on to build the next batch, so single
    samples jump by that batch's lines; the floor of each stretch (its
    smallest sample) is what a leak raises."""
    samples = [s for s in samples if s]
    if len(samples) < 8:
        return None
    settled = min(samples[2:len(samples) // 4 + 2])
    late = min(samples[3 * len(samples) // 4:])
    if late - settled > RSS_MARGIN_KB:
        raise Failure("%s: resident memory grew from %d kB to %d kB" % (name, settled, late))
    return settled, late


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("objects", nargs="*", help="classes (default: all sixteen)")
    parser.add_argument("--count", type=int, default=10000, help="objects per class")
    options = parser.parse_args()
    failures = 0
    for name in options.objects or OBJECTS:
        try:
            batches, samples, ours, theirs, seconds = run(name, options.count)
            if ours:
                raise Failure("%s: %d leaks from our code, first:\n%s"
                              % (name, len(ours), ours[0]))
            rss = check_rss(name, samples) if not zeltapd.PRELOAD else None
            print("ok   %-12s %d objects in %d batches, %.1f s, %s, Pd's own leaks: %d"
                  % (name, options.count, batches, seconds,
                     "RSS %d -> %d kB" % rss if rss else "RSS not compared (sanitizer)",
                     len(theirs)), flush=True)
        except Failure as failure:
            failures += 1
            print("FAIL %s" % failure, flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
