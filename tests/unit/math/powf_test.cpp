// zmath::powf against the bits committed in powf_bits.inc: glibc 2.36's
// powf on x86-64, in the default mode and with flush-to-zero and
// denormals-are-zero, for pairs that touch every special value, every binade
// of the base at several exponents, the compander's range (bases from its
// clamp 1e-7 to 1, exponents 0.1 to 20) and pairs whose value lies so close
// to a rounding midpoint that the logarithm one double ulp off, or any
// coefficient or subinterval constant changed, gives another float. The
// table travels with the test (emulators, other C libraries); the proof over
// billions of pairs is proofs/own_powf. Where glibc 2.36 on x86-64 is the
// host library the test also compares with it on random pairs.
//
// The table is glibc's, so it is written only on such a host:
//   ZELTA_POWF_WRITE=$PWD/tests/unit/math/powf_bits.inc build/tests/unit_math
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#define ZELTA_POWF_HAS_FLUSH 1
#endif

#if defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36 && defined(__x86_64__)
#define ZELTA_POWF_HOST_IS_REFERENCE 1
#endif

#include "core/math/maths.h"
#include "tests/unit/support/flush_to_zero.h"

using namespace zelta;

namespace {

struct Row {
  uint32_t x, y, result, resultFlushed;
};

const Row kRows[] = {
#include "tests/unit/math/powf_bits.inc"
};

using zeltatest::FlushToZero;  // as Pd runs the objects

std::string pair(uint32_t x, uint32_t y) {
  char text[96];
  std::snprintf(text, sizeof text, "powf(%a, %a) (bits 0x%08x, 0x%08x)", floatOf(x), floatOf(y), x, y);
  return text;
}

#if ZELTA_POWF_HOST_IS_REFERENCE
// A small generator (xorshift64*), the same on every host.
struct Random {
  uint64_t s = 0x2545f4914f6cdd1dull;
  uint64_t next() {
    s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
    return s * 2685821657736338717ull;
  }
};

std::vector<uint32_t> specialValues() {
  std::vector<uint32_t> v;
  for (uint32_t b : {0x00000000u, 0x00000001u, 0x007fffffu, 0x00800000u, 0x33d6bf95u, 0x3f000000u,
                     0x3f7fffffu, 0x3f800000u, 0x3f800001u, 0x3fc00000u, 0x40000000u, 0x40400000u,
                     0x4b000001u, 0x4b800000u, 0x7f7fffffu, 0x7f800000u, 0x7fc00000u, 0x7f800001u,
                     0x43000000u, 0x43160000u, 0x3dcccccdu})
    for (uint32_t sign : {0u, 0x80000000u}) v.push_back(b | sign);
  return v;
}

// Pairs whose double, before its rounding to float, lies within 2^-25 of
// the float step of a rounding midpoint, from each subinterval of the
// logarithm and several binades of the base, most from the binade of 1,
// where every constant's last bit reaches the logarithm: there one ulp
// more or less in y·L moves the double by about 2^-24 of the step.
std::vector<Row> closeCalls() {
  std::vector<Row> close;
  Random random;
  const struct {
    int binade, count;
  } kBinades[] = {{0, 12}, {-1, 4}, {-3, 3}, {-10, 3}, {-23, 2}, {5, 2}};
  for (int cell = 0; cell < 16; ++cell)
    for (const auto& b : kBinades) {
      int found = 0;
      for (long trial = 0; trial < 400000000L && found < b.count; ++trial) {
        const uint64_t v = random.next();
        const uint32_t xb = (0x3f330000u + (static_cast<uint32_t>(cell) << 19) +
                             static_cast<uint32_t>(v & 0x7ffff)) + (static_cast<uint32_t>(b.binade) << 23);
        const double logx = zmath::detail::powLog2(xb);
        if (logx == 0.0) continue;
        // |y·L| between 32 and 125, either sign.
        const double t = (32.0 + 93.0 * static_cast<double>(v >> 40) / 16777216.0) *
                         ((v >> 39 & 1) ? -1.0 : 1.0);
        const float y = static_cast<float>(t / logx);
        const double wide = zmath::detail::exp2Kernel(static_cast<double>(y) * logx);
        const float nearest = static_cast<float>(wide);
        const double step =
            std::nextafter(nearest, std::numeric_limits<float>::infinity()) - static_cast<double>(nearest);
        if (std::fabs(std::fabs(wide - nearest) / step - 0.5) < 0x1p-25) {
          close.push_back({xb, bitsOf(y), 0, 0});
          ++found;
        }
      }
    }
  return close;
}

std::vector<Row> sample() {
  std::vector<Row> rows;
  const std::vector<uint32_t> specials = specialValues();
  for (uint32_t x : specials)
    for (uint32_t y : specials) rows.push_back({x, y, 0, 0});
  // Every binade of the base (subnormals too), both ends and a middle, at
  // exponents of both signs, small and large, integers and not, and a
  // negative base with odd, even and non-integer exponents.
  for (uint32_t e = 0; e < 255; ++e)
    for (uint32_t m : {1u, 0x3a5c3bu, 0x7fffffu})
      for (float y : {0.5f, 2.5f, -1.7f, 7.3f, 1e-3f}) rows.push_back({e << 23 | m, bitsOf(y), 0, 0});
  for (uint32_t e = 100; e < 160; e += 3)
    for (float y : {3.0f, 4.0f, 2.5f, -3.0f}) rows.push_back({0x80000000u | e << 23 | 0x1234u, bitsOf(y), 0, 0});
  // The compander's range.
  for (int i = 0; i <= 160; ++i) {
    const float x = std::exp(std::log(1e-7f) * static_cast<float>(i) / 160.0f);
    for (float y : {0.1f, 0.7f, 1.9f, 4.3f, 11.0f, 20.0f}) rows.push_back({bitsOf(x), bitsOf(y), 0, 0});
  }
  // Where the kernel's sums, unfused, would round the other way.
  rows.push_back({bitsOf(0x1.afe6eep+36f), bitsOf(-0x1.88f5c2p-5f), 0, 0});
  for (const Row& r : closeCalls()) rows.push_back(r);
  return rows;
}
#endif

}  // namespace

