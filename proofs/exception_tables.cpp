// Writes the exception tables of zelta's own maths from the C library they
// follow: the arguments at which the plain evaluation (reduction, cells and
// polynomials of core/math/) rounds to another float than the library, by a
// sweep over every float concerned, with the library's results.
//
//   exception_tables far [threads]   sinf/cosf from 120 up: trig.h's kFarCases
//   exception_tables log [threads]   logf: log.h's kLogCases
//   exception_tables log2 [threads]  log2f: log.h's kLog2TieArgument and
//                                    kLog2TieResult (one argument; more would
//                                    need a table there like logf's)
//
// Prints the table's rows as the header holds them, so that
//   diff <(exception_tables far) <(sed -n '/kFarCases\[\] = {/,/^};/p' core/math/trig.h | sed '1d;$d')
//   diff <(exception_tables log) <(sed -n '/kLogCases\[\] = {/,/^};/p' core/math/log.h | sed '1d;$d')
//   diff <(exception_tables log2) <(grep 'kLog2Tie[A-Za-z]* = ' core/math/log.h)
// show nothing when the committed table is what this machine's library
// gives (glibc 2.36 on x86-64 with its FMA builds, for zelta's tables). The
// sweep runs in the default floating-point mode; own_maths then checks
// every float in both modes. Build: the CMake target exception_tables
// (configure with -DZELTA_PROOFS=ON).
#include <algorithm>
#include <cstdarg>
#include <atomic>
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
using namespace zelta::zmath::detail;

namespace {

// sinf and cosf of a magnitude of 120 or more as trig.h computes them
// before it looks the magnitude up in kFarCases.
void plainFar(uint32_t magnitude, float& sine, float& cosine) {
  int32_t n;
  const double r = reduceFar(magnitude, n);
  double s = sinPolynomial(r, r * r);
  double c = cosPolynomial(r * r);
  turnByQuadrants(n, s, c);
  sine = static_cast<float>(s);
  cosine = static_cast<float>(c);
}

// The bits logf and log2f look up, for a positive finite nonzero float:
// a subnormal's scaled as log.h scales them.
uint32_t logBits(float x) {
  const uint32_t bits = bitsOf(x);
  return bits < 0x00800000u ? bitsOf(x * 0x1p23f) - (23u << 23) : bits;
}

struct Row {
  uint32_t key;
  std::string text;
};

// Runs row(bits, out) over [begin, end) on the threads; returns the rows,
// sorted by key.
template <typename Body>
std::vector<Row> sweep(uint32_t begin, uint32_t end, int threads, Body body) {
  std::vector<Row> rows;
  std::mutex lock;
  constexpr uint64_t kSlices = 4096;
  std::atomic<uint64_t> next{0};
  std::vector<std::thread> pool;
  const uint64_t span = static_cast<uint64_t>(end) - begin;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      std::vector<Row> found;
      for (uint64_t s; (s = next++) < kSlices;) {
        const uint64_t from = begin + span * s / kSlices, to = begin + span * (s + 1) / kSlices;
        for (uint64_t b = from; b < to; ++b) body(static_cast<uint32_t>(b), found);
      }
      std::lock_guard<std::mutex> hold(lock);
      rows.insert(rows.end(), found.begin(), found.end());
    });
  for (std::thread& thread : pool) thread.join();
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
  return rows;
}

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
  char text[200];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table = argc > 1 ? argv[1] : "";
  int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  threads = std::max(1, std::min(threads, 16));
  std::vector<Row> rows;
  if (table == "far") {
    // Every finite magnitude from 120 up; one row serves both signs.
    rows = sweep(bitsOf(120.0f), 0x7f800000u, threads, [](uint32_t b, std::vector<Row>& out) {
      const float x = floatOf(b);
      float sine, cosine;
      plainFar(b, sine, cosine);
      const float librarySine = ::sinf(x), libraryCosine = ::cosf(x);
      if (bitsOf(sine) != bitsOf(librarySine) || bitsOf(cosine) != bitsOf(libraryCosine))
        out.push_back({b, printed("    {0x%08x, 0x%08x, 0x%08x},  // %a", b, bitsOf(librarySine),
                                  bitsOf(libraryCosine), static_cast<double>(x))});
    });
  } else if (table == "log" || table == "log2") {
    const bool natural = table == "log";
    // Every positive finite float but 1, whose result is exact.
    rows = sweep(1u, 0x7f800000u, threads, [natural](uint32_t b, std::vector<Row>& out) {
      if (b == 0x3f800000u) return;
      const float x = floatOf(b);
      const uint32_t bits = logBits(x);
      const float own = static_cast<float>(natural ? logWide(bits) : log2Wide(bits));
      const float library = natural ? ::logf(x) : ::log2f(x);
      if (bitsOf(own) != bitsOf(library))
        out.push_back({bits, natural ? printed("    {0x%08x, 0x%08x},  // %a", bits,
                                               bitsOf(library), static_cast<double>(x))
                                     : printed("constexpr uint32_t kLog2TieArgument = 0x%08xu;\n"
                                               "constexpr uint32_t kLog2TieResult = 0x%08xu;  // %a",
                                               bits, bitsOf(library), static_cast<double>(library))});
    });
  } else {
    std::fprintf(stderr, "usage: %s far|log|log2 [threads]\n", argv[0]);
    return 2;
  }
  for (const Row& row : rows) std::printf("%s\n", row.text.c_str());
  std::fprintf(stderr, "%zu rows\n", rows.size());
  return 0;
}
