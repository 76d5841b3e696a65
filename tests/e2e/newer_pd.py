"""The Pd 0.56-5 builds of tests/pd/build_pd.sh, for the tests that need a
newer Pd than Debian's: multichannel signals (Pd 0.54 and later) and
double-precision Pd. Each is found in the cache folder the script fills, or
is None when it has not been built there."""

import contextlib
import os
import subprocess

import zeltapd
from zeltapd import pd as runner

CACHE = os.environ.get("ZELTA_CACHE") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "zelta")
BUILD = os.environ.get(
    "ZELTA_BUILD", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build"))
# The double-precision externals: Name~.linux-<cpu>-64.so in their own folder.
LIBRARY64 = os.environ.get("ZELTA_LIBRARY64", os.path.join(BUILD, "zelta64"))


def cached_pd(variant):
    """The Pd binary of the cache's Pd 0.56-5 build of variant (bin/pd, or
    bin/pd64 for float64), or None."""
    folder = os.path.join(CACHE, "pd-0.56-5-" + variant)
    if not os.path.exists(os.path.join(folder, ".built")):
        return None
    for name in ("pd", "pd64"):
        binary = os.path.join(folder, "bin", name)
        if os.access(binary, os.X_OK):
            return binary
    return None


def has_multichannel(pd):
    """Whether a Pd binary has multichannel signals: its [snake~] (Pd 0.54
    and later) can be created. A Pd built from source prints no version."""
    patch = "#N canvas 0 0 100 100 12;\n#X obj 10 10 snake~ in 2;\n#X obj 10 40 loadbang;\n" \
            "#X msg 10 70 \\; pd quit;\n#X connect 1 0 2 0;\n"
    try:
        with running(pd):
            console = zeltapd.run_pd(patch, timeout=30)
    except (AssertionError, OSError, subprocess.SubprocessError):
        return False
    return "couldn't create" not in console


def multichannel_pd():
    """A Pd with multichannel signals: the one the suite runs in when it is
    new enough, else the cache's float32 build; None when there is none."""
    if runner.PD and has_multichannel(runner.PD):
        return runner.PD
    return cached_pd("float32")


@contextlib.contextmanager
def running(pd, library=None):
    """Runs the harness's patches in another Pd (and library folder): the
    runner reads both from its pd module at every start of Pd."""
    saved = runner.PD, runner.LIBRARY
    runner.PD = pd
    if library:
        runner.LIBRARY = os.path.abspath(library)
    try:
        yield
    finally:
        runner.PD, runner.LIBRARY = saved
