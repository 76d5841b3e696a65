// The searches that find core/math/log.h's quartics and cell logarithms
// again from glibc's results (the installed C library's log2f and logf:
// glibc 2.36 on x86-64):
//   log_search log2 [threads]   the 15 log2 c of log2_cells.inc (all but
//                               1's), and kL1..kL4
//   log_search log [threads]    the 15 ln c of log_cells.inc, and kN2..kN4
// Each cell's 1/c is held as committed (the program first prints how each
// lies from the double nearest 1/midpoint of its subinterval's first and
// last float: 10^8 ulps and more, so they follow no such rule), and so are
// logf's listed exceptions (kLogCases), left to their table as log.h leaves
// them. The value before rounding, y = log2 c + k + kL1·r + kL2·r² + kL3·r³
// + kL4·r⁴ (ln c + k·ln 2 + r + kN2·r² + kN3·r³ + kN4·r⁴), with r = z·(1/c)
// − 1 and k·ln 2 as the double evaluation gives them, is linear in the 19
// (18) parameters, and each float x the quartic serves (every positive
// float but 1 and the listed ones) asks y to lie in the interval [m − h,
// m + h] of doubles that round to glibc's float. The set searched for is the
// discrete weighted minimax: the parameters minimising the greatest |y −
// m|/h over every such float, the deviations taken in long double. A linear
// program in 20 (19) unknowns, solved by a simplex (its dual, revised, the
// basis inverted afresh at each step, Dantzig's rule with Bland's after a
// run of degenerate steps) on a working set that grows: it starts as one
// float in 2^17 (by a hash of the bits), and after each fit every float is
// swept and those whose deviation exceeds the fit's level by over 1e-10
// join (some 2^14 a round, by the hash), until none does. The minimax need
// not be unique here (the cells make the unknowns no Haar system): the rule
// is the optimal vertex this simplex reaches, the same at every run. Then
// the parameters, each rounded to the nearest double, are swept over every
// float with log.h's own double evaluation against the C library; where the
// level is so close to 1 that the evaluation's roundings decide, each float
// that differs joins with its interval moved by that evaluation's departure
// from the long-double value and the fit is taken again, until none differs.
// The final set and then the committed one are swept over every float in
// both modes (default and flush-to-zero), and the set is printed as the
// .inc's lines and log.h's (each with its distance from the committed value,
// in ulps of that value). Exits with 1 when a sweep finds a difference.
//
// Both come out equivalent sets: glibc's bits at every float in both modes,
// and the committed sets do too in the same sweep. log2: level 0.999999976
// (the committed set's greatest deviation in the same long-double measure
// is 1 + 6e-10, its double evaluation rounding right all the same), no float
// moved; 67 to 1661 ulps from the committed log2 c, kL2 and kL3 some 2e-10
// of their values, kL4 6e-7; 75 s on 9 threads (11 rounds). log: level
// 0.9999999985, six floats moved (two fits again); 84 to 2099 ulps from the
// committed ln c, kN3 4e-9 of its value, kN4 2e-7; 86 s on 9 threads. glibc
// pins them no closer: the committed values are other points of the region
// in which every result matches.
//   taskset -c 2-10 build-proofs/proofs/log_search log2 9
//   taskset -c 2-10 build-proofs/proofs/log_search log 9

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/math/maths.h"
#include "proofs/float_mode.h"
#include "proofs/sweep.h"

using namespace zelta;
using namespace zelta::zmath::detail;

