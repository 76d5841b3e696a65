// zmath::powf (core/math/pow.h) against the C library's powf: the bits of
// both for
//   - every pair of special values (±0, ±1, ±inf, NaN, subnormals, the
//     extremes, negative bases with odd, even and non-integer exponents);
//   - every float x > 0 (2^31 of them) for each of a set of exponents:
//     ±0, ±inf, NaN, a spread over 0.1..20 (the compander's exponents) and
//     larger, and their negatives;
//   - every float y for a few bases (the compander's clamp 1e-7, 0.5, 0.9,
//     3, 1e-30);
//   - random pairs, x uniform in bits over (0, 1] (the compander's bases
//     clamp at 1e-7) and over all positive floats, y uniform over
//     ±[0.01, 100];
// in the default mode and with flush-to-zero and denormals-are-zero. Prints
// the number of differing results of each (and the first few), writes every
// differing pair, one line each, to the file ZELTA_DIFFERENCES names
// (own_powf-differences.txt in the current folder by default; empty when
// none differ), and exits with 1 when any differ.
// Run by hand (CPU hours for all exponents):
//   own_powf [threads [random pairs, millions [every how many exponents]]]
// Build: the CMake target own_powf (configure with -DZELTA_PROOFS=ON).

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "proofs/float_mode.h"
#include "core/math/maths.h"

using namespace zelta;

namespace {

struct Count {
  std::atomic<uint64_t> differ{0};
  std::atomic<uint32_t> shown{0};
};

// Every differing pair, whichever thread finds it.
std::FILE* differences = nullptr;
std::mutex differencesLock;

bool same(float x, float y, Count& c) {
  const float want = ::powf(x, y), got = zmath::powf(x, y);
  if (bitsOf(want) == bitsOf(got)) return true;
  {
    std::lock_guard<std::mutex> hold(differencesLock);
    std::fprintf(differences, "x=0x%08x y=0x%08x library 0x%08x own 0x%08x\n", bitsOf(x), bitsOf(y),
                 bitsOf(want), bitsOf(got));
  }
  if (c.shown++ < 4)
    std::printf("    powf(%a, %a): library %a (0x%08x), own %a (0x%08x)\n", x, y, want,
                bitsOf(want), got, bitsOf(got));
  return false;
}

// Runs body(thread, count) on the threads with the SSE mode set.
template <typename Body>
uint64_t onThreads(int threads, bool flush, Body body) {
  Count count;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      const proofs::FlushToZero mode(flush);
      body(t, count);
    });
  for (std::thread& thread : pool) thread.join();
  return count.differ.load();
}

