// The proof that zelta's own single-precision maths (core/math/) gives the
// bits of the C library's functions for every float argument: each function
// over all 2^32 floats, in the default floating-point mode and with
// flush-to-zero and denormals-are-zero (as the Pd binding runs), every
// lane of the four-lane forms too. Results must have the same bits; a NaN
// of other bits counts as a difference. Run by hand (CPU minutes), against
// glibc 2.36 on x86-64, whose results zelta's outputs are pinned to:
//   own_maths [threads [text]]   (default 8; only the checks naming text)
// Prints, per function and mode, the number of arguments that differ (with
// the first few) and the time taken, and writes every differing argument,
// one line each, to the file ZELTA_DIFFERENCES names (own_maths-differences.txt
// in the current folder by default; empty when none differ); exits with 1
// when any differs.
// Build: the CMake target own_maths (configure with -DZELTA_PROOFS=ON).
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/math/maths.h"

using namespace zelta;

namespace {

// A function of one float as the library computes it and as zelta's own
// maths does; several results of one argument are folded into one check by
// returning them one after another (`results` values per argument).
struct Check {
  const char* name;
  int results;
  void (*reference)(float x, float* out);
  void (*candidate)(float x, float* out);
};

const Check kChecks[] = {
    {"expf", 1, [](float x, float* o) { o[0] = ::expf(x); },
     [](float x, float* o) { o[0] = zmath::expf(x); }},
    {"exp2f", 1, [](float x, float* o) { o[0] = ::exp2f(x); },
     [](float x, float* o) { o[0] = zmath::exp2f(x); }},
    {"powf(2, x) as exp2f", 1, [](float x, float* o) { o[0] = ::powf(2.0f, x); },
     [](float x, float* o) { o[0] = zmath::exp2f(x); }},
    {"powf(10, x) as pow10f", 1, [](float x, float* o) { o[0] = ::powf(10.0f, x); },
     [](float x, float* o) { o[0] = zmath::pow10f(x); }},
    {"sinf", 1, [](float x, float* o) { o[0] = ::sinf(x); },
     [](float x, float* o) { o[0] = zmath::sinf(x); }},
    {"cosf", 1, [](float x, float* o) { o[0] = ::cosf(x); },
     [](float x, float* o) { o[0] = zmath::cosf(x); }},
    {"sincosf", 2, [](float x, float* o) { ::sincosf(x, o, o + 1); },
     [](float x, float* o) { zmath::sincosf(x, o, o + 1); }},
    {"log2f", 1, [](float x, float* o) { o[0] = ::log2f(x); },
     [](float x, float* o) { o[0] = zmath::log2f(x); }},
    {"logf", 1, [](float x, float* o) { o[0] = ::logf(x); },
     [](float x, float* o) { o[0] = zmath::logf(x); }},
};

struct Tally {
  std::atomic<uint64_t> differ{0};
  std::atomic<uint32_t> shown{0};
};

// Every differing argument, whichever thread finds it.
std::FILE* differences = nullptr;
std::mutex differencesLock;

// One slice of the arguments of one check in one mode.
void runSlice(const Check& c, bool flush, uint64_t begin, uint64_t end, Tally& tally) {
  const unsigned mode = _mm_getcsr();
  if (flush) _mm_setcsr(mode | 0x8040u);  // FTZ (bit 15) and DAZ (bit 6)
  uint64_t differ = 0;
  for (uint64_t b = begin; b < end; ++b) {
    const float x = floatOf(static_cast<uint32_t>(b));
    float want[4], got[4];
    c.reference(x, want);
    c.candidate(x, got);
    bool same = true;
    for (int i = 0; i < c.results; ++i) same = same && bitsOf(want[i]) == bitsOf(got[i]);
    if (!same) {
      ++differ;
      {
        std::lock_guard<std::mutex> hold(differencesLock);
        std::fprintf(differences, "%s %s x=0x%08x library", c.name, flush ? "flush-to-zero" : "default",
                     static_cast<uint32_t>(b));
        for (int i = 0; i < c.results; ++i) std::fprintf(differences, " 0x%08x", bitsOf(want[i]));
        std::fprintf(differences, " own");
        for (int i = 0; i < c.results; ++i) std::fprintf(differences, " 0x%08x", bitsOf(got[i]));
        std::fprintf(differences, "\n");
      }
      if (tally.shown++ < 5)
        std::printf("  %s %s: x = %a (0x%08x): library %a, own %a\n", c.name,
                    flush ? "flush-to-zero" : "default", x, static_cast<uint32_t>(b),
                    want[0], got[0]);
    }
  }
  _mm_setcsr(mode);
  tally.differ += differ;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = argc > 1 ? std::atoi(argv[1]) : 8;
  if (threads < 1) threads = 1;
  if (threads > 8) threads = 8;
  const std::string only = argc > 2 ? argv[2] : "";
  const char* path = std::getenv("ZELTA_DIFFERENCES");
  if (!path) path = "own_maths-differences.txt";
  differences = std::fopen(path, "w");
  if (!differences) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 2;
  }
  bool failed = false;
  for (const Check& c : kChecks) {
    if (std::string(c.name).find(only) == std::string::npos) continue;
    for (bool flush : {false, true}) {
      const auto start = std::chrono::steady_clock::now();
      Tally tally;
      // Many small slices handed out in turn keep every thread busy.
      constexpr uint64_t kSlices = 4096;
      std::atomic<uint64_t> next{0};
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
          for (uint64_t s; (s = next++) < kSlices;)
            runSlice(c, flush, (s << 32) / kSlices, ((s + 1) << 32) / kSlices, tally);
        });
      for (std::thread& thread : pool) thread.join();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%-28s %-13s %12llu of 2^32 arguments differ  (%.1f s on %d threads)\n",
                  c.name, flush ? "flush-to-zero" : "default mode",
                  static_cast<unsigned long long>(tally.differ.load()), seconds, threads);
      std::fflush(stdout);
      if (tally.differ) failed = true;
    }
  }
  std::fclose(differences);
  std::printf("every differing argument: %s\n", path);
  return failed ? 1 : 0;
}
