// The searches that find core/math/trig.h's kC4 and its sine coefficients
// again, from the minimax ones of proofs/trig_coefficients.py, by glibc's
// results (the installed C library's sinf, cosf and sincosf: glibc 2.36 on
// x86-64):
//   trig_search cos [threads]    kC4
//   trig_search sine [threads]   kS1..kS3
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
  if (n & 1) {
    const double t = s;
    s = c;
    c = -t;
  }
  if (n & 2) {
    s = -s;
    c = -c;
  }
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
      const unsigned mode = _mm_getcsr();
      if (flush) _mm_setcsr(mode | 0x8040u);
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
      _mm_setcsr(mode);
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

std::string hexOf(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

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

// sine: kC1..kC4 held at the committed values; from the minimax kS1..kS3,
// a relaxation search over linear constraints: at an argument whose result
// comes from the sine polynomial, y = ±(r + kS1·r³ + kS2·r⁵ + kS3·r⁷) must
// lie inside the rounding interval of the C library's float (shrunk by 2^-50
// of the value for the evaluation's roundings). The constraints are those
// of the arguments that the minimax set gets wrong or leaves within 2^-8
// float ulps of a midpoint; the search visits them in order of argument bits
// (sinf before cosf), projecting the point past each violated bound (by
// half as far again, kS2 and kS3 measured in (4/π)² and (4/π)⁴), pass after pass until none is violated. Every float
// is then swept; the arguments that fail join the constraints and the search
// goes on from where it stood, until a sweep finds none. The set is
// confirmed over every float as the cosine's is, and the committed set too.
int searchSine() {
  const auto start = std::chrono::steady_clock::now();
  Coefficients p = kCommitted;
  p.s1 = -0x1.55553fdcad915p-3;  // trig_coefficients.py sine: the minimax set
  p.s2 = 0x1.1105b3ef42e87p-7;
  p.s3 = -0x1.98da666af2037p-13;
  const Coefficients minimax = p;
  struct Bound {
    double a1, a2, a3, base, lo, hi;  // base + a·s in [lo, hi]
  };
  std::vector<Bound> bounds;
  auto boundOf = [&](float x, int which, const Coefficients& k, Bound& out) {
    Trace t;
    if (which == 1) sinOf(k, x, &t);
    else cosOf(k, x, &t);
    if (t.direct || t.cosine) return false;
    const double sp = sinPoly(k, t.r, t.r2);
    const double sign = t.y == sp ? 1.0 : -1.0;
    const double g = which == 1 ? ::sinf(x) : ::cosf(x);
    const float gf = static_cast<float>(g);
    const double below = std::nextafterf(gf, -__builtin_inff()), above = std::nextafterf(gf, __builtin_inff());
    const double margin = std::fabs(g) * 0x1p-50;
    const double r3 = t.r * t.r2;
    out = {sign * r3, sign * r3 * t.r2, sign * r3 * t.r2 * t.r2, sign * t.r, (g + below) / 2 + margin,
           (g + above) / 2 - margin};
    return true;
  };
  // Round 0: failures and near-midpoint arguments of the minimax set.
  std::mutex lock;
  auto collect = [&](const Coefficients& k, bool near) {
    std::atomic<uint64_t> fails{0};
    std::vector<std::pair<uint32_t, int>> found;
    sweep([&](uint64_t begin, uint64_t end) {
      std::vector<std::pair<uint32_t, int>> mine;
      uint64_t f = 0;
      for (uint64_t b = begin; b < end; ++b) {
        const float x = floatOf(static_cast<uint32_t>(b));
        for (int which : {1, 2}) {
          Trace t;
          const float got = which == 1 ? sinOf(k, x, &t) : cosOf(k, x, &t);
          const float want = which == 1 ? ::sinf(x) : ::cosf(x);
          const bool bad = bitsOf(got) != bitsOf(want);
          f += bad;
          if (bad || (near && !t.direct && !t.cosine &&
                      midpointDistance(t.y) <= std::fabs(t.y) * 0x1p-24 * 0x1p-8))
            mine.push_back({static_cast<uint32_t>(b), which});
        }
      }
      std::lock_guard<std::mutex> hold(lock);
      found.insert(found.end(), mine.begin(), mine.end());
      fails += f;
    });
    std::sort(found.begin(), found.end());
    size_t added = 0;
    for (const auto& [b, which] : found) {
      Bound bound;
      if (boundOf(floatOf(b), which, k, bound)) {
        bounds.push_back(bound);
        ++added;
      }
    }
    return std::make_pair(fails.load(), added);
  };
  for (int round = 0; round < 60; ++round) {
    const auto [fails, added] = collect(p, round == 0);
    std::fprintf(stderr, "round %d: (%+.3f, %+.3f, %+.3f)·2^-27 from minimax: %llu results differ; "
                 "%zu constraints (%.1f s)\n", round, (p.s1 - minimax.s1) * 0x1p27, (p.s2 - minimax.s2) * 0x1p27,
                 (p.s3 - minimax.s3) * 0x1p27, static_cast<unsigned long long>(fails), bounds.size(), since(start));
    if (fails == 0) break;
    // The relaxation, in units that weigh the three terms alike at r = π/4
    // (kS2 counted in (4/π)², kS3 in (4/π)⁴).
    constexpr double kW2 = 1.6211389382774046, kW3 = kW2 * kW2;
    double s[3] = {p.s1, p.s2, p.s3};
    int passes = 0;
    for (bool violated = true; violated && passes < 100000; ++passes) {
      violated = false;
      for (const Bound& b : bounds) {
        const double v = b.base + b.a1 * s[0] + b.a2 * s[1] + b.a3 * s[2];
        const double off = v < b.lo ? b.lo - v : v > b.hi ? b.hi - v : 0.0;
        if (off == 0.0) continue;
        violated = true;
        const double c1 = b.a1, c2 = b.a2 * kW2, c3 = b.a3 * kW3;
        const double step = 1.5 * off / (c1 * c1 + c2 * c2 + c3 * c3);
        s[0] += step * c1;
        s[1] += step * c2 * kW2;
        s[2] += step * c3 * kW3;
      }
    }
    std::fprintf(stderr, "  relaxation: %d passes\n", passes);
    p.s1 = s[0];
    p.s2 = s[1];
    p.s3 = s[2];
  }
  uint64_t differ = confirm(p);
  std::fprintf(stderr, "the committed set:\n");
  differ += confirm(kCommitted);
  std::printf("constexpr double kS1 = %s;\nconstexpr double kS2 = %s;\nconstexpr double kS3 = %s;\n",
              hexOf(p.s1).c_str(), hexOf(p.s2).c_str(), hexOf(p.s3).c_str());
  std::fprintf(stderr, "%.1f s in all\n", since(start));
  return differ ? 1 : 0;
}