namespace {

int gThreads = 9;
bool gNatural = false;  // logf rather than log2f
const LogCell* gCells = kLog2Cells;

// Every float, on gThreads threads.
template <class Body>
void sweep(Body body) {
  proofs::sweep(gThreads, body);
}

using proofs::since;

using proofs::hexOf;

// The parameters: log2 c (ln c) of each cell (cell 9, c = 1, stays 0) and
// the coefficient of r^j as c[j]: kL1..kL4, or 1, kN2..kN4.
template <class T>
struct Params {
  T cell[16];
  T c[5];
};

Params<double> committed() {
  Params<double> p{};
  for (int i = 0; i < 16; ++i) p.cell[i] = gCells[i].log2c;
  if (gNatural) p.c[1] = 1, p.c[2] = kN2, p.c[3] = kN3, p.c[4] = kN4;
  else p.c[1] = kL1, p.c[2] = kL2, p.c[3] = kL3, p.c[4] = kL4;
  return p;
}

// The product k·ln 2 as logWide rounds it, or k.
double kTerm(int32_t k) { return gNatural ? static_cast<double>(k) * kLn2 : static_cast<double>(k); }

// log.h's log2Wide (logWide) with the parameters p.
double wide(const Params<double>& p, uint32_t bits) {
  const LogSplit x = splitForLog(bits);
  const double r = x.z * gCells[x.cell].inverse - 1.0;
  if (gNatural) {
    const double y0 = p.cell[x.cell] + kTerm(x.k);
    const double r2 = r * r;
    double y = p.c[3] * r + p.c[2];
    y = p.c[4] * r2 + y;
    return y * r2 + (y0 + r);
  }
  const double y0 = p.cell[x.cell] + static_cast<double>(x.k);
  const double r2 = r * r;
  double y = p.c[3] * r + p.c[2];
  y = p.c[4] * r2 + y;
  const double q = p.c[1] * r + y0;
  return y * r2 + q;
}

const LogCase* listedCase(uint32_t bits) {
  for (const LogCase& c : kLogCases)
    if (c.argument == bits) return &c;
  return nullptr;
}

// The bits log.h's log2f (logf) hands to log2Wide (logWide), or false when
// it does not or (logf) when the argument is a listed one.
bool servedBits(float x, uint32_t& bits, bool listed = false) {
  bits = bitsOf(x);
  if (bits == 0x3f800000u || (!gNatural && bits == zmath::kLog2TieArgument)) return false;
  if (bits - 0x00800000u >= 0x7f800000u - 0x00800000u) {
    if ((bits & 0x7fffffffu) == 0 || bits >= 0x7f800000u) return false;
    bits = bitsOf(x * 0x1p23f) - (23u << 23);
  }
  return listed || !gNatural || !listedCase(bits);
}

float reference(float x) { return gNatural ? ::logf(x) : ::log2f(x); }
float own(float x) { return gNatural ? zmath::logf(x) : zmath::log2f(x); }

// log.h's log2f (logf) with the parameters p.
float logOf(const Params<double>& p, float x) {
  uint32_t bits;
  if (!servedBits(x, bits, true)) return own(x);
  const double y = wide(p, bits);
  if (gNatural && nearFloatMidpoint(y))
    if (const LogCase* c = listedCase(bits)) return floatOf(c->result);
  return static_cast<float>(y);
}

// One float's demand, in the default mode: the cell, r, k, and the interval
// [m − h, m + h] of glibc's float.
struct Point {
  uint32_t bits;
  int cell;
  double r, k;
  long double m, h;
};

bool pointOf(float x, Point& out) {
  uint32_t bits;
  if (!servedBits(x, bits)) return false;
  const LogSplit s = splitForLog(bits);
  const float g = reference(x);
  const long double below = std::nextafterf(g, -__builtin_inff()), above = std::nextafterf(g, __builtin_inff());
  const long double lo = (g + below) / 2, hi = (g + above) / 2;
  out = {bitsOf(x), s.cell, s.z * gCells[s.cell].inverse - 1.0, kTerm(s.k), (lo + hi) / 2,
         (hi - lo) / 2};
  return std::isfinite(static_cast<double>(g)) && out.h > 0;
}

long double model(const Params<long double>& p, const Point& q) {
  const long double r = q.r;
  return p.cell[q.cell] + q.k + r * (p.c[1] + r * (p.c[2] + r * (p.c[3] + r * p.c[4])));
}

long double deviation(const Params<long double>& p, const Point& q) { return (model(p, q) - q.m) / q.h; }

// The unknowns: cells 0..8, 10..15 (15), then the coefficients of r..r⁴
// (of r²..r⁴ for logf), each in a unit that makes its effect on the most
// sensitive floats near 1.
constexpr int kN = 19;  // at most
int gN = 19;
int gFirst = 1;  // the first power of r among the unknowns
int powerOf(int j) { return j - 15 + gFirst; }
long double unitOf(int j) { return j < 15 ? 0x1p-25L : 0x1p-25L * std::pow(30.0L, powerOf(j) - 1); }

// The row of q's deviation: d = g·u − e, for parameters base + u·unit.
void rowOf(const Params<long double>& base, const Point& q, long double* g, long double& e) {
  for (int j = 0; j < kN; ++j) g[j] = 0;
  if (q.cell != 9) g[q.cell < 9 ? q.cell : q.cell - 1] = 1;
  for (int j = 15; j < gN; ++j) g[j] = std::pow(static_cast<long double>(q.r), powerOf(j));
  for (int j = 0; j < gN; ++j) g[j] *= unitOf(j) / q.h;
  e = -deviation(base, q);
}

// min t subject to |g_i·u − e_i| ≤ t, by the simplex on its dual:
// max Σ w (−s·e_i) subject to Σ w = 1, Σ w (−s·g_i) = 0, w ≥ 0, a column
// (1, −s·g_i) for each point and sign s, scaled by its greatest entry. The
// multipliers of the optimal basis are (t, u).
struct Solution {
  long double u[kN];
  long double level;
};

Solution solve(const std::vector<long double>& rows /* N × (kN + 1): g, e */) {
  constexpr int RM = kN + 1;
  const int R = gN + 1;
  const size_t n = rows.size() / (kN + 1);
  const size_t columns = 2 * n + R;  // then R artificial ones
  auto entry = [&](size_t j, int r) -> long double {
    if (j >= 2 * n) return j - 2 * n == static_cast<size_t>(r) ? 1.0L : 0.0L;
    const long double* g = &rows[(j / 2) * (kN + 1)];
    long double scale = 1;
    for (int c = 0; c < kN; ++c) scale = std::max(scale, std::fabs(g[c]));
    const long double s = j & 1 ? -1.0L : 1.0L;
    return (r == 0 ? 1.0L : -s * g[r - 1]) / scale;
  };
  auto cost = [&](size_t j, bool phase1) -> long double {
    if (j >= 2 * n) return phase1 ? -1.0L : 0.0L;
    if (phase1) return 0;
    const long double* g = &rows[(j / 2) * (kN + 1)];
    long double scale = 1;
    for (int c = 0; c < kN; ++c) scale = std::max(scale, std::fabs(g[c]));
    const long double s = j & 1 ? -1.0L : 1.0L;
    return -s * g[kN] / scale;
  };
  // The columns, scaled, kept dense: (R + 1) × columns long doubles.
  std::vector<long double> a(columns * R), c1(columns), c2(columns);
  for (size_t j = 0; j < columns; ++j) {
    for (int r = 0; r < R; ++r) a[j * R + r] = entry(j, r);
    c1[j] = cost(j, true);
    c2[j] = cost(j, false);
  }
  std::vector<size_t> basis(R);
  std::vector<char> inBasis(columns, 0);
  for (int r = 0; r < R; ++r) basis[r] = 2 * n + r, inBasis[2 * n + r] = 1;
  long double inv[RM][RM], y[RM], x[RM];
  auto invert = [&] {
    long double m[RM][2 * RM];
    for (int r = 0; r < R; ++r)
      for (int c = 0; c < R; ++c) m[r][c] = a[basis[c] * R + r], m[r][R + c] = r == c;
    for (int i = 0; i < R; ++i) {
      int pivot = i;
      for (int r = i + 1; r < R; ++r)
        if (std::fabs(m[r][i]) > std::fabs(m[pivot][i])) pivot = r;
      for (int c = 0; c < 2 * R; ++c) std::swap(m[i][c], m[pivot][c]);
      const long double d = m[i][i];
      for (int c = 0; c < 2 * R; ++c) m[i][c] /= d;
      for (int r = 0; r < R; ++r)
        if (r != i && m[r][i] != 0) {
          const long double f = m[r][i];
          for (int c = 0; c < 2 * R; ++c) m[r][c] -= f * m[i][c];
        }
    }
    for (int r = 0; r < R; ++r)
      for (int c = 0; c < R; ++c) inv[r][c] = m[r][R + c];
  };
  int degenerate = 0;
  for (int phase = 1; phase <= 2; ++phase) {
    const std::vector<long double>& cost_ = phase == 1 ? c1 : c2;
    if (phase == 2) {
      // Artificial columns still basic (at 0) leave for any column with a
      // nonzero entry in their row.
      for (int r = 0; r < R; ++r) {
        if (basis[r] < 2 * n) continue;
        invert();
        size_t best = columns;
        long double most = 1e-12L;
        for (size_t j = 0; j < 2 * n; ++j) {
          if (inBasis[j]) continue;
          long double u = 0;
          for (int k = 0; k < R; ++k) u += inv[r][k] * a[j * R + k];
          if (std::fabs(u) > most) most = std::fabs(u), best = j;
        }
        if (best == columns) {
          std::fprintf(stderr, "the working set leaves an unknown free\n");
          std::exit(1);
        }
        inBasis[basis[r]] = 0;
        basis[r] = best;
        inBasis[best] = 1;
      }
    }
    for (int iteration = 0;; ++iteration) {
      if (iteration > 200000) {
        std::fprintf(stderr, "the simplex did not settle\n");
        std::exit(1);
      }
      invert();
      for (int r = 0; r < R; ++r) x[r] = inv[r][0];
      for (int c = 0; c < R; ++c) {
        y[c] = 0;
        for (int r = 0; r < R; ++r) y[c] += cost_[basis[r]] * inv[r][c];
      }
      const bool bland = degenerate > 50;
      size_t enter = columns;
      long double best = 1e-15L;
      const size_t limit = phase == 1 ? columns : 2 * n;
      for (size_t j = 0; j < limit; ++j) {
        if (inBasis[j]) continue;
        long double d = cost_[j];
        for (int r = 0; r < R; ++r) d -= y[r] * a[j * R + r];
        if (d > best) {
          enter = j;
          if (bland) break;
          best = d;
        }
      }
      if (enter == columns) break;
      long double u[RM];
      for (int r = 0; r < R; ++r) {
        u[r] = 0;
        for (int k = 0; k < R; ++k) u[r] += inv[r][k] * a[enter * R + k];
      }
      int leave = -1;
      long double ratio = 0;
      for (int r = 0; r < R; ++r) {
        if (u[r] <= 1e-15L) continue;
        const long double q = std::max(x[r], 0.0L) / u[r];
        if (leave < 0 || q < ratio || (q == ratio && basis[r] < basis[leave])) leave = r, ratio = q;
      }
      if (leave < 0) {
        std::fprintf(stderr, "the simplex is unbounded\n");
        std::exit(1);
      }
      degenerate = ratio <= 1e-18L ? degenerate + 1 : 0;
      inBasis[basis[leave]] = 0;
      basis[leave] = enter;
      inBasis[enter] = 1;
    }
    if (phase == 1) {
      long double artificial = 0;
      for (int r = 0; r < R; ++r)
        if (basis[r] >= 2 * n) artificial += x[r];
      if (artificial > 1e-12L) {
        std::fprintf(stderr, "phase 1 left %Lg\n", artificial);
        std::exit(1);
      }
    }
  }
  Solution s;
  s.level = y[0];
  for (int j = 0; j < gN; ++j) s.u[j] = y[j + 1];
  return s;
}

// Every float, both modes: log2f with p against the C library, and with the
// committed set against log.h's own. Returns the number of differences.
uint64_t confirm(const Params<double>& p, std::vector<uint32_t>* failures = nullptr) {
  std::mutex lock;
  const auto start = std::chrono::steady_clock::now();
  const Params<double> mine = committed();
  const bool isCommitted = std::memcmp(&p, &mine, sizeof p) == 0;
  std::atomic<uint64_t> differ{0}, unfaithful{0};
  for (bool flush : {false, true}) {
    sweep([&](uint64_t begin, uint64_t end) {
      const proofs::FlushToZero mode(flush);
      uint64_t d = 0, u = 0;
      for (uint64_t b = begin; b < end; ++b) {
        const float x = floatOf(static_cast<uint32_t>(b));
        const float got = logOf(p, x);
        if (bitsOf(got) != bitsOf(reference(x))) {
          if (d < 3 && !flush) std::fprintf(stderr, "  differs at 0x%08x\n", static_cast<uint32_t>(b));
          if (failures && !flush) {
            std::lock_guard<std::mutex> hold(lock);
            if (failures->size() < (1u << 16)) failures->push_back(static_cast<uint32_t>(b));
          }
          ++d;
        }
        if (isCommitted && bitsOf(got) != bitsOf(own(x))) ++u;
      }
      differ += d;
      unfaithful += u;
    });
  }
  if (unfaithful) std::printf("the function here parts from log.h's at %llu floats\n",
                              static_cast<unsigned long long>(unfaithful.load()));
  std::fprintf(stderr, "  every float, both modes: %llu arguments differ from the C library (%.1f s)\n",
               static_cast<unsigned long long>(differ.load()), since(start));
  return differ + unfaithful;
}

// Each committed 1/c against the double nearest 1/midpoint of its
// subinterval's first and last float.
void inverseRule() {
  std::fprintf(stderr, "1/c against 1/midpoint (first and last float of the subinterval), in ulps:");
  for (int i = 0; i < 16; ++i) {
    const double first = floatOf(kLogSplit + (static_cast<uint32_t>(i) << 19));
    const double last = floatOf(kLogSplit + (static_cast<uint32_t>(i + 1) << 19) - 1);
    const double rule = static_cast<double>(1.0L / ((static_cast<long double>(first) + last) / 2));
    const double ulp = std::nextafter(rule, 2.0) - rule;
    std::fprintf(stderr, " %+.0f", (gCells[i].inverse - rule) / ulp);
  }
  std::fprintf(stderr, "\n");
}

Params<double> rounded(const Params<long double>& fit) {
  Params<double> p{};
  for (int i = 0; i < 16; ++i) p.cell[i] = static_cast<double>(fit.cell[i]);
  for (int j = 0; j < 5; ++j) p.c[j] = static_cast<double>(fit.c[j]);
  return p;
}

int search() {
  const auto start = std::chrono::steady_clock::now();
  inverseRule();
  Params<long double> base;
  {
    const Params<double> p = committed();
    for (int i = 0; i < 16; ++i) base.cell[i] = p.cell[i];
    for (int j = 0; j < 5; ++j) base.c[j] = p.c[j];
  }
  Params<long double> fit = base;
  long double level = 0;
  std::vector<Point> working;
  std::mutex lock;
  uint32_t mask = (1u << 17) - 1;
  // The points join (replacing any of the same bits), and the fit is taken again.
  const auto refit = [&](const std::vector<Point>& join) {
    std::vector<Point> all = join;
    all.insert(all.end(), working.begin(), working.end());
    std::stable_sort(all.begin(), all.end(), [](const Point& a, const Point& b) { return a.bits < b.bits; });
    all.erase(std::unique(all.begin(), all.end(), [](const Point& a, const Point& b) { return a.bits == b.bits; }),
              all.end());
    working = all;
    std::vector<long double> rows(working.size() * (kN + 1));
    for (size_t i = 0; i < working.size(); ++i) rowOf(base, working[i], &rows[i * (kN + 1)], rows[i * (kN + 1) + kN]);
    const Solution s = solve(rows);
    level = s.level;
    fit = base;
    for (int j = 0; j < gN; ++j) {
      const long double v = s.u[j] * unitOf(j);
      if (j < 15) fit.cell[j < 9 ? j : j + 1] += v;
      else fit.c[powerOf(j)] += v;
    }
  };
  for (int round = 0; round < 100; ++round) {
    std::atomic<uint64_t> beyondAll{0}, overOne{0};
    std::vector<Point> found;
    long double greatest = 0;
    sweep([&](uint64_t begin, uint64_t end) {
      std::vector<Point> mine;
      uint64_t beyond = 0, over = 0;
      long double most = 0;
      for (uint64_t b = begin; b < end; ++b) {
        Point q;
        if (!pointOf(floatOf(static_cast<uint32_t>(b)), q)) continue;
        const long double d = std::fabs(deviation(fit, q));
        most = std::max(most, d);
        over += d >= 1;
        const bool out = round == 0 || d > level + 1e-10L;
        beyond += out;
        if (out && ((static_cast<uint32_t>(b) * 0x9e3779b1u) >> 8 & mask) == 0) mine.push_back(q);
      }
      std::lock_guard<std::mutex> hold(lock);
      found.insert(found.end(), mine.begin(), mine.end());
      beyondAll += beyond;
      overOne += over;
      greatest = std::max(greatest, most);
    });
    std::fprintf(stderr, "round %d: level %.12Lf, greatest deviation %.12Lf, %llu at 1 or beyond, %llu beyond "
                 "the level, %zu join %zu (%.1f s)\n", round, level, greatest,
                 static_cast<unsigned long long>(overOne.load()), static_cast<unsigned long long>(beyondAll.load()),
                 found.size(), working.size(), since(start));
    if (round > 0 && beyondAll == 0) break;
    for (mask = 0; (beyondAll >> 14) > mask; mask = mask * 2 + 1) {}
    if (found.empty()) continue;
    refit(found);
  }
  Params<double> p = rounded(fit);
  // The fit's level is 1 to within the double evaluation's roundings, which
  // may then decide some floats (logf's: log2f's level leaves room). Each
  // float at which the rounded set's double result differs from the C
  // library's (default mode) joins the working set, its interval moved by
  // that evaluation's departure from the long-double value, and the fit is
  // taken again, until none differs (at most 20 times).
  for (int again = 0; again < 20; ++again) {
    std::vector<uint32_t> failures;
    std::fprintf(stderr, "the fit rounded to double, default mode:\n");
    if (confirm(p, &failures) == 0) break;
    std::sort(failures.begin(), failures.end());
    std::vector<Point> moved;
    for (uint32_t b : failures) {
      Point q;
      uint32_t served;
      if (!pointOf(floatOf(b), q) || !servedBits(floatOf(b), served)) continue;
      q.m -= static_cast<long double>(wide(p, served)) - model(fit, q);
      moved.push_back(q);
    }
    refit(moved);
    p = rounded(fit);
    std::fprintf(stderr, "  %zu moved: level %.12Lf (%.1f s)\n", moved.size(), level, since(start));
  }
  {
    // The committed set measured as the fit is.
    std::atomic<uint64_t> over{0};
    long double greatest = 0;
    std::mutex hold;
    sweep([&](uint64_t begin, uint64_t end) {
      long double most = 0;
      uint64_t o = 0;
      for (uint64_t b = begin; b < end; ++b) {
        Point q;
        if (!pointOf(floatOf(static_cast<uint32_t>(b)), q)) continue;
        const long double d = std::fabs(deviation(base, q));
        most = std::max(most, d);
        o += d >= 1;
      }
      std::lock_guard<std::mutex> h(hold);
      greatest = std::max(greatest, most);
      over += o;
    });
    std::fprintf(stderr, "the committed set: greatest deviation %.12Lf, %llu at 1 or beyond; the fit's level %.12Lf\n",
                 greatest, static_cast<unsigned long long>(over.load()), level);
  }
  std::fprintf(stderr, "the fit, each parameter rounded to double:\n");
  uint64_t differ = confirm(p);
  std::fprintf(stderr, "the committed set:\n");
  differ += confirm(committed());
  const Params<double> mine = committed();
  for (int i = 0; i < 16; ++i)
    std::printf("    {%s, %s},  // %+.0f ulps from the committed %s\n", hexOf(gCells[i].inverse).c_str(),
                hexOf(p.cell[i]).c_str(),
                mine.cell[i] == 0 ? 0.0 : (p.cell[i] - mine.cell[i]) / (std::nextafter(std::fabs(mine.cell[i]), 2.0) - std::fabs(mine.cell[i])),
                gNatural ? "ln c" : "log2 c");
  for (int j = gFirst; j <= 4; ++j)
    std::printf("constexpr double k%c%d = %s;  // %+.0f ulps from the committed\n", gNatural ? 'N' : 'L', j,
                hexOf(p.c[j]).c_str(),
                (p.c[j] - mine.c[j]) / (std::nextafter(std::fabs(mine.c[j]), 2.0) - std::fabs(mine.c[j])));
  std::fprintf(stderr, "%.1f s in all\n", since(start));
  return differ ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc > 2) gThreads = std::atoi(argv[2]);
  if (gThreads < 1) gThreads = 1;
  if (what == "log") {
    gNatural = true;
    gCells = kLogCells;
    gN = 18;
    gFirst = 2;
  }
  if (what == "log2" || what == "log") return search();
  std::fprintf(stderr, "usage: log_search log2|log [threads]\n");
  return 2;
}
