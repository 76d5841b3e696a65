// The searches that find core/math/trig.h's kC4 and its sine coefficients
// again, from the minimax ones of proofs/trig_coefficients.py, by glibc's
// results (the installed C library's sinf, cosf and sincosf: glibc 2.36 on
// x86-64):
//   trig_search cos [threads]    kC4
//   trig_search sine [threads]   kS1..kS3 (the rule: before searchSine)
// The functions below are trig.h's sinf, cosf and sincosf with the
// coefficients as parameters (the same reduction, far cases and order of
// operations); with the committed coefficients they give trig.h's results
// at every float, which each confirmation sweep checks as well.
//
// cos: kC1..kC3 held at the committed values (the rule's, to the bit),
// kC4 = the rule's 0x1.99343027bf8a8p-16 + k ulps. The hard arguments are
// every float whose cosine-polynomial result (in cosf, or in sinf for odd
// quadrants) lies, with the rule's kC4, closer to a float rounding midpoint
// than |k| ≤ 1024 ulps of kC4 can move it (k·ulp·r⁸, plus 2^-48 of the
// value for the evaluation's roundings); at any other float no such k
// changes the result. Every k in [-1024, 1024] is tried on them and the
// passing ones printed; the rule: the smallest k ≥ 0 that passes. That one
// is confirmed over every float (sinf, cosf and sincosf, default mode and
// flush-to-zero, against the C library), then the committed kC4 as well, and
// the chosen line is printed as trig.h would hold it. It comes out k = 0:
// the rule's kC4 gives glibc's bits at every float, and so does every k in
// the window (the committed kC4 is k = 27), so glibc pins kC4 no closer than
// minimax does. Some 40 s on 9 threads:
//   diff <(build-proofs/proofs/trig_search cos 9) <(grep 'constexpr double kC4 = ' core/math/trig.h)
// shows the two kC4 lines. Exits with 1 when no k passes or a sweep finds
// a difference.
//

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

struct Coefficients {
  double s1, s2, s3, c1, c2, c3, c4;
};

const Coefficients kCommitted = {kS1, kS2, kS3, kC1, kC2, kC3, kC4};
constexpr double kRuleC4 = 0x1.99343027bf8a8p-16;  // trig_coefficients.py cos

double sinPoly(const Coefficients& k, double r, double r2) {
  const double r3 = r * r2;
  const double high = k.s2 + r2 * k.s3;
  const double r5 = r3 * r2;
  const double low = r + r3 * k.s1;
  return low + r5 * high;
}

double cosPoly(const Coefficients& k, double r2) {
  const double r4 = r2 * r2;
  const double high = k.c3 + r2 * k.c4;
  const double low = 1.0 + r2 * k.c1;
  const double r6 = r4 * r2;
  const double c = low + r4 * k.c2;
  return c + r6 * high;
}

// How a result was made: its double before rounding, r², and whether the
// cosine polynomial gave it; `direct` when no polynomial did.
struct Trace {
  double y = 0, r = 0, r2 = 0;
  bool cosine = false, direct = true;
};

float sinOf(const Coefficients& k, float x, Trace* t = nullptr) {
  if (top12(x) < top12(0.75f)) {
    if (top12(x) < top12(0x1p-12f)) return x;
    const double xd = x;
    const double y = sinPoly(k, xd, xd * xd);
    if (t) *t = {y, xd, xd * xd, false, false};
    return static_cast<float>(y);
  }
  if (top12(x) >= top12(__builtin_inff())) return invalidOf(x);
  int32_t n;
  bool flip;
  const double r = reduce(x, n, flip);
  double y = (n & 1) ? cosPoly(k, r * r) : sinPoly(k, r, r * r);
  if (((n & 2) != 0) != flip) y = -y;
  if (t) *t = {y, r, r * r, (n & 1) != 0, false};
  if (top12(x) >= top12(120.0f) && nearFloatMidpoint(y))
    if (const FarCase* c = farCase(bitsOf(x) & 0x7fffffff)) {
      if (t) t->direct = true;
      return floatOf(c->sine ^ (bitsOf(x) & 0x80000000u));
    }
  return static_cast<float>(y);
}

