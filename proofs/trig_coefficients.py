#!/usr/bin/env python3
# The polynomial coefficients of core/math/trig.h, from their fit: minimax
# approximations of absolute error on [0, π/4], found by the Remez exchange
# in 60-digit decimal arithmetic (the standard library's decimal module),
# the argument taken as x = r² so that the even and odd polynomials become
# ordinary ones in x.
#
#   python3 proofs/trig_coefficients.py cos    the cosine's kC1..kC4
#   python3 proofs/trig_coefficients.py sine   the sine's fit, for comparison
#
# cos: cos r ≈ 1 + kC1·r² + kC2·r⁴ + kC3·r⁶ + kC4·r⁸, the constant held at 1.
# The coefficients are rounded to double one at a time, lowest degree first:
# the minimax of all four, kC1 rounded to the nearest double; then the
# minimax of the other three with kC1 held at that double, kC2 rounded; and
# so on. Prints the lines as trig.h holds them, so that
#   diff <(python3 proofs/trig_coefficients.py cos) <(grep 'constexpr double kC[1-4] = ' core/math/trig.h)
# shows what differs: kC1, kC2 and kC3 come out to the bit; kC4 does not.
# The rule gives 0x1.99343027bf8a8p-16; trig.h holds 0x1.99343027bf8c3p-16,
# 27 double ulps above. With kC1..kC3 held, the greatest error is set by the
# peak near r² = 0.045, where r⁸ is too small for kC4 to move it: from the
# rule's kC4 to about 28 ulps above it the greatest error changes by less
# than 2^-78 (of 2^-34), so minimax pins kC4 no closer than that. The
# committed one is where the next two peaks (r² near 0.203 and 0.398) are
# equal and opposite; the exchange that chose it is not kept, and no rule
# here picks it. glibc does not pin it either: the rule's kC4 gives glibc's
# bits at every float too (proofs/trig_search cos), so kC4 is checked
# (there and by proofs/own_maths) as one of many equivalent values. The
# program says on stderr how far the committed kC4 is from the rule's and
# how its greatest error compares, and exits with 1 when kC1, kC2 or kC3
# differs from the rule's or the committed polynomial's greatest error
# exceeds the rule's by more than 2^-70 (the test proofs.trig_coefficients
# runs it so: kC4 is held to being minimax that closely).
#
# sine: sin r ≈ r + kS1·r³ + kS2·r⁵ + kS3·r⁷. The committed coefficients
# were fitted to glibc's results, not by this rule; this prints the minimax
# ones by the same rule next to the committed ones (read from trig.h) and
# their differences in units of 2^-27. It derives nothing here;
# proofs/trig_search sine derives from the minimax ones a set equivalent at
# every float, and checks the committed set.
#
# Runs in a few seconds.
import math
import os
import re
import sys
from decimal import Decimal as D, getcontext

getcontext().prec = 60
TINY = D(10) ** -70


def compute_pi():
    # Machin: π = 16 atan(1/5) − 4 atan(1/239).
    def atan_inverse(n):
        x = D(1) / n
        x2, term, total, k, sign = x * x, x, D(0), 1, 1
        while term / k > TINY:
            total += sign * term / k
            term *= x2
            k += 2
            sign = -sign
        return total
    return 16 * atan_inverse(5) - 4 * atan_inverse(239)


PI = compute_pi()
END = (PI / 4) ** 2  # x = r², r up to π/4


def cos_less_one(x):  # cos √x − 1
    total, term, k = D(0), D(1), 0
    while True:
        term = -term * x / ((2 * k + 1) * (2 * k + 2))
        k += 1
        if abs(term) < TINY:
            return total
        total += term


def sinc_less_one(x):  # sin √x / √x − 1
    total, term, k = D(0), D(1), 0
    while True:
        term = -term * x / ((2 * k + 2) * (2 * k + 3))
        k += 1
        if abs(term) < TINY:
            return total
        total += term


def solve(rows, rhs):
    """Gaussian elimination with partial pivoting."""
    n = len(rhs)
    m = [row[:] + [value] for row, value in zip(rows, rhs)]
    for i in range(n):
        pivot = max(range(i, n), key=lambda r: abs(m[r][i]))
        m[i], m[pivot] = m[pivot], m[i]
        for r in range(n):
            if r != i:
                factor = m[r][i] / m[i][i]
                for c in range(i, n + 1):
                    m[r][c] -= factor * m[i][c]
    return [m[i][n] / m[i][i] for i in range(n)]


def golden_peak(e, a, b):
    """The x in [a, b] at which |e| peaks (one peak in the bracket)."""
    g = (D(5).sqrt() - 1) / 2
    while b - a > D(10) ** -40:
        x1, x2 = b - g * (b - a), a + g * (b - a)
        if abs(e(x1)) > abs(e(x2)):
            b = x2
        else:
            a = x1
    return (a + b) / 2


