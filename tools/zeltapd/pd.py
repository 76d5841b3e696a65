"""Starting the real Pd in batch mode and capturing its console.

Which Pd, which library folder and which sanitizer runtimes come from the
environment, read once at import:

    ZELTA_PD            the Pd binary (default: pd on the PATH)
    ZELTA_LIBRARY       the folder of built externals (default: build/zelta)
    ZELTA_FIXTURES      the test-only externals (default: build/fixtures)
    ZELTA_PD_PRELOAD    sanitizer runtimes to preload into Pd (sanitizer builds)

The folders are made absolute at import, so Pd may run in any directory.
"""

import os
import re
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PD = os.environ.get("ZELTA_PD", "pd")
LIBRARY = os.path.abspath(os.environ.get("ZELTA_LIBRARY", os.path.join(ROOT, "build", "zelta")))
FIXTURES = os.path.abspath(os.environ.get("ZELTA_FIXTURES",
                                          os.path.join(ROOT, "build", "fixtures")))
# -nrt: no real-time priority (as root Pd would take it, and its watchdog
# interrupts long batch runs).
PD_FLAGS = ["-nogui", "-batch", "-noprefs", "-noaudio", "-nrt", "-stderr"]
PRELOAD = os.environ.get("ZELTA_PD_PRELOAD", "")
SANITIZER_REPORT = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer")
# What an object made for another rate than Pd's prints when DSP starts:
# the object name (with its instance name), the two rates, and where the
# rate made for is above what any processor is tuned for, that limit.
RATE_WARNING = re.compile(r"warning: \[zelta\] (\S+(?: \S+)?): created for (\d+) Hz, "
                          r"running at (\d+) Hz(?:, tuned for (\d+) Hz, "
                          r"the highest rate it supports)?$")


def command(patch, rate=None, args=(), paths=None):
    """The command line that opens patch (a file name) in batch mode, with
    the library folder (or the given folders) on Pd's path."""
    line = [PD] + PD_FLAGS
    for path in (LIBRARY,) if paths is None else paths:
        line += ["-path", path]
    if rate:
        line += ["-r", str(rate)]
    return line + list(args) + ["-open", patch]


def environment(asan_options=None):
    """The environment for Pd: with the sanitizer runtimes preloaded when the
    externals are built with them."""
    variables = dict(os.environ)
    if PRELOAD:
        variables["LD_PRELOAD"] = PRELOAD
        if asan_options is not None:
            variables["ASAN_OPTIONS"] = asan_options
        else:
            # Pd's own allocations outlive it by design; ours are checked
            # by the lifetime tests.
            variables.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        variables.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    return variables


def sanitizer_report(console, before=0, after=4000):
    """The stretch of console around the first sanitizer report, or None."""
    for report in SANITIZER_REPORT:
        if report in console:
            at = console.index(report)
            return console[max(0, at - before):at + after]
    return None


def run_pd(patch_text, rate=None, args=(), timeout=120, directory=None, name="test.pd"):
    """Opens a patch in batch mode and returns everything Pd printed. The
    patch must quit Pd itself."""
    with tempfile.TemporaryDirectory() as tmp:
        directory = directory or tmp
        path = os.path.join(directory, name)
        with open(path, "w") as f:
            f.write(patch_text)
        done = subprocess.run(command(path, rate, args, paths=(LIBRARY, FIXTURES)),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout, cwd=directory, env=environment())
        console = done.stdout.decode("utf-8", "replace")
        if done.returncode != 0:
            raise AssertionError("pd exited with %d:\n%s" % (done.returncode, console))
        if sanitizer_report(console) is not None:
            raise AssertionError("sanitizer report from Pd:\n" + console)
        return console