float cosOf(const Coefficients& k, float x, Trace* t = nullptr) {
  if (top12(x) < top12(0.75f)) {
    if (top12(x) < top12(0x1p-12f)) return 1.0f;
    const double xd = x;
    const double y = cosPoly(k, xd * xd);
    if (t) *t = {y, xd, xd * xd, true, false};
    return static_cast<float>(y);
  }
  if (top12(x) >= top12(__builtin_inff())) return invalidOf(x);
  int32_t n;
  bool flip;
  const double r = reduce(x, n, flip);
  double y = (n & 1) ? sinPoly(k, r, r * r) : cosPoly(k, r * r);
  if (((n + 1) & 2) != 0) y = -y;
  if (t) *t = {y, r, r * r, (n & 1) == 0, false};
  if (top12(x) >= top12(120.0f) && nearFloatMidpoint(y))
    if (const FarCase* c = farCase(bitsOf(x) & 0x7fffffff)) {
      if (t) t->direct = true;
      return floatOf(c->cosine);
    }
  return static_cast<float>(y);
}

void sinCosOf(const Coefficients& k, float x, float* sine, float* cosine) {
  if (top12(x) < top12(0.75f)) {
    if (top12(x) < top12(0x1p-12f)) {
      *sine = x;
      *cosine = 1.0f;
      return;
    }
    const double xd = x;
    const double x2 = xd * xd;
    *sine = static_cast<float>(sinPoly(k, xd, x2));
    *cosine = static_cast<float>(cosPoly(k, x2));
    return;
  }
  if (top12(x) >= top12(__builtin_inff())) {
    *sine = *cosine = invalidOf(x);
    return;
  }
  int32_t n;
  bool flip;
  const double r = reduce(x, n, flip);
  const double r2 = r * r;
  double s = sinPoly(k, r, r2);
  double c = cosPoly(k, r2);
  turnByQuadrants(n, s, c);
  if (flip) s = -s;
  if (top12(x) >= top12(120.0f) && (nearFloatMidpoint(s) || nearFloatMidpoint(c)))
    if (const FarCase* listed = farCase(bitsOf(x) & 0x7fffffff)) {
      *sine = floatOf(listed->sine ^ (bitsOf(x) & 0x80000000u));
      *cosine = floatOf(listed->cosine);
      return;
    }
  *sine = static_cast<float>(s);
  *cosine = static_cast<float>(c);
}

// The distance from y to the nearest midpoint between two floats.
double midpointDistance(double y) {
  const float f = static_cast<float>(y);
  const float g = std::nextafterf(f, y > f ? __builtin_inff() : -__builtin_inff());
  const double m = (static_cast<double>(f) + static_cast<double>(g)) / 2;
  return std::fabs(y - m);
}

int gThreads = 9;

// Every float, on gThreads threads.
template <class Body>
void sweep(Body body) {
  proofs::sweep(gThreads, body);
}

using proofs::since;

