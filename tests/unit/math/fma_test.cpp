// zmath::fma's own path (the one Windows runs) against a multiply-add that
// rounds once: glibc's, where the tests run on Linux.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "core/math/fma.h"

namespace {

using zelta::bitsOf;
using zelta::doubleOf;

// A double of random mantissa and sign with an exponent in [-span, span].
double randomDouble(std::mt19937_64& g, int span) {
  const uint64_t r = g();
  const int exponent = static_cast<int>(r % static_cast<uint64_t>(2 * span + 1)) - span;
  const double v = doubleOf((g() & 0x000fffffffffffffull) | static_cast<uint64_t>(1023 + exponent) << 52);
  return (r >> 32 & 1) ? -v : v;
}

TEST(Fma, OwnRoundsOnceLikeTheLibrary) {
#if !defined(ZELTA_LIBRARY_FMA_IS_EXACT)
  GTEST_SKIP() << "this platform's fma rounds twice: nothing exact to compare with";
#else
  std::mt19937_64 g(20270103);
  long differ = 0;
  char first[160] = "";
  auto check = [&](double a, double b, double c) {
    const double want = std::fma(a, b, c), got = zelta::zmath::detail::ownFma(a, b, c);
    if (bitsOf(want) != bitsOf(got) && differ++ == 0)
      std::snprintf(first, sizeof first, "fma(%a, %a, %a) = %a, own %a", a, b, c, want, got);
  };
  for (int i = 0; i < 2000000; ++i) {
    const double a = randomDouble(g, 30), b = randomDouble(g, 30);
    const double product = a * b;
    check(a, b, randomDouble(g, 60));                        // any addend
    check(a, b, -product);                                   // the product cancelled
    check(a, b, doubleOf(bitsOf(-product) + g() % 5 - 2));   // nearly cancelled
    check(a, b, std::ldexp(randomDouble(g, 0), std::ilogb(product) - 54));  // at the last bit
  }
  // Products within a hair of half an ulp of the addend: the exact result
  // lies just off a midpoint, where a second rounding of the small parts
  // (to nearest rather than to odd) would land on the tie and break it the
  // wrong way.
  for (int i = 0; i < 200000; ++i) {
    const double c = randomDouble(g, 60);
    const double halfUlp = std::ldexp(1.0, std::ilogb(c) - 53);
    for (int j = 27; j <= 52; ++j) {
      const double hair = std::ldexp(1.0, -j);
      for (int signs = 0; signs < 8; ++signs) {
        const double a = (signs & 1) ? 1.0 - hair : 1.0 + hair;
        const double b = ((signs & 2) ? -halfUlp : halfUlp) * ((signs & 4) ? 1.0 - hair : 1.0 + hair);
        check(a, b, c);
      }
    }
  }
  // The shapes of powf's logarithm: a float times a reciprocal, less 1.
  std::uniform_real_distribution<double> unit(0.69, 1.41);
  for (int i = 0; i < 1000000; ++i) check(static_cast<float>(unit(g)), 1.0 / unit(g), -1.0);
  EXPECT_EQ(differ, 0) << differ << " results differ from a single rounding; the first: " << first;
#endif
}

}  // namespace
