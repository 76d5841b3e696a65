// Writes core/math/pow_cells.inc, the 1/c and log2 c of the 16 subintervals
// of powf's logarithm (core/math/pow.h), by the rule the search for them
// showed: c is the midpoint of the subinterval's first and last float, 1/c
// that rounded to double, log2 c the double nearest -log2 of that double.
// Two cells take another c: the one holding 1 takes c = 1 (so that r = z - 1
// is exact), and the one above it (cell 10) the 1/c for which powf's
// logarithm gives glibc's, found here from the C library:
//   1. glibc's L(x), the double its powf multiplies y by, for 96 floats x
//      spread over the cell: each powf(x, y) says on which side of a float
//      rounding step fl(y·L) lies (the kernel being pow.h's
//      exp2KernelFused), so of the doubles within 2^24 ulps of log2 x only
//      those that give every result seen stay; random y in [20, 1020], 20
//      million per x at most (or until one double is left), from a fixed
//      seed per x. Most L end pinned to one double, the rest to a few.
//   2. every 1/c from 1/(the cell's last float) to 1/(its first), 2^24
//      steps, with log2 c by the rule, L(x) by pow.h's quintic
//      (kP1..kP5, taken as they are: they are not derived), kept where no
//      L(x) misses its pinned doubles by more than 4 ulps (a window of a
//      few steps);
//   3. every double of that window (and a step either side): those for
//      which every L(x) falls among its pinned doubles. Exactly one
//      survives, and it is the 1/c written (the program fails otherwise).
// The rule's 1/c there, 0x1.e573ae5c66190p-1, gives other logarithms than
// glibc's. Needs glibc 2.36's powf on x86-64 (its FMA build), as own_powf
// does; about a minute on 4 threads.
//   build-proofs/proofs/pow_cells [threads] > core/math/pow_cells.inc     (git diff then shows no change)
// Prints its progress on stderr. Build: the CMake target pow_cells
// (configure with -DZELTA_PROOFS=ON).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/math/maths.h"

using namespace zelta;
using namespace zelta::zmath::detail;