// Every float, both modes: sinf, cosf and sincosf with k against the C
// library, and with the committed coefficients against trig.h's own. Returns
// the number of arguments at which k differs from the C library; `failures`
// collects them (bits, and 1 for sinf, 2 for cosf), up to `keep`.
uint64_t confirm(const Coefficients& k, std::vector<std::pair<uint32_t, int>>* failures = nullptr,
                 size_t keep = 0, bool quiet = false) {
  const auto start = std::chrono::steady_clock::now();
  std::atomic<uint64_t> differ{0}, unfaithful{0};
  std::mutex lock;
  for (bool flush : {false, true}) {
    sweep([&](uint64_t begin, uint64_t end) {
      const proofs::FlushToZero mode(flush);
      uint64_t d = 0, u = 0;
      for (uint64_t b = begin; b < end; ++b) {
        const float x = floatOf(static_cast<uint32_t>(b));
        const float s = sinOf(k, x), c = cosOf(k, x);
        float ss, cc, ls, lc;
        sinCosOf(k, x, &ss, &cc);
        ::sincosf(x, &ls, &lc);
        const bool sinBad = bitsOf(s) != bitsOf(::sinf(x)), cosBad = bitsOf(c) != bitsOf(::cosf(x));
        if (sinBad || cosBad || bitsOf(ss) != bitsOf(ls) || bitsOf(cc) != bitsOf(lc)) {
          ++d;
          if (failures && !flush) {
            std::lock_guard<std::mutex> hold(lock);
            if (failures->size() < keep) {
              if (sinBad) failures->push_back({static_cast<uint32_t>(b), 1});
              if (cosBad) failures->push_back({static_cast<uint32_t>(b), 2});
            }
          }
        }
        if (std::memcmp(&k, &kCommitted, sizeof k) == 0 &&
            (bitsOf(s) != bitsOf(zmath::sinf(x)) || bitsOf(c) != bitsOf(zmath::cosf(x))))
          ++u;
      }
      differ += d;
      unfaithful += u;
    });
  }
  if (unfaithful) std::printf("the functions here part from trig.h's at %llu floats\n",
                              static_cast<unsigned long long>(unfaithful.load()));
  if (!quiet)
    std::fprintf(stderr, "  every float, both modes: %llu arguments differ from the C library (%.1f s)\n",
                 static_cast<unsigned long long>(differ.load()), since(start));
  return differ + unfaithful;
}

using proofs::hexOf;

int searchCos() {
  const auto start = std::chrono::steady_clock::now();
  constexpr int kWindow = 1024;
  Coefficients rule = kCommitted;
  rule.c4 = kRuleC4;
  const double ulp = std::nextafter(kRuleC4, 1.0) - kRuleC4;
  // The hard arguments: (bits, 1 for sinf or 2 for cosf, the C library's bits).
  struct Hard {
    uint32_t bits;
    int which;
    uint32_t want;
  };
  std::vector<Hard> hard;
  std::mutex lock;
  std::atomic<uint64_t> ruleFails{0};
  sweep([&](uint64_t begin, uint64_t end) {
    std::vector<Hard> mine;
    uint64_t fails = 0;
    for (uint64_t b = begin; b < end; ++b) {
      const float x = floatOf(static_cast<uint32_t>(b));
      for (int which : {1, 2}) {
        Trace t;
        const float got = which == 1 ? sinOf(rule, x, &t) : cosOf(rule, x, &t);
        const float want = which == 1 ? ::sinf(x) : ::cosf(x);
        if (bitsOf(got) != bitsOf(want)) ++fails;
        if (t.direct || !t.cosine) continue;
        const double r8 = t.r2 * t.r2 * t.r2 * t.r2;
        if (midpointDistance(t.y) <= kWindow * ulp * r8 + std::fabs(t.y) * 0x1p-48)
          mine.push_back({static_cast<uint32_t>(b), which, bitsOf(want)});
      }
    }
    std::lock_guard<std::mutex> hold(lock);
    hard.insert(hard.end(), mine.begin(), mine.end());
    ruleFails += fails;
  });
  std::fprintf(stderr, "rule's kC4 %s: %llu results differ from the C library; %zu hard arguments (%.1f s)\n",
               hexOf(kRuleC4).c_str(), static_cast<unsigned long long>(ruleFails.load()), hard.size(),
               since(start));
  // Every k in the window on the hard arguments.
  std::vector<int> passing;
  for (int k = -kWindow; k <= kWindow; ++k) {
    Coefficients c = rule;
    c.c4 = kRuleC4 + k * ulp;
    bool pass = true;
    for (const Hard& h : hard) {
      const float x = floatOf(h.bits);
      const float got = h.which == 1 ? sinOf(c, x) : cosOf(c, x);
      if (bitsOf(got) != h.want) {
        pass = false;
        break;
      }
    }
    if (pass) passing.push_back(k);
  }
  std::fprintf(stderr, "k passing on the hard arguments:");
  for (size_t i = 0; i < passing.size(); ++i) {
    size_t j = i;
    while (j + 1 < passing.size() && passing[j + 1] == passing[j] + 1) ++j;
    std::fprintf(stderr, " [%d, %d]", passing[i], passing[j]);
    i = j;
  }
  std::fprintf(stderr, "\n");
  int chosen = kWindow + 1;
  for (int k : passing)
    if (k >= 0) {
      chosen = k;
      break;
    }
  if (chosen > kWindow) {
    std::fprintf(stderr, "no k >= 0 passes\n");
    return 1;
  }
  Coefficients c = rule;
  c.c4 = kRuleC4 + chosen * ulp;
  std::fprintf(stderr, "chosen: k = %d, kC4 = %s%s\n", chosen, hexOf(c.c4).c_str(),
               c.c4 == kC4 ? " (the committed one)" : " (not the committed one)");
  uint64_t differ = confirm(c);
  if (c.c4 != kC4) {
    std::fprintf(stderr, "the committed kC4, %s (k = %+.0f):\n", hexOf(kC4).c_str(), (kC4 - kRuleC4) / ulp);
    differ += confirm(kCommitted);
  }
  std::printf("constexpr double kC4 = %s;\n", hexOf(c.c4).c_str());
  std::fprintf(stderr, "%.1f s in all\n", since(start));
  return differ ? 1 : 0;
}

}  // namespace

