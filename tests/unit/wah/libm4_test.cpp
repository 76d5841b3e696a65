// exp2f4 and cosf4, the four-lane calls of the wah law, against zelta's own
// exp2f and cosf (core/math/, glibc 2.36's bits for every float, which
// tests/unit/math checks on every build). The proof over all 2^32 floats is
// proofs/libm_identities; this samples the whole float line on every build.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/unit/support/flush_to_zero.h"
#include "core/numeric.h"
#include "core/libm4.h"
#include "core/math/maths.h"

using namespace zelta;

namespace {

using zeltatest::FlushToZero;

// A four-lane function beside the call whose bits it must give.
struct Pair {
  const char* name;
  Float4 (*lanes)(Float4);
  float (*call)(float);
  float denseLow, denseHigh;  // the range its wah gives it, checked densely
};

const Pair kPairs[] = {
    {"exp2f4", exp2f4, zmath::exp2f, -4.0f, 4.0f},
    {"cosf4", cosf4, zmath::cosf, -1.0f, 1.0f},
};

// Whether two results are the same: the same bits, except that off x86 a
// NaN is any NaN. The lanes give x86-64's NaN bits on every machine (the
// NaN of cosf(inf) is the machine's default NaN, negative on x86, positive
// on ARM), so elsewhere the C library's NaN is not theirs.
bool same(float lanes, float call) {
#if !defined(__x86_64__) && !defined(__i386__)
  if (lanes != lanes && call != call) return true;
#endif
  return bitsOf(lanes) == bitsOf(call);
}

// Compares the lanes of one call; on a difference names the argument.
bool sameAsCall(const Pair& pair, Float4 x, float* wrong) {
  const Float4 y = pair.lanes(x);
  for (int lane = 0; lane < 4; ++lane) {
    if (!same(y[lane], pair.call(x[lane]))) {
      *wrong = x[lane];
      return false;
    }
  }
  return true;
}


}  // namespace

TEST(Libm4, MatchesTheCallOverASampleOfEveryFloat) {
  for (const Pair& pair : kPairs) {
    for (bool flush : {false, true}) {
      FlushToZero mode(flush);
      // Bit patterns 16381 apart cover every exponent of both signs, a few
      // hundred mantissas each; neighbouring lanes hold neighbouring floats.
      for (uint64_t bits = 0; bits + 3 <= 0xffffffffull; bits += 16381) {
        const uint32_t b = static_cast<uint32_t>(bits);
        const Float4 x = {floatOf(b), floatOf(b + 1), floatOf(b + 2), floatOf(b + 3)};
        float wrong = 0.0f;
        ASSERT_TRUE(sameAsCall(pair, x, &wrong))
            << pair.name << " differs at " << wrong << (flush ? " with" : " without")
            << " flush-to-zero";
      }
    }
  }
}

TEST(Libm4, MatchesTheCallWhereItsCasesMeet) {
  // The wah's own range densely, then the edges of the polynomials and of
  // the fallbacks, non-finite values and subnormals, alone and mixed with a
  // lane of the other case in one call.
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> edges = {
      0.0f,      -0.0f,  1.0f / 64,   -1.0f / 64, 1.0f / 32,   0x1p-12f,     0.74999994f,
      0.75f,     -0.75f, 0.7853982f,  127.99999f, 128.0f,      -128.0f,      -126.0f,
      -149.0f,   -149.5f, -150.0f,    -150.00002f, 1e-40f,     -1e-40f,      FLT_MIN,
      inf,       -inf,   std::nanf(""), -std::nanf(""), FLT_MAX, -FLT_MAX,   17.28f};
  for (const Pair& pair : kPairs) {
    for (bool flush : {false, true}) {
      FlushToZero mode(flush);
      float wrong = 0.0f;
      const float step = (pair.denseHigh - pair.denseLow) * 1e-6f;
      for (float x = pair.denseLow; x < pair.denseHigh; x = std::nextafter(x, 5.0f) + step)
        ASSERT_TRUE(sameAsCall(pair, Float4{x, x + 0.25f, -x, 0.5f * x}, &wrong))
            << pair.name << " at " << wrong;
      for (float e : edges)
        for (float other : {0.5f, 200.0f})
          ASSERT_TRUE(sameAsCall(pair, Float4{e, other, e, std::nextafter(e, 0.0f)}, &wrong))
              << pair.name << " at " << wrong << (flush ? " with" : " without")
              << " flush-to-zero";
    }
  }
}
