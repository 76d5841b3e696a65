// Exhaustive checks, over every float argument, of faster calls that stand
// in for a libm call bit for bit:
//   powf(2, x) == exp2f(x)        (the wah law's 2^(2.3 w) and 2^(2(w-1)-1))
//   powf(4, x) == exp2f(x + x)    (the wah gain 4^w; x + x is exact or inf)
//   exp2f(x) == exp2f4(x), cosf(x) == cosf4(x) in every lane
//                                 (the wah law, four positions at a time)
//   pitch::wrapIntoWindow(x, w) == pitch::wrapByRemainder(x, w) (fmodf alone), for a few windows w
//                                 (the pitch shifter's tap wrap, whose
//                                 shortcut skips fmodf for x in [0, 2 w))
// and one that does not hold, which is why the shelves and the compander
// keep powf:
//   powf(10, x) vs exp10f(x)
// Each identity is checked twice: in the default floating-point mode and
// with flush-to-zero and denormals-are-zero, as the Pd binding runs. Results
// must have the same bits; NaNs too (a NaN of other bits counts as a
// difference). Prints the number of arguments that differ and the first
// one, and writes every differing argument, one line each (check, mode,
// argument bits, both results' bits), to the file ZELTA_DIFFERENCES names
// (libm_identities-differences.txt in the current folder by default; the
// known difference fills it with its arguments); exits with 1 when an
// identity that should hold does not. One to
// five minutes per check and mode on one core, about half an hour in all on
// two threads:
//   libm_identities [threads [text]]   (default 2; only checks naming text)
// On x86-64, glibc picks FMA or SSE2 builds of powf and exp2f by the CPU;
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA makes it take the SSE2 ones, so that
//   GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA libm_identities 2 exp2f
// checks those too.
// Build: the CMake target libm_identities (configure with -DZELTA_PROOFS=ON),
// or g++ -O2 -std=c++17 -ffp-contract=off -pthread -I. proofs/libm_identities.cpp
#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/numeric.h"
#include "core/libm4.h"
#include "processors/pitch/WindowWrap.h"

using namespace zelta;

namespace {

// Every differing argument, whichever thread finds it.
std::FILE* differences = nullptr;
std::mutex differencesLock;

// The value of lane 0, or a NaN of odd bits (which counts as a difference)
// when the lanes of one argument disagree.
float sameInEveryLane(Float4 y) {
  const bool same = bitsOf(y[0]) == bitsOf(y[1]) && bitsOf(y[0]) == bitsOf(y[2]) &&
                    bitsOf(y[0]) == bitsOf(y[3]);
  return same ? y[0] : floatOf(0x7fc0dead);
}

// One check: a name, whether it must hold (false: a known difference,
// reported only) and the job that runs it in one mode.
struct Check {
  std::string name;
  bool mustHold;
  std::function<bool(bool)> run;  // true when no argument differs
};

// Compares reference and candidate over all 2^32 arguments, in the default
// mode or with flush-to-zero and denormals-are-zero.
template <class Reference, class Candidate>
bool compare(const std::string& name, bool mustHold, Reference reference, Candidate candidate,
             bool flushToZero) {
  const unsigned mode = _mm_getcsr();
  if (flushToZero) _mm_setcsr(mode | 0x8040u);  // FTZ (bit 15) and DAZ (bit 6)
  uint64_t differ = 0;
  uint32_t first = 0;
  const char* label = flushToZero ? "flush-to-zero" : "default mode";
  for (uint64_t bits = 0; bits <= 0xffffffffull; ++bits) {
    const float x = floatOf(static_cast<uint32_t>(bits));
    const float want = reference(x), got = candidate(x);
    if (bitsOf(want) == bitsOf(got)) continue;
    if (differ++ == 0) first = static_cast<uint32_t>(bits);
    std::lock_guard<std::mutex> hold(differencesLock);
    std::fprintf(differences, "%s | %s | x=0x%08x reference 0x%08x candidate 0x%08x\n", name.c_str(),
                 label, static_cast<uint32_t>(bits), bitsOf(want), bitsOf(got));
  }
  _mm_setcsr(mode);
  if (differ)
    std::printf("%-44s %-13s %llu arguments differ, first %a (bits 0x%08x)%s\n", name.c_str(),
                label, static_cast<unsigned long long>(differ), floatOf(first), first,
                mustHold ? "" : " (known)");
  else
    std::printf("%-44s %-13s identical for all 2^32 arguments\n", name.c_str(), label);
  std::fflush(stdout);
  return differ == 0;
}

template <class Reference, class Candidate>
Check check(const std::string& name, bool mustHold, Reference reference, Candidate candidate) {
  return {name, mustHold, [=](bool flushToZero) {
            return compare(name, mustHold, reference, candidate, flushToZero);
          }};
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
  const char* only = argc > 2 ? argv[2] : "";
  const char* path = std::getenv("ZELTA_DIFFERENCES");
  if (!path) path = "libm_identities-differences.txt";
  differences = std::fopen(path, "w");
  if (!differences) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 2;
  }
  std::vector<Check> all = {
      check("powf(2, x) vs exp2f(x)", true, [](float x) { return powf(2.0f, x); },
            [](float x) { return exp2f(x); }),
      check("powf(4, x) vs exp2f(x + x)", true, [](float x) { return powf(4.0f, x); },
            [](float x) { return exp2f(x + x); }),
      check("exp2f(x) vs exp2f4(x), every lane", true, [](float x) { return exp2f(x); },
            [](float x) { return sameInEveryLane(exp2f4(Float4{x, x, x, x})); }),
      check("cosf(x) vs cosf4(x), every lane", true, [](float x) { return cosf(x); },
            [](float x) { return sameInEveryLane(cosf4(Float4{x, x, x, x})); }),
      check("powf(10, x) vs exp10f(x)", false, [](float x) { return powf(10.0f, x); },
            [](float x) { return exp10f(x); }),
  };
  // In-range windows, the smallest that takes the shortcut, and one below it.
  for (float window : {50.0f, 1000.0f, 1023.5f, 10000.0f, pitch::kSmallestShortcutWindow,
                       0.5f * pitch::kSmallestShortcutWindow}) {
    char name[64];
    std::snprintf(name, sizeof name, "wrapIntoWindow(x, %g) vs fmodf", window);
    all.push_back(check(name, true, [window](float x) { return pitch::wrapByRemainder(x, window); },
                        [window](float x) { return pitch::wrapIntoWindow(x, window); }));
  }
  std::vector<Check> checks;
  for (const Check& c : all)
    if (c.name.find(only) != std::string::npos) checks.push_back(c);
  // Every check in both modes, shared out over the threads.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < (threads > 0 ? threads : 1); ++t)
    pool.emplace_back([&] {
      for (size_t job; (job = next++) < 2 * checks.size();) {
        const Check& c = checks[job / 2];
        if (!c.run(job % 2 == 1) && c.mustHold) failed = true;
      }
    });
  for (std::thread& thread : pool) thread.join();
  std::fclose(differences);
  std::printf("every differing argument: %s\n", path);
  return failed ? 1 : 0;
}