TEST(Powf, GivesTheCommittedBits) {
  ASSERT_GT(sizeof kRows / sizeof kRows[0], 3000u);
  for (const Row& r : kRows) {
    {
      FlushToZero mode(false);
      EXPECT_EQ(bitsOf(zmath::powf(floatOf(r.x), floatOf(r.y))), r.result) << pair(r.x, r.y);
    }
#if ZELTA_POWF_HAS_FLUSH
    {
      FlushToZero mode(true);
      EXPECT_EQ(bitsOf(zmath::powf(floatOf(r.x), floatOf(r.y))), r.resultFlushed)
          << pair(r.x, r.y) << " with flush-to-zero";
    }
#endif
  }
}

#if ZELTA_POWF_HOST_IS_REFERENCE
TEST(Powf, GivesTheHostLibrarysBitsOnRandomPairs) {
  Random random;
  for (bool flush : {false, true}) {
    FlushToZero mode(flush);
    for (int i = 0; i < 2000000; ++i) {
      const uint64_t v = random.next();
      const float x = floatOf(1 + static_cast<uint32_t>(v % 0x7f7fffffu));
      const float y = floatOf(static_cast<uint32_t>(v >> 32));
      ASSERT_EQ(bitsOf(zmath::powf(x, y)), bitsOf(::powf(x, y)))
          << pair(bitsOf(x), bitsOf(y)) << (flush ? " with" : " without") << " flush-to-zero";
    }
  }
}

TEST(Powf, WritesTheTableWhenAsked) {
  const char* path = std::getenv("ZELTA_POWF_WRITE");
  if (!path) GTEST_SKIP() << "ZELTA_POWF_WRITE not set";
  FILE* out = std::fopen(path, "w");
  ASSERT_NE(out, nullptr);
  std::fputs("// Generated by unit_math with ZELTA_POWF_WRITE set, from glibc 2.36 on x86-64:\n"
             "// base bits, exponent bits, result bits, result bits with flush-to-zero.\n", out);
  for (const Row& r : sample()) {
    uint32_t result, flushed;
    {
      FlushToZero mode(false);
      result = bitsOf(::powf(floatOf(r.x), floatOf(r.y)));
    }
    {
      FlushToZero mode(true);
      flushed = bitsOf(::powf(floatOf(r.x), floatOf(r.y)));
    }
    std::fprintf(out, "{0x%08x, 0x%08x, 0x%08x, 0x%08x},\n", r.x, r.y, result, flushed);
  }
  std::fclose(out);
}
#endif