// A small generator per thread (xorshift64*).
struct Random {
  uint64_t s;
  uint64_t next() {
    s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
    return s * 2685821657736338717ull;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  if (threads < 1) threads = 1;
  if (threads > 16) threads = 16;
  const uint64_t millions = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000;
  const size_t stride = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const char* path = std::getenv("ZELTA_DIFFERENCES");
  if (!path) path = "own_powf-differences.txt";
  differences = std::fopen(path, "w");
  if (!differences) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 2;
  }
  bool failed = false;
  auto report = [&](const char* what, bool flush, uint64_t differ, uint64_t total,
                    std::chrono::steady_clock::time_point start) {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %-13s %12llu of %llu differ  (%.1f s)\n", what,
                flush ? "flush-to-zero" : "default mode", static_cast<unsigned long long>(differ),
                static_cast<unsigned long long>(total), s);
    std::fflush(stdout);
    if (differ) failed = true;
  };

  // Special values, both signs.
  std::vector<float> specials;
  for (uint32_t b : {0x00000000u, 0x00000001u, 0x00400000u, 0x007fffffu, 0x00800000u, 0x33d6bf95u,
                     0x3f000000u, 0x3f7fffffu, 0x3f800000u, 0x3f800001u, 0x3fc00000u, 0x40000000u,
                     0x40400000u, 0x4b000000u, 0x4b000001u, 0x4b800000u, 0x4f000000u, 0x7f7fffffu,
                     0x7f800000u, 0x7fc00000u, 0x7f800001u, 0x42fe0000u, 0x43000000u, 0x43160000u,
                     0x3e800000u, 0x3dcccccdu, 0x41a00000u, 0x3f000001u})
    for (uint32_t sign : {0u, 0x80000000u}) specials.push_back(floatOf(b | sign));
  for (bool flush : {false, true}) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t d = onThreads(1, flush, [&](int, Count& c) {
      for (float x : specials)
        for (float y : specials) c.differ += !same(x, y, c);
    });
    report("special values, every pair", flush, d, specials.size() * specials.size(), start);
  }

  // Every x > 0 for a set of exponents.
  std::vector<float> ys = {0.0f, -0.0f, __builtin_inff(), -__builtin_inff(), __builtin_nanf(""),
                           1.0f, 2.0f, 0.5f, 3.0f, 1e-3f, 1e-6f, 150.0f, 1e4f, 1e10f};
  for (int i = 0; i < 200; ++i) ys.push_back(0.1f + 19.9f * static_cast<float>(i) / 199.0f);
  for (int i = 0; i < 40; ++i) ys.push_back(std::ldexp(1.37f + 0.011f * i, i - 20));
  const size_t base = ys.size();
  for (size_t i = 5; i < base; ++i) ys.push_back(-ys[i]);
  if (stride > 1) {
    std::vector<float> kept;
    for (size_t i = 0; i < ys.size(); i += stride) kept.push_back(ys[i]);
    ys = kept;
  }
  for (bool flush : {false, true}) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<uint64_t> next{0};
    const uint64_t slices = ys.size() * 64;
    const uint64_t d = onThreads(threads, flush, [&](int, Count& c) {
      for (uint64_t s; (s = next++) < slices;) {
        const float y = ys[s / 64];
        const uint32_t begin = static_cast<uint32_t>((s % 64) << 25), end = begin + (1u << 25);
        uint64_t differ = 0;
        for (uint32_t b = begin; b != end; ++b) differ += !same(floatOf(b), y, c);
        c.differ += differ;
      }
    });
    report("every x > 0, each of the exponents", flush, d, static_cast<uint64_t>(ys.size()) << 31,
           start);
    std::printf("    (%zu exponents)\n", ys.size());
  }

  // Every y for a few bases.
  for (bool flush : {false, true}) {
    const auto start = std::chrono::steady_clock::now();
    const float xs[] = {1e-7f, 0.5f, 0.9f, 3.0f, 1e-30f};
    std::atomic<uint64_t> next{0};
    const uint64_t slices = 5 * 128;
    const uint64_t d = onThreads(threads, flush, [&](int, Count& c) {
      for (uint64_t s; (s = next++) < slices;) {
        const float x = xs[s / 128];
        const uint64_t begin = (s % 128) << 25, end = begin + (1ull << 25);
        uint64_t differ = 0;
        for (uint64_t b = begin; b != end; ++b) differ += !same(x, floatOf(static_cast<uint32_t>(b)), c);
        c.differ += differ;
      }
    });
    report("every y, bases 1e-7 0.5 0.9 3 1e-30", flush, d, 5ull << 32, start);
  }

  // Random pairs.
  for (int domain = 0; domain < 2; ++domain) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t total = millions * 1000000;
    const uint64_t d = onThreads(threads, false, [&](int t, Count& c) {
      Random r{0x9e3779b97f4a7c15ull * (t + 1) + static_cast<uint64_t>(domain)};
      uint64_t differ = 0;
      for (uint64_t i = t; i < total; i += threads) {
        const uint64_t v = r.next();
        const uint32_t xb = domain == 0 ? 1 + static_cast<uint32_t>(v % 0x3f800000u)
                                        : 1 + static_cast<uint32_t>(v % 0x7f7fffffu);
        const float y = std::exp(std::log(0.01f) + 9.21034f * static_cast<float>((v >> 32) & 0xffffff) /
                                                      16777216.0f);
        differ += !same(floatOf(xb), (v >> 60) & 1 ? -y : y, c);
      }
      c.differ += differ;
    });
    report(domain == 0 ? "random pairs, x in (0, 1], |y| in [0.01, 100]"
                       : "random pairs, x > 0, |y| in [0.01, 100]",
           false, d, total, start);
  }
  std::fclose(differences);
  std::printf("every differing pair: %s\n", path);
  return failed ? 1 : 0;
}
