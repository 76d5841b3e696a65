"""Old name of the Pd runner, kept only until help/make_help.py and
demo/run.py import zeltapd (tools/zeltapd) themselves: the same module
object under this name, so setting an attribute here sets it there."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import zeltapd  # noqa: E402

sys.modules[__name__] = zeltapd