def peaks(e, grid=4000):
    """Every local peak of |e| on (0, END], located to 40 digits."""
    xs = [END * i / grid for i in range(grid + 1)]
    es = [abs(e(x)) for x in xs]
    found = []
    for i in range(1, grid):
        if es[i] >= es[i - 1] and es[i] >= es[i + 1] and es[i] > 0:
            found.append(golden_peak(e, xs[i - 1], xs[i + 1]))
    found.append(END)
    return found


def minimax(f, powers, weight):
    """Coefficients of Σ c·x^p minimising max |f − Σ c·x^p|·weight on [0, END]."""
    n = len(powers)
    reference = [END * D((1 - math.cos(math.pi * (i + 1) / (n + 1))) / 2) for i in range(n + 1)]
    for _ in range(40):
        rows = [[x ** p for p in powers] + [D((-1) ** i) / weight(x)] for i, x in enumerate(reference)]
        solution = solve(rows, [f(x) for x in reference])
        c, level = solution[:n], solution[n]
        e = lambda x: (f(x) - sum(ci * x ** p for ci, p in zip(c, powers))) * weight(x)
        # The exchange: the peaks, the largest of each run of one sign, the
        # n + 1 largest consecutive ones.
        alternating = []
        for x in peaks(e):
            if alternating and (e(alternating[-1]) > 0) == (e(x) > 0):
                if abs(e(x)) > abs(e(alternating[-1])):
                    alternating[-1] = x
            else:
                alternating.append(x)
        while len(alternating) > n + 1:
            alternating.pop(0 if abs(e(alternating[0])) < abs(e(alternating[-1])) else -1)
        if len(alternating) < n + 1:
            raise SystemExit("the exchange lost its alternation")
        worst = max(abs(e(x)) for x in alternating)
        reference = alternating
        if worst - abs(level) <= abs(level) * D(10) ** -30:
            return c
    raise SystemExit("the exchange did not settle")


def greatest_error(f, powers, c, weight):
    e = lambda x: (f(x) - sum(D(ci) * x ** p for ci, p in zip(c, powers))) * weight(x)
    return max(abs(e(x)) for x in peaks(e))


def rounded_one_at_a_time(f, powers, weight):
    """Doubles, lowest degree first, each the nearest to the minimax of the
    ones still free with the lower ones held at their doubles."""
    held = []
    for k in range(len(powers)):
        fixed = list(held)
        rest = lambda x, fixed=fixed: f(x) - sum(D(v) * x ** p for v, p in zip(fixed, powers))
        held.append(float(minimax(rest, powers[k:], weight)[0]))  # float(): nearest double
    return held


def hex_of(v):
    """C's %a form: no trailing zeros."""
    mantissa, exponent = float(v).hex().split("p")
    if "." in mantissa:
        mantissa = mantissa.rstrip("0").rstrip(".")
    return mantissa + "p" + exponent


def committed(names):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core", "math", "trig.h")
    text = open(path, encoding="utf-8").read()
    return [float.fromhex(re.search(r"constexpr double %s = (\S+);" % name, text).group(1)) for name in names]


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else "cos"
    one = lambda x: D(1)
    if what == "cos":
        powers = [1, 2, 3, 4]
        c = rounded_one_at_a_time(cos_less_one, powers, one)
        for i, v in enumerate(c):
            print("constexpr double kC%d = %s;" % (i + 1, hex_of(v)))
        have = committed(["kC%d" % i for i in (1, 2, 3, 4)])
        for i, (mine, theirs) in enumerate(zip(c, have)):
            if mine != theirs:
                apart = (theirs - mine) / math.ulp(mine)
                mine_error = greatest_error(cos_less_one, powers, c, one)
                their_error = greatest_error(cos_less_one, powers, c[:i] + [theirs] + c[i + 1:], one)
                excess = their_error - mine_error
                print("kC%d: trig.h holds %s, %+.0f ulps from the rule's; its greatest error, %.12e, "
                      "less the rule's: %+.3e (2^%.1f)" % (i + 1, hex_of(theirs), apart, their_error, excess,
                                                            math.log2(abs(excess)) if excess else 0), file=sys.stderr)
        if c[:3] != have[:3]:
            raise SystemExit("trig.h's kC1..kC3 are not the rule's")
        excess = greatest_error(cos_less_one, powers, have, one) - greatest_error(cos_less_one, powers, c, one)
        if excess > D(2) ** -70:
            raise SystemExit("trig.h's cosine is not minimax to 2^-70: its greatest error is %.3e larger" % excess)
    elif what == "sine":
        powers = [1, 2, 3]
        weight = lambda x: x.sqrt()  # sin r − p(r) = (sinc − 1 − q(x))·r
        c = rounded_one_at_a_time(sinc_less_one, powers, weight)
        have = committed(["kS1", "kS2", "kS3"])
        for i, (mine, theirs) in enumerate(zip(c, have)):
            print("kS%d: minimax %s, trig.h %s, apart %+.1f·2^-27" % (i + 1, hex_of(mine), hex_of(theirs), (theirs - mine) * 2 ** 27))
    else:
        raise SystemExit("usage: trig_coefficients.py cos|sine")


if __name__ == "__main__":
    main()