int searchSine();

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc > 2) gThreads = std::atoi(argv[2]);
  if (gThreads < 1) gThreads = 1;
  if (what == "cos") return searchCos();
  if (what == "sine") return searchSine();
  std::fprintf(stderr, "usage: trig_search cos|sine [threads]\n");
  return 2;
}

// sine: kC1..kC4 held at the committed values. Where the sine polynomial
// gives a result, y = ±r·(1 + r²·q(r²)) with q(t) = kS1 + kS2·t + kS3·t²,
// and y must round to the C library's float: q(t) must lie in an interval
// [m − h, m + h] known from that float. The set searched for is the discrete
// weighted minimax: the q that minimises the greatest |q(t) − m|/h over every
// float at which the sine polynomial is used (sinf and cosf; far cases left
// to the table), found by Remez exchange on a working set that starts as the
// arguments the minimax kS1..kS3 get wrong; after each fit, every float is
// swept and the arguments whose |q(t) − m|/h exceeds the fit's level by
// over 1e-10 join the set (some 2^18 a round at most, picked by a hash of
// the argument's bits), until none does. The fit is the one point a rule defines (the
// quadratics are a Haar system, so it is unique); it gives glibc's bits at
// every float when its level is below 1. It is confirmed over every float
// as the cosine's is, and the committed set too, and printed as trig.h's lines.
struct Point {
  long double t, m, h;  // t = r² · (4/π)², so that the three terms weigh alike
};
constexpr double kW = 1.6211389382774046;  // (4/π)²

bool pointOf(const Coefficients& k, float x, int which, Point& out) {
  Trace t;
  if (which == 1) sinOf(k, x, &t);
  else cosOf(k, x, &t);
  if (t.direct || t.cosine) return false;
  const double sp = sinPoly(k, t.r, t.r2);
  const double sign = t.y == sp ? 1.0 : -1.0;
  const float gf = which == 1 ? ::sinf(x) : ::cosf(x);
  const long double g = sign * static_cast<long double>(gf);  // the float ±y must round to, as one for +y
  const long double below = sign * static_cast<long double>(std::nextafterf(gf, -__builtin_inff()));
  const long double above = sign * static_cast<long double>(std::nextafterf(gf, __builtin_inff()));
  const double r3 = t.r * t.r2;  // as the evaluation rounds it
  const long double lo = ((g + below) / 2 - t.r) / r3, hi = ((g + above) / 2 - t.r) / r3;
  out = {t.r2 * kW, (lo + hi) / 2, std::fabs(hi - lo) / 2};
  return std::isfinite(static_cast<double>(out.m)) && std::isfinite(static_cast<double>(out.h)) && out.h > 0;
}

struct Fit {
  double c[3];  // q(t) = c0 + c1·t + c2·t², t scaled
  double level;
};

double deviation(const Fit& f, const Point& p) {
  return static_cast<double>((f.c[0] + p.t * (f.c[1] + p.t * f.c[2]) - p.m) / p.h);
}

