#!/usr/bin/env python3
"""Writes bench/proto/proposals.patch: every prototype of bench/proto/ as a
patch to the file it copies (processors/..., host/signal.cpp), without the
proto namespace and include paths, ready for `git apply` by the file's owner.

    python3 bench/proto/make_patch.py
"""
import difflib
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
NOTE = "// Prototype of an exact speed-up (docs/performance.md), in namespace proto.\n"


def original_of(relative):
    return "host/signal.cpp" if relative == "host/signal.cpp" else "processors/" + relative


def unwrap(text, relative):
    text = text.replace(NOTE, "")
    text = text.replace("// Prototype of an exact speed-up of host/signal.cpp (docs/performance.md).\n", "")
    text = re.sub(r'#include "proto/', '#include "processors/', text)
    text = text.replace("\nnamespace proto {\n\n", "\n", 1)
    text = text.replace("\n\n}  // namespace proto\n", "\n")
    text = text.replace("\nnamespace proto {\n", "\n", 1)
    text = text.replace("::wah::SweepOscillator", "wah::SweepOscillator")
    # The prototype's extra instrument class stays out of the patch.
    text = text.replace("\nclass Lyrion final : public StrummedHarp {};\n", "")
    return text


def main():
    chunks = []
    for folder in sorted(os.listdir(HERE)):
        path = os.path.join(HERE, folder)
        if not os.path.isdir(path) or folder == "externals":
            continue
        for name in sorted(os.listdir(path)):
            relative = folder + "/" + name
            original = os.path.join(ROOT, original_of(relative))
            if not os.path.exists(original):
                continue
            with open(original) as f:
                old = f.read()
            with open(os.path.join(path, name)) as f:
                new = unwrap(f.read(), relative)
            if old == new:
                continue
            target = original_of(relative)
            chunks.extend(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                               "a/" + target, "b/" + target))
    with open(os.path.join(HERE, "proposals.patch"), "w") as f:
        f.writelines(chunks)
    print("wrote bench/proto/proposals.patch")


if __name__ == "__main__":
    main()
