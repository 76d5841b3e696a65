// exp2f4, the four-lane exp2f of the wah law, against the C library's exp2f.
// The proof over all 2^32 floats is bench/exhaustive/libm_identities; this
// samples the whole float line on every build, so that a C library whose
// exp2f rounds otherwise is caught here.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "processors/exp2f4.h"

namespace {

uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

float fromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Compares the lanes of one call; returns the first argument that differs.
bool sameAsExp2f(Float4 x, float* wrong) {
  const Float4 y = exp2f4(x);
  for (int lane = 0; lane < 4; ++lane) {
    if (bitsOf(y[lane]) != bitsOf(exp2f(x[lane]))) {
      *wrong = x[lane];
      return false;
    }
  }
  return true;
}

// Flush-to-zero and denormals-are-zero for the life of one scope, as Pd runs.
struct FlushToZero {
  unsigned saved = _mm_getcsr();
  explicit FlushToZero(bool on) { if (on) _mm_setcsr(saved | 0x8040u); }
  ~FlushToZero() { _mm_setcsr(saved); }
};

}  // namespace

TEST(Exp2f4, MatchesExp2fOverASampleOfEveryFloat) {
  for (bool flush : {false, true}) {
    FlushToZero mode(flush);
    // Bit patterns 16381 apart cover every exponent of both signs, a few
    // hundred mantissas each; neighbouring lanes hold neighbouring floats.
    for (uint64_t bits = 0; bits + 3 <= 0xffffffffull; bits += 16381) {
      const uint32_t b = static_cast<uint32_t>(bits);
      const Float4 x = {fromBits(b), fromBits(b + 1), fromBits(b + 2), fromBits(b + 3)};
      float wrong = 0.0f;
      ASSERT_TRUE(sameAsExp2f(x, &wrong)) << "exp2f4 differs from exp2f at " << wrong
                                          << (flush ? " with" : " without") << " flush-to-zero";
    }
  }
}

TEST(Exp2f4, MatchesExp2fWhereItsCasesMeet) {
  // The law's own range densely, then the edges of the table and of the
  // fallback, non-finite values and subnormals, alone and mixed in one call.
  const float inf = std::numeric_limits<float>::infinity();
  const float edges[] = {0.0f, -0.0f, 1.0f / 64, -1.0f / 64, 1.0f / 32, 127.99999f, 128.0f,
                         -128.0f, -126.0f, -149.0f, -149.5f, -150.0f, -150.00002f, 1e-40f,
                         -1e-40f, FLT_MIN, inf, -inf, std::nanf(""), -std::nanf(""), FLT_MAX,
                         -FLT_MAX};
  for (bool flush : {false, true}) {
    FlushToZero mode(flush);
    float wrong = 0.0f;
    for (float x = -4.0f; x < 4.0f; x = std::nextafter(x, 5.0f) + 1e-6f)
      ASSERT_TRUE(sameAsExp2f(Float4{x, x + 0.25f, -x, 2.3f * x}, &wrong)) << "at " << wrong;
    for (float e : edges)
      for (float other : {0.5f, 200.0f})
        ASSERT_TRUE(sameAsExp2f(Float4{e, other, e, std::nextafter(e, 0.0f)}, &wrong))
            << "at " << wrong << (flush ? " with" : " without") << " flush-to-zero";
  }
}
