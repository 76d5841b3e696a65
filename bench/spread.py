"""The spread of several runs of bench/run.py: each run's bench-results.json
summarised as one markdown table of ranges (least–greatest over the runs),
object by object and peer by peer, at rest and with every control moving,
and Glidetap~ gliding.

    python3 bench/spread.py run1/bench-results.json run2/... run3/...

A run that left out an object (--only) or the moving runs (--no-moving)
simply adds nothing to those cells.
"""

import json
import sys


def span(values, digits=2):
    values = [v for v in values if v is not None]
    if not values:
        return ""
    low, high = min(values), max(values)
    text = "%.*f" % (digits, low)
    return text if "%.*f" % (digits, high) == text else text + "–%.*f" % (digits, high)


def main(paths):
    runs = []
    for path in paths:
        with open(path) as f:
            runs.append(json.load(f))

    def table(field, title):
        keys, rows = [], {}  # (object, peer label) in the order of the first run naming them
        for run in runs:
            for row in run.get(field, []):
                key = (row["object"], row["peer_label"])
                rows.setdefault(key, []).append(row)
                if key not in keys:
                    keys.append(key)
        if not keys:
            return
        print("\n%s\n" % title)
        print("| object | peer | ratio | × bound | slowest block ÷ median |")
        print("|---|---|---|---|---|")
        for key in keys:
            r = rows[key]
            print("| %s~ | %s | %s | %s | %s |" % (
                key[0], key[1], span([x.get("ratio") for x in r]),
                span([x.get("times_bound") for x in r]),
                span([x["zelta_blocks"]["slowest_ratio"] for x in r if x.get("zelta_blocks")])))

    table("rows", "At rest:")
    table("moving_rows", "With every control moving:")
    glides = [run["glide_row"] for run in runs if run.get("glide_row")]
    if glides:
        print("\nGlidetap~ gliding × the two-tap peer at rest: %s; × bound: %s" % (
            span([g["ratio"] for g in glides]), span([g.get("times_bound") for g in glides])))
    bindings = [run["binding"] for run in runs if run.get("binding")]
    if bindings:
        print("\nThe binding, main inlet fed, × one `*~` a block: %s" % span(
            [b.get("fed_ratio") for b in bindings]))
    print("\n%d runs: %s" % (len(runs), ", ".join(
        run.get("date", "?") for run in runs)))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