// Discrete weighted Remez exchange (one point in, one out) on points sorted by t.
Fit remez(const std::vector<Point>& w) {
  size_t ref[4];
  for (int j = 0; j < 4; ++j) ref[j] = (w.size() - 1) * j / 3;
  Fit f{};
  for (int iteration = 0; iteration < 1000; ++iteration) {
    // The 4 × 4 system q(t_j) − (−1)^j·E·h_j = m_j, each row divided by h_j,
    // solved with partial pivoting and refined twice on its residuals.
    long double a[4][4], rhs[4], x[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j) {
      const Point& p = w[ref[j]];
      const long double inv = 1.0L / p.h;
      a[j][0] = inv;
      a[j][1] = p.t * inv;
      a[j][2] = p.t * p.t * inv;
      a[j][3] = j & 1 ? 1.0L : -1.0L;
      rhs[j] = p.m * inv;
    }
    for (int refine = 0; refine < 3; ++refine) {
      long double m[4][5];
      for (int j = 0; j < 4; ++j) {
        long double residual = rhs[j];
        for (int c = 0; c < 4; ++c) {
          m[j][c] = a[j][c];
          residual -= a[j][c] * x[c];
        }
        m[j][4] = residual;
      }
      for (int i = 0; i < 4; ++i) {
        int pivot = i;
        for (int r = i + 1; r < 4; ++r)
          if (std::fabs((double)m[r][i]) > std::fabs((double)m[pivot][i])) pivot = r;
        for (int c = 0; c < 5; ++c) std::swap(m[i][c], m[pivot][c]);
        for (int r = 0; r < 4; ++r)
          if (r != i) {
            const long double factor = m[r][i] / m[i][i];
            for (int c = i; c < 5; ++c) m[r][c] -= factor * m[i][c];
          }
      }
      for (int i = 0; i < 4; ++i) x[i] += m[i][4] / m[i][i];
    }
    for (int i = 0; i < 3; ++i) f.c[i] = static_cast<double>(x[i]);
    f.level = std::fabs(static_cast<double>(x[3]));
    size_t worst = 0;
    double worstDev = 0;
    for (size_t i = 0; i < w.size(); ++i) {
      const double d = std::fabs(deviation(f, w[i]));
      if (d > worstDev) worstDev = d, worst = i;
    }
    if (iteration % 100 == 99) std::fprintf(stderr, "  exchange %d: level %.9f, worst %.9f\n", iteration + 1, f.level, worstDev);
    if (worstDev <= f.level + 1e-11) return f;  // deviations are good to some 1e-13
    for (int j = 0; j < 4; ++j)
      if (ref[j] == worst) return f;
    const double sw = deviation(f, w[worst]) > 0 ? 1 : -1;
    auto signAt = [&](int j) { return deviation(f, w[ref[j]]) > 0 ? 1 : -1; };
    if (worst < ref[0]) {
      if (signAt(0) == sw) ref[0] = worst;
      else ref[3] = ref[2], ref[2] = ref[1], ref[1] = ref[0], ref[0] = worst;
    } else if (worst > ref[3]) {
      if (signAt(3) == sw) ref[3] = worst;
      else ref[0] = ref[1], ref[1] = ref[2], ref[2] = ref[3], ref[3] = worst;
    } else {
      int j = 0;
      while (!(ref[j] <= worst && worst <= ref[j + 1])) ++j;
      if (signAt(j) == sw) ref[j] = worst;
      else ref[j + 1] = worst;
    }
  }
  std::fprintf(stderr, "the exchange did not settle\n");
  std::exit(1);
}