namespace {

constexpr uint32_t kSplit = 0x3f330000u;  // log.h's kLogSplit

uint32_t firstOf(uint32_t cell) { return kSplit + (cell << 19); }
uint32_t lastOf(uint32_t cell) { return kSplit + ((cell + 1) << 19) - 1; }

// 64 bits of log2 are enough here to round it to the nearest double.
double log2cOf(double inverse) { return static_cast<double>(-log2l(static_cast<long double>(inverse))); }

// powLog2 with a cell of one's own.
double logWith(double z, double inverse, double log2c) {
  const double r = zmath::fma(z, inverse, -1.0);
  const double r2 = r * r;
  const double high = zmath::fma(kP5, r, kP4);
  const double middle = zmath::fma(kP3, r, kP2);
  const double r4 = r2 * r2;
  double q = zmath::fma(kP1, r, log2c);
  q = zmath::fma(middle, r2, q);
  return zmath::fma(high, r4, q);
}

// powf's float for a given logarithm L.
uint32_t powerWith(float y, double l) {
  return bitsOf(static_cast<float>(exp2KernelFused(static_cast<double>(y) * l)));
}

// glibc's L(x) pinned to the doubles with bits in [low, high].
struct Pinned {
  double z;
  uint64_t low, high;
};

Pinned pin(uint32_t xbits, uint64_t seed) {
  const float x = floatOf(xbits);
  const uint64_t middle = bitsOf(static_cast<double>(log2l(static_cast<long double>(x))));
  uint64_t low = middle - (1u << 24), high = middle + (1u << 24);
  uint64_t s = seed;
  for (long trial = 0; trial < 20000000 && low < high; ++trial) {
    s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
    const float y = 20.0f + 1000.0f * static_cast<float>((s * 2685821657736338717ull) >> 40) / 16777216.0f;
    const uint32_t want = bitsOf(::powf(x, y));
    const uint32_t below = powerWith(y, doubleOf(low)), above = powerWith(y, doubleOf(high));
    if (below == above) {
      if (below != want) {
        std::fprintf(stderr, "powf(%a, %a) = %a: no L near log2 x gives it\n", x, y, ::powf(x, y));
        std::exit(1);
      }
      continue;
    }
    // The result rises with L (positive floats: so do their bits).
    uint64_t l = low, h = high;
    while (l < h) {
      const uint64_t m = l + (h - l) / 2;
      if (powerWith(y, doubleOf(m)) >= want) h = m;
      else l = m + 1;
    }
    const uint64_t from = l;
    l = low, h = high;
    while (l < h) {
      const uint64_t m = l + (h - l + 1) / 2;
      if (powerWith(y, doubleOf(m)) <= want) l = m;
      else h = m - 1;
    }
    if (from > l) {
      std::fprintf(stderr, "powf(%a, %a): no L left\n", x, y);
      std::exit(1);
    }
    low = from, high = l;
  }
  return {static_cast<double>(floatOf(xbits - (((xbits - kSplit) & 0xff800000u)))), low, high};
}

// How far, in ulps, the worst L(x) lies outside its pinned doubles.
uint64_t miss(const std::vector<Pinned>& pins, double inverse, uint64_t enough) {
  const double log2c = log2cOf(inverse);
  uint64_t worst = 0;
  for (const Pinned& p : pins) {
    const uint64_t l = bitsOf(logWith(p.z, inverse, log2c));
    const uint64_t off = l < p.low ? p.low - l : l > p.high ? l - p.high : 0;
    worst = std::max(worst, off);
    if (worst > enough) break;
  }
  return worst;
}

double cellAboveOne(int threads) {
  constexpr uint32_t kCell = 10;
  constexpr int kArguments = 96;
  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const uint32_t first = firstOf(kCell), last = lastOf(kCell);

  std::vector<Pinned> pins(kArguments);
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i; (i = next++) < kArguments;) {
        const uint32_t x = first + static_cast<uint32_t>(static_cast<uint64_t>(last - first) * (2 * i + 1) / (2 * kArguments));
        pins[i] = pin(x, 0x9e3779b97f4a7c15ull * (i + 1));
      }
    });
  for (std::thread& t : pool) t.join();
  pool.clear();
  int exact = 0;
  for (const Pinned& p : pins) exact += p.low == p.high;
  std::fprintf(stderr, "cell 10: glibc's L at %d x, %d of them to one double (%.1f s)\n", kArguments, exact,
               seconds());

  const double low = 1.0 / static_cast<double>(floatOf(last)), high = 1.0 / static_cast<double>(floatOf(first));
  constexpr int kSteps = 1 << 24;
  std::atomic<int> from{kSteps + 1}, to{-1};
  next = 0;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int k; (k = next++) <= kSteps;)
        if (miss(pins, low + (high - low) * k / kSteps, 4) <= 4) {
          for (int f = from; k < f && !from.compare_exchange_weak(f, k);) {}
          for (int e = to; k > e && !to.compare_exchange_weak(e, k);) {}
        }
    });
  for (std::thread& t : pool) t.join();
  pool.clear();
  if (to < 0) {
    std::fprintf(stderr, "cell 10: no 1/c comes within 4 ulps of every L\n");
    std::exit(1);
  }
  const uint64_t begin = bitsOf(low + (high - low) * (from - 1) / kSteps);
  const uint64_t end = bitsOf(low + (high - low) * (to + 1) / kSteps);
  std::fprintf(stderr, "cell 10: steps %d to %d of %d come within 4 ulps; %llu doubles to try (%.1f s)\n",
               from.load(), to.load(), kSteps, static_cast<unsigned long long>(end - begin + 1), seconds());

  std::vector<uint64_t> survivors;
  std::mutex survivorsLock;
  std::atomic<uint64_t> block{begin};
  constexpr uint64_t kBlock = 1 << 16;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (uint64_t b0; (b0 = block.fetch_add(kBlock)) <= end;)
        for (uint64_t b = b0; b < b0 + kBlock && b <= end; ++b)
          if (miss(pins, doubleOf(b), 0) == 0) {
            std::lock_guard<std::mutex> hold(survivorsLock);
            survivors.push_back(b);
          }
    });
  for (std::thread& t : pool) t.join();
  std::sort(survivors.begin(), survivors.end());
  std::fprintf(stderr, "cell 10: %zu 1/c give every L (%.1f s)\n", survivors.size(), seconds());
  for (size_t i = 0; i < survivors.size() && i < 10; ++i) std::fprintf(stderr, "  %a\n", doubleOf(survivors[i]));
  if (survivors.size() != 1) std::exit(1);
  return doubleOf(survivors[0]);
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const double aboveOne = cellAboveOne(threads);
  std::printf("// 1/c and log2 c of the 16 subintervals of powf's logarithm (core/math/pow.h).\n"
              "// Written by proofs/pow_cells: build-proofs/proofs/pow_cells > core/math/pow_cells.inc\n");
  for (uint32_t cell = 0; cell < 16; ++cell) {
    if (cell == 9) {  // holds 1
      std::printf("    {0x1.0000000000000p+0, 0x0.0p+0},\n");
      continue;
    }
    const double first = floatOf(firstOf(cell));
    const double last = floatOf(lastOf(cell));
    const double inverse = cell == 10 ? aboveOne : 1.0 / ((first + last) / 2);  // the midpoint is exact
    std::printf("    {%.13a, %.13a},\n", inverse, log2cOf(inverse));
  }
  return 0;
}
