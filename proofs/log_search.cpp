// The search that finds core/math/log.h's log2f constants again (the 15
// log2 c of log2_cells.inc other than 1's, and kL1..kL4) from glibc's
// results (the installed C library's log2f: glibc 2.36 on x86-64):
//   log_search log2 [threads]
// Each cell's 1/c is held as committed (the program first prints how each
// lies from the double nearest 1/midpoint of its subinterval: they follow
// no such rule). The value before rounding, y = log2 c + k + kL1·r + kL2·r²
// + kL3·r³ + kL4·r⁴ with r = z·(1/c) − 1 as the double evaluation gives it,
// is linear in the 19 parameters, and each float x the quartic serves (every
// positive float but 1 and log.h's listed tie) asks y to lie in the interval
// [m − h, m + h] of doubles that round to glibc's float. The set searched for
// is the discrete weighted minimax: the parameters minimising the greatest
// |y − m|/h over every such float, the deviations taken in long double with
// r as the double evaluation rounds it. A linear program in 20 unknowns,
// solved by a simplex (its dual, revised, the basis inverted afresh at each
// step, Dantzig's rule with Bland's after a run of degenerate steps) on a
// working set that grows: it starts as one float in 2^17 (by a hash of the
// bits), and after each fit every float is swept and those whose deviation
// exceeds the fit's level by over 1e-10 join (some 2^14 a round, by the
// hash), until none does (the minimax need not be unique here, the cells
// making the unknowns no Haar system: the rule is the optimal vertex this
// simplex reaches on that working set, the same at every run). Its
// parameters, each rounded to the nearest double, are swept over every
// float with log.h's own double evaluation (default mode and flush-to-zero,
// against the C library), then the committed set too, and printed as the
// .inc's lines and log.h's (each with its distance from the committed
// value, in ulps of that value). Exits with 1 when a sweep finds a
// difference.
// It comes out an equivalent set: the level is 0.999999976 (the committed
// set's greatest deviation, in the same long-double measure, is 1 + 6e-10,
// its double evaluation rounding right all the same), the rounded fit gives
// glibc's bits at every float in both modes, and so does the committed set;
// the fit lies 67 to 1661 ulps from the committed log2 c, and further on the
// coefficients (kL2, kL3 some 2e-10 of their values, kL4 6e-7), glibc
// pinning them no closer.
// Some 75 s on 9 threads (11 rounds):
//   taskset -c 2-10 build-proofs/proofs/log_search log2 9
// 1/c is not derived: the committed ones lie millions to billions of ulps
// from the doubles nearest 1/midpoint, which the program prints first.
#include <xmmintrin.h>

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

using namespace zelta;
using namespace zelta::zmath::detail;