int searchSine() {
  const auto start = std::chrono::steady_clock::now();
  Coefficients p = kCommitted;
  p.s1 = -0x1.55553fdcad915p-3;  // trig_coefficients.py sine: the minimax set
  p.s2 = 0x1.1105b3ef42e87p-7;
  p.s3 = -0x1.98da666af2037p-13;
  const Coefficients minimax = p;
  std::vector<Point> working;
  std::mutex lock;
  Fit f{{p.s1, p.s2 / kW, p.s3 / (kW * kW)}, 1.0};
  uint32_t mask = 127;  // the share of those beyond the level that join: one in mask + 1, by a hash of the bits
  for (int round = 0; round < 100; ++round) {
    // Sweep: the arguments beyond the level (round 0: those that fail).
    std::atomic<uint64_t> fails{0}, beyondAll{0};
    std::vector<Point> found;
    std::atomic<double> greatest{0};
    sweep([&](uint64_t begin, uint64_t end) {
      std::vector<Point> mine;
      uint64_t bad = 0, beyond = 0;
      double most = 0;
      for (uint64_t b = begin; b < end; ++b) {
        const float x = floatOf(static_cast<uint32_t>(b));
        for (int which : {1, 2}) {
          Point q;
          if (!pointOf(p, x, which, q)) continue;
          const double d = std::fabs(deviation(f, q));
          most = std::max(most, d);
          bad += d >= 1;
          if (d > f.level + 1e-10 && ((static_cast<uint32_t>(b) * 0x9e3779b1u) >> 8 & mask) == 0)
            mine.push_back(q);
          beyond += d > f.level + 1e-10;
        }
      }
      std::lock_guard<std::mutex> hold(lock);
      found.insert(found.end(), mine.begin(), mine.end());
      fails += bad;
      beyondAll += beyond;
      if (most > greatest) greatest = most;
    });
    std::fprintf(stderr, "round %d: (%+.3f, %+.3f, %+.3f)·2^-27 from minimax, level %.12f: greatest "
                 "deviation %.12f, %llu beyond 1, %llu beyond the level, %zu join %zu (%.1f s)\n", round,
                 (p.s1 - minimax.s1) * 0x1p27, (p.s2 - minimax.s2) * 0x1p27, (p.s3 - minimax.s3) * 0x1p27,
                 f.level, greatest.load(), static_cast<unsigned long long>(fails.load()),
                 static_cast<unsigned long long>(beyondAll.load()), found.size(),
                 working.size(), since(start));
    if (beyondAll == 0) break;
    const uint32_t was = mask;
    for (mask = 0; (beyondAll >> 18) > mask; mask = mask * 2 + 1) {}
    if (found.empty()) {
      std::fprintf(stderr, "  none sampled (one in %u): again\n", was + 1);
      continue;
    }
    const auto byT = [](const Point& a, const Point& b) {
      return a.t < b.t || (a.t == b.t && (a.m < b.m || (a.m == b.m && a.h < b.h)));
    };
    working.insert(working.end(), found.begin(), found.end());
    std::sort(working.begin(), working.end(), byT);
    // Points of one t become one, the intersection of their intervals.
    size_t kept = 0;
    for (size_t i = 0; i < working.size(); ++i) {
      if (kept && working[kept - 1].t == working[i].t) {
        Point& a = working[kept - 1];
        const double lo = std::max(a.m - a.h, working[i].m - working[i].h);
        const double hi = std::min(a.m + a.h, working[i].m + working[i].h);
        a = {a.t, (lo + hi) / 2, (hi - lo) / 2};
      } else {
        working[kept++] = working[i];
      }
    }
    working.resize(kept);
    f = remez(working);
    p.s1 = f.c[0];
    p.s2 = f.c[1] * kW;
    p.s3 = f.c[2] * kW * kW;
  }
  // The fit's level is 1 to within the double evaluation's roundings, which
  // then decide some floats: the hard arguments are those whose deviation
  // exceeds 1 − 2^-20, checked with the evaluation itself. From the fit,
  // offsets of (i, j, k) ulps of (kS1, kS2, kS3) are tried in shells of
  // max(|i|, |j|, |k|) = 0, 1, ..., 64, each in lexicographic order; the
  // first that gives glibc's bits at every hard argument is swept over every
  // float, and any argument that fails joins the hard ones and the walk goes on.
  struct Hard {
    uint32_t bits;
    int which;
    uint32_t want;
  };
  std::vector<Hard> hard;
  sweep([&](uint64_t begin, uint64_t end) {
    std::vector<Hard> mine;
    for (uint64_t b = begin; b < end; ++b) {
      const float x = floatOf(static_cast<uint32_t>(b));
      for (int which : {1, 2}) {
        Point q;
        if (pointOf(p, x, which, q) && std::fabs(deviation(f, q)) > 1 - 0x1p-20)
          mine.push_back({static_cast<uint32_t>(b), which, bitsOf(which == 1 ? ::sinf(x) : ::cosf(x))});
      }
    }
    std::lock_guard<std::mutex> hold(lock);
    hard.insert(hard.end(), mine.begin(), mine.end());
  });
  std::sort(hard.begin(), hard.end(), [](const Hard& a, const Hard& b) {
    return a.bits < b.bits || (a.bits == b.bits && a.which < b.which);
  });
  std::fprintf(stderr, "%zu hard arguments (%.1f s)\n", hard.size(), since(start));
  const Coefficients fit = p;
  const double u1 = std::nextafter(fit.s1, 0.0) - fit.s1, u2 = fit.s2 - std::nextafter(fit.s2, 0.0),
               u3 = std::nextafter(fit.s3, 0.0) - fit.s3;  // ulps, each below the value's magnitude
  bool found = false;
  uint64_t differ = 0;
  for (int n = 0; n <= 64 && !found; ++n)
    for (int i = -n; i <= n && !found; ++i)
      for (int j = -n; j <= n && !found; ++j)
        for (int k = -n; k <= n && !found; ++k) {
          if (std::max({std::abs(i), std::abs(j), std::abs(k)}) != n) continue;
          Coefficients c = fit;
          c.s1 = fit.s1 - i * u1;  // fit.s1 < 0: −u1 is one ulp up in magnitude
          c.s2 = fit.s2 + j * u2;
          c.s3 = fit.s3 - k * u3;
          bool pass = true;
          for (const Hard& h : hard) {
            const float x = floatOf(h.bits);
            if (bitsOf(h.which == 1 ? sinOf(c, x) : cosOf(c, x)) != h.want) {
              pass = false;
              break;
            }
          }
          if (!pass) continue;
          std::fprintf(stderr, "offset (%d, %d, %d) ulps passes the hard arguments\n", i, j, k);
          std::vector<std::pair<uint32_t, int>> failures;
          differ = confirm(c, &failures, 1 << 16);
          if (differ == 0) {
            found = true;
            p = c;
            break;
          }
          for (const auto& [b, which] : failures) {
            const float x = floatOf(b);
            hard.push_back({b, which, bitsOf(which == 1 ? ::sinf(x) : ::cosf(x))});
          }
        }
  if (!found) {
    std::fprintf(stderr, "no offset within 64 ulps passes\n");
    differ = confirm(p);
  }
  {
    // The committed set measured as the fit is: its greatest deviation.
    const Fit mine{{kS1, kS2 / kW, kS3 / (kW * kW)}, 0};
    std::atomic<uint64_t> beyond{0};
    std::atomic<double> greatest{0};
    sweep([&](uint64_t begin, uint64_t end) {
      double most = 0;
      uint64_t over = 0;
      for (uint64_t b = begin; b < end; ++b)
        for (int which : {1, 2}) {
          Point q;
          if (!pointOf(kCommitted, floatOf(static_cast<uint32_t>(b)), which, q)) continue;
          const double d = std::fabs(deviation(mine, q));
          most = std::max(most, d);
          over += d >= 1;
        }
      beyond += over;
      if (most > greatest) greatest = most;
    });
    std::fprintf(stderr, "the committed set: greatest deviation %.12f, %llu at 1 or beyond; the fit's level %.12f\n",
                 greatest.load(), static_cast<unsigned long long>(beyond.load()), f.level);
  }
  std::fprintf(stderr, "the committed set:\n");
  differ += confirm(kCommitted);
  std::printf("constexpr double kS1 = %s;\nconstexpr double kS2 = %s;\nconstexpr double kS3 = %s;\n",
              hexOf(p.s1).c_str(), hexOf(p.s2).c_str(), hexOf(p.s3).c_str());
  std::fprintf(stderr, "%.1f s in all\n", since(start));
  return differ ? 1 : 0;
}
