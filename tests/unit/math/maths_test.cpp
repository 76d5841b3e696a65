// zelta's own maths (core/math/) against the bits committed in
// expected_bits.inc: glibc 2.36's results on x86-64, in the default mode and
// with flush-to-zero and denormals-are-zero, for a sample of arguments that
// touches every binade of both signs, the edges of every branch, the ranges
// the processors use, and arguments where glibc's float is not the one
// nearest the true value (there a wrong coefficient or a differently ordered
// sum shows at once). The table travels with the test, so it checks the same
// bits under an emulator or on another C library; the proof over all 2^32
// floats is proofs/own_maths. Where glibc 2.36 on x86-64 is the host library
// the test also compares with it directly on a denser sample.
//
// The table is glibc's, so it is written only on such a host:
//   ZELTA_MATHS_WRITE=$PWD/tests/unit/math/expected_bits.inc build/tests/unit_math
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#define ZELTA_HAS_FLUSH_TO_ZERO 1
#endif

#if defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36 && defined(__x86_64__)
#define ZELTA_HOST_IS_REFERENCE 1
#endif

#include "core/math/maths.h"
#include "tests/unit/support/flush_to_zero.h"

using namespace zelta;

namespace {

// One function of one float: zelta's, the C library's it stands for, a
// more precise value to find the arguments where that one is not correctly
// rounded, and the range the processors give it.
struct Function {
  const char* name;
  float (*own)(float);
  float (*library)(float);
  double (*precise)(double);
  float low, high;
  // zelta's value before its one rounding to float, valid for magnitudes
  // below `wideBelow`: where it lies closest to a rounding midpoint, the
  // smallest change of a coefficient shows.
  double (*wide)(float);
  float wideBelow;
};

const Function kFunctions[] = {
    {"expf", zmath::expf, ::expf, [](double x) { return std::exp(x); }, -20.0f, 0.0f,
     zmath::detail::expWide, 87.0f},
    {"exp2f", zmath::exp2f, ::exp2f, [](double x) { return std::exp2(x); }, -4.0f, 5.0f,
     zmath::detail::exp2Wide, 126.0f},
    {"powf(10, x)", zmath::pow10f, [](float x) { return ::powf(10.0f, x); },
     [](double x) { return std::pow(10.0, x); }, -6.0f, 2.0f, zmath::detail::pow10Wide, 37.0f},
    {"sinf", zmath::sinf, ::sinf, [](double x) { return std::sin(x); }, 0.0f, 1.5708f,
     zmath::detail::sinWide, 119.0f},
    {"cosf", zmath::cosf, ::cosf, [](double x) { return std::cos(x); }, 0.0f, 3.2f,
     zmath::detail::cosWide, 119.0f},
    {"sincosf, sine",
     [](float x) {
       float s, c;
       zmath::sincosf(x, &s, &c);
       return s;
     },
     [](float x) {
       float s, c;
       ::sincosf(x, &s, &c);
       return s;
     },
     [](double x) { return std::sin(x); }, 0.0f, 3.2f, zmath::detail::sinWide, 119.0f},
    {"sincosf, cosine",
     [](float x) {
       float s, c;
       zmath::sincosf(x, &s, &c);
       return c;
     },
     [](float x) {
       float s, c;
       ::sincosf(x, &s, &c);
       return c;
     },
     [](double x) { return std::cos(x); }, 0.0f, 3.2f, zmath::detail::cosWide, 119.0f},
    {"log2f", zmath::log2f, ::log2f, [](double x) { return std::log2(x); }, 0.005f, 2.0f,
     [](float x) {
       return x >= 0x1p-126f ? zmath::detail::log2Wide(bitsOf(x)) : std::nan("");
     },
     3e38f},
    {"logf", zmath::logf, ::logf, [](double x) { return std::log(x); }, 1e-7f, 1.0f,
     [](float x) { return x >= 0x1p-126f ? zmath::detail::logWide(bitsOf(x)) : std::nan(""); },
     3e38f},
};

struct Expected {
  const char* function;
  uint32_t x, y, yFlushed;  // argument, result, result with FTZ and DAZ
};

const Expected kExpected[] = {
#include "tests/unit/math/expected_bits.inc"
};

using zeltatest::FlushToZero;  // as Pd runs the objects

// The sampled arguments of one function.
std::vector<uint32_t> sampleOf(const Function& f) {
  std::set<uint32_t> bits;
  // Every binade of both signs, at its ends and at a few mantissas between.
  for (uint32_t sign : {0u, 0x80000000u})
    for (uint32_t exponent = 0; exponent < 256; ++exponent)
      for (uint32_t mantissa : {0u, 1u, 0x2aaaabu, 0x400000u, 0x5b6db7u, 0x7fffffu})
        bits.insert(sign | exponent << 23 | mantissa);
  // The edges of the branches: the overflow and underflow thresholds and
  // their neighbours, zeros, infinities and NaNs.
  for (float edge : {0.0f, 1.0f, 2.0f, 10.0f, 0.5f, 0x1p-12f, 0x1p-25f, 0x1p-126f, 0x1p-149f,
                     38.2f, 38.5f, -44.85f, -45.0f, -45.2f, 88.0f, 88.72283f, 88.72284f,
                     -87.33654f, -103.27893f, -103.97208f, -104.0f, 127.99999f, 128.0f,
                     -126.0f, -149.0f, -150.0f, -150.00002f, 0.7853982f, 3.1415927f,
                     0.75f, 120.0f, 0.69921875f, 0x1.f626dep-1f, 0x1.46ccbap-78f, 0x1.fa7026p-1f, 0x1.cab0dep+35f, 1.3984375f, 0x1p-140f, 0x1.d1ae08p+7f, 0x1.8373b2p+89f, 1e10f, 3e38f, 6.2831855f,
                     std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    for (float sign : {1.0f, -1.0f})
      for (int step = -2; step <= 2; ++step) bits.insert(bitsOf(sign * edge) + step);
  bits.insert(0x7fc00001u);
  bits.insert(0xffa00000u);
  // The processors' range, densely.
  for (int i = 0; i <= 512; ++i) bits.insert(bitsOf(f.low + (f.high - f.low) * i / 512.0f));
  return {bits.begin(), bits.end()};
}

// Arguments where the library's float is not the nearest to the true value:
// found by a sweep over the float line, kept to a few hundred.
std::vector<uint32_t> hardCasesOf(const Function& f) {
  std::vector<uint32_t> hard;
  for (uint64_t b = 0; b <= 0xffffffffull && hard.size() < 400; b += 1021) {
    const float x = floatOf(static_cast<uint32_t>(b));
    const float want = f.library(x);
    const float nearest = static_cast<float>(f.precise(x));
    if (bitsOf(want) != bitsOf(nearest) && want == want) hard.push_back(static_cast<uint32_t>(b));
  }
  // And near the processors' range, where most of the calls go.
  const uint32_t from = bitsOf(f.low < 0.0f && f.high > 0.0f ? 0.0f : f.low);
  for (uint32_t b = from, found = 0; found < 200 && b < from + (1u << 26); b += 7) {
    const float x = floatOf(b);
    if (bitsOf(f.library(x)) != bitsOf(static_cast<float>(f.precise(x)))) {
      hard.push_back(b);
      ++found;
    }
  }
  return hard;
}

// Arguments whose value before rounding lies within 2^-22 of the float
// rounding step of a midpoint: about a thousand over the float line.
std::vector<uint32_t> closeCallsOf(const Function& f) {
  std::vector<uint32_t> close;
  const uint32_t below = bitsOf(f.wideBelow);
  for (uint32_t sign : {0u, 0x80000000u})
    for (uint32_t b = 0; b < below; ++b) {
      const double y = f.wide(floatOf(b | sign));
      const float nearest = static_cast<float>(y);
      const double step = std::nextafter(nearest, std::numeric_limits<float>::infinity()) - nearest;
      const double fraction = std::fabs(y - nearest) / step;
      if (std::fabs(fraction - 0.5) < 0x1p-22 && close.size() < 3000) close.push_back(b | sign);
    }
  return close;
}

const char* nameOf(uint32_t bits) {
  static char text[64];
  std::snprintf(text, sizeof text, "%a (bits 0x%08x)", floatOf(bits), bits);
  return text;
}

}  // namespace

TEST(Maths, GiveTheCommittedBits) {
  ASSERT_GT(sizeof kExpected / sizeof kExpected[0], 1000u);
  for (const Function& f : kFunctions) {
    int checked = 0;
    for (const Expected& e : kExpected) {
      if (std::strcmp(e.function, f.name) != 0) continue;
      ++checked;
      {
        FlushToZero mode(false);
        EXPECT_EQ(bitsOf(f.own(floatOf(e.x))), e.y) << f.name << " of " << nameOf(e.x);
      }
#if ZELTA_HAS_FLUSH_TO_ZERO
      {
        FlushToZero mode(true);
        EXPECT_EQ(bitsOf(f.own(floatOf(e.x))), e.yFlushed)
            << f.name << " of " << nameOf(e.x) << " with flush-to-zero";
      }
#endif
    }
    EXPECT_GT(checked, 3000) << f.name << " has too few committed values";
  }
}

#if ZELTA_HOST_IS_REFERENCE
// On the reference library itself: a denser sweep of every float line.
TEST(Maths, GiveTheHostLibrarysBitsOnADenseSample) {
  for (const Function& f : kFunctions)
    for (bool flush : {false, true}) {
      FlushToZero mode(flush);
      for (uint64_t b = 0; b <= 0xffffffffull; b += 997) {
        const float x = floatOf(static_cast<uint32_t>(b));
        ASSERT_EQ(bitsOf(f.own(x)), bitsOf(f.library(x)))
            << f.name << " of " << nameOf(static_cast<uint32_t>(b)) << (flush ? " with" : " without")
            << " flush-to-zero";
      }
    }
}

TEST(Maths, WriteTheTableWhenAsked) {
  const char* path = std::getenv("ZELTA_MATHS_WRITE");
  if (!path) GTEST_SKIP() << "ZELTA_MATHS_WRITE not set";
  FILE* out = std::fopen(path, "w");
  ASSERT_NE(out, nullptr);
  std::fputs("// Generated by unit_math with ZELTA_MATHS_WRITE set, from glibc 2.36 on x86-64:\n"
             "// function, argument bits, result bits, result bits with flush-to-zero.\n", out);
  for (const Function& f : kFunctions) {
    std::vector<uint32_t> all = sampleOf(f);
    for (uint32_t b : hardCasesOf(f)) all.push_back(b);
    for (uint32_t b : closeCallsOf(f)) all.push_back(b);
    for (uint32_t b : all) {
      uint32_t y, yFlushed;
      {
        FlushToZero mode(false);
        y = bitsOf(f.library(floatOf(b)));
      }
      {
        FlushToZero mode(true);
        yFlushed = bitsOf(f.library(floatOf(b)));
      }
      std::fprintf(out, "{\"%s\", 0x%08x, 0x%08x, 0x%08x},\n", f.name, b, y, yFlushed);
    }
  }
  std::fclose(out);
}
#endif