namespace {

int gThreads = 9;

// Runs body(begin, end) over all 2^32 float bits in slices on gThreads threads.
template <class Body>
void sweep(Body body) {
  constexpr uint64_t kSlices = 4096;
  std::atomic<uint64_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < gThreads; ++t)
    pool.emplace_back([&] {
      for (uint64_t s; (s = next++) < kSlices;) body((s << 32) / kSlices, ((s + 1) << 32) / kSlices);
    });
  for (std::thread& thread : pool) thread.join();
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string hexOf(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// log2f's parameters: log2 c of each cell (cell 9, c = 1, stays 0) and
// kL1..kL4 as c[1..4].
template <class T>
struct Params {
  T cell[16];
  T c[5];
};

Params<double> committed() {
  Params<double> p{};
  for (int i = 0; i < 16; ++i) p.cell[i] = kLog2Cells[i].log2c;
  p.c[1] = kL1, p.c[2] = kL2, p.c[3] = kL3, p.c[4] = kL4;
  return p;
}

// log.h's log2Wide with the parameters p.
double wide(const Params<double>& p, uint32_t bits) {
  const LogSplit x = splitForLog(bits);
  const double r = x.z * kLog2Cells[x.cell].inverse - 1.0;
  const double y0 = p.cell[x.cell] + static_cast<double>(x.k);
  const double r2 = r * r;
  double y = p.c[3] * r + p.c[2];
  y = p.c[4] * r2 + y;
  const double q = p.c[1] * r + y0;
  return y * r2 + q;
}

// The bits log.h's log2f hands to log2Wide, or false when it does not.
bool servedBits(float x, uint32_t& bits) {
  bits = bitsOf(x);
  if (bits == 0x3f800000u || bits == zmath::kLog2TieArgument) return false;
  if (bits - 0x00800000u >= 0x7f800000u - 0x00800000u) {
    if ((bits & 0x7fffffffu) == 0 || bits >= 0x7f800000u) return false;
    bits = bitsOf(x * 0x1p23f) - (23u << 23);
  }
  return true;
}

// log.h's log2f with the parameters p.
float log2Of(const Params<double>& p, float x) {
  uint32_t bits;
  if (!servedBits(x, bits)) return zmath::log2f(x);
  return static_cast<float>(wide(p, bits));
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
  const float g = ::log2f(x);
  const long double below = std::nextafterf(g, -__builtin_inff()), above = std::nextafterf(g, __builtin_inff());
  const long double lo = (g + below) / 2, hi = (g + above) / 2;
  out = {bitsOf(x), s.cell, s.z * kLog2Cells[s.cell].inverse - 1.0, static_cast<double>(s.k), (lo + hi) / 2,
         (hi - lo) / 2};
  return std::isfinite(static_cast<double>(g)) && out.h > 0;
}

long double model(const Params<long double>& p, const Point& q) {
  const long double r = q.r;
  return p.cell[q.cell] + q.k + r * (p.c[1] + r * (p.c[2] + r * (p.c[3] + r * p.c[4])));
}

long double deviation(const Params<long double>& p, const Point& q) { return (model(p, q) - q.m) / q.h; }

// The unknowns: cells 0..8, 10..15 (15), then the coefficients of r..r⁴,
// each in a unit that makes its effect on the most sensitive floats near 1.
constexpr int kN = 19;
long double unitOf(int j) { return j < 15 ? 0x1p-25L : 0x1p-25L * std::pow(30.0L, j - 15); }

// The row of q's deviation: d = g·u − e, for parameters base + u·unit.
void rowOf(const Params<long double>& base, const Point& q, long double* g, long double& e) {
  for (int j = 0; j < kN; ++j) g[j] = 0;
  if (q.cell != 9) g[q.cell < 9 ? q.cell : q.cell - 1] = 1;
  long double power = q.r;
  for (int j = 0; j < 4; ++j, power *= q.r) g[15 + j] = power;
  for (int j = 0; j < kN; ++j) g[j] *= unitOf(j) / q.h;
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
  constexpr int R = kN + 1;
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
  long double inv[R][R], y[R], x[R];
  auto invert = [&] {
    long double m[R][2 * R];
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
      long double u[R];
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
  for (int j = 0; j < kN; ++j) s.u[j] = y[j + 1];
  return s;
}

// Every float, both modes: log2f with p against the C library, and with the
// committed set against log.h's own. Returns the number of differences.
uint64_t confirm(const Params<double>& p) {
  const auto start = std::chrono::steady_clock::now();
  const Params<double> mine = committed();
  const bool isCommitted = std::memcmp(&p, &mine, sizeof p) == 0;
  std::atomic<uint64_t> differ{0}, unfaithful{0};
  for (bool flush : {false, true}) {
    sweep([&](uint64_t begin, uint64_t end) {
      const unsigned mode = _mm_getcsr();
      if (flush) _mm_setcsr(mode | 0x8040u);
      uint64_t d = 0, u = 0;
      for (uint64_t b = begin; b < end; ++b) {
        const float x = floatOf(static_cast<uint32_t>(b));
        const float got = log2Of(p, x);
        if (bitsOf(got) != bitsOf(::log2f(x))) {
          if (d < 3 && !flush) std::fprintf(stderr, "  differs at 0x%08x\n", static_cast<uint32_t>(b));
          ++d;
        }
        if (isCommitted && bitsOf(got) != bitsOf(zmath::log2f(x))) ++u;
      }
      _mm_setcsr(mode);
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
    std::fprintf(stderr, " %+.0f", (kLog2Cells[i].inverse - rule) / ulp);
  }
  std::fprintf(stderr, "\n");
}

int searchLog2() {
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
    working.insert(working.end(), found.begin(), found.end());
    std::sort(working.begin(), working.end(), [](const Point& a, const Point& b) { return a.bits < b.bits; });
    working.erase(std::unique(working.begin(), working.end(),
                              [](const Point& a, const Point& b) { return a.bits == b.bits; }),
                  working.end());
    std::vector<long double> rows(working.size() * (kN + 1));
    for (size_t i = 0; i < working.size(); ++i) rowOf(base, working[i], &rows[i * (kN + 1)], rows[i * (kN + 1) + kN]);
    const Solution s = solve(rows);
    level = s.level;
    fit = base;
    for (int j = 0; j < kN; ++j) {
      const long double v = s.u[j] * unitOf(j);
      if (j < 15) fit.cell[j < 9 ? j : j + 1] += v;
      else fit.c[j - 14] += v;
    }
  }
  Params<double> p{};
  for (int i = 0; i < 16; ++i) p.cell[i] = static_cast<double>(fit.cell[i]);
  for (int j = 0; j < 5; ++j) p.c[j] = static_cast<double>(fit.c[j]);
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
    std::printf("    {%s, %s},  // %+.0f ulps from the committed log2 c\n", hexOf(kLog2Cells[i].inverse).c_str(),
                hexOf(p.cell[i]).c_str(),
                mine.cell[i] == 0 ? 0.0 : (p.cell[i] - mine.cell[i]) / (std::nextafter(std::fabs(mine.cell[i]), 2.0) - std::fabs(mine.cell[i])));
  for (int j = 1; j <= 4; ++j)
    std::printf("constexpr double kL%d = %s;  // %+.0f ulps from the committed\n", j, hexOf(p.c[j]).c_str(),
                (p.c[j] - mine.c[j]) / (std::nextafter(std::fabs(mine.c[j]), 2.0) - std::fabs(mine.c[j])));
  std::fprintf(stderr, "%.1f s in all\n", since(start));
  return differ ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc > 2) gThreads = std::atoi(argv[2]);
  if (gThreads < 1) gThreads = 1;
  if (what == "log2") return searchLog2();
  std::fprintf(stderr, "usage: log_search log2 [threads]\n");
  return 2;
}
