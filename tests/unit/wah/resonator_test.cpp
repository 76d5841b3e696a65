// The shared wah resonator: the stability guard of its coefficient law, and
// what every wah processor must do alike (pins, empty blocks, re-init,
// rate clamping, silence).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>

#include "core/numeric.h"
#include "processors/wah/Duoquack.h"
#include "processors/wah/Envquack.h"
#include "processors/wah/Treadquack.h"
#include "processors/wah/Vocaglide.h"
#include "processors/wah/WahResonator.h"
#include "wah_fixture.h"

using namespace zelta;

using namespace wahtest;

namespace {

// Poles of 1 + A1·z⁻¹ + A2·z⁻² strictly inside the unit circle, with the
// targets scaled back from smoothing inputs.
bool stableTargets(const wah::Targets& t, double* radius) {
  const double a1 = t.a1 / 0.001, a2 = t.a2 / 0.001;
  *radius = std::sqrt(std::fabs(a2));
  return std::isfinite(t.gain) && std::isfinite(a1) && a2 < 1.0 && std::fabs(a1) < 1.0 + a2;
}

// The float position nearest below which the section's radius crosses `edge`
// (R falls as w rises), found by bisection.
float crossing(float edge, float radiusScale, float angleScale) {
  float lo = -40.0f, hi = 40.0f;
  for (int i = 0; i < 200; ++i) {
    const float mid = 0.5f * (lo + hi);
    if (refLaw(mid, radiusScale, angleScale).radius > edge) lo = mid; else hi = mid;
  }
  return lo;
}

// Positions that probe the law at one rate: a sweep over and beyond the
// stable band, every float near both of its edges, and the extremes.
std::vector<float> probePositions(const wah::Scales& scales) {
  std::vector<float> positions;
  for (float w = -12.0f; w <= 5.0f; w += 0.01f) positions.push_back(w);
  // Every float within 200 steps of both edges of the stable band.
  for (float edge : {-1.0f, 1.0f}) {
    float w = crossing(edge, scales.radius, scales.angle);
    for (int i = 0; i < 200; ++i) w = std::nextafter(w, -100.0f);
    for (int i = 0; i < 400; ++i, w = std::nextafter(w, 100.0f)) positions.push_back(w);
  }
  const float inf = std::numeric_limits<float>::infinity();
  for (float w : {inf, -inf, std::nanf(""), FLT_MAX, -FLT_MAX, 1e30f, -1e30f, 70.0f, -70.0f,
                  127.99f, 128.0f, -150.0f, 1e-40f})
    positions.push_back(w);
  return positions;
}

const int kRates[] = {1, 2, 100, 1000, 1750, 8000, 22050, 44100, 48000, 96000, 192000};

}  // namespace

TEST(WahResonator, GuardKeepsTheLawExactWhereStableAndStableElsewhere) {
  for (int rate : kRates) {
    const wah::Scales scales = wah::scalesByQuotient(rate);
    const std::vector<float> positions = probePositions(scales);
    int exact = 0, guarded = 0;
    for (float w : positions) {
      const RefLaw plain = refLaw(w, scales.radius, scales.angle);
      const wah::Targets got = wah::law(w, scales.radius, scales.angle);
      if (plain.radius > -1.0f && plain.radius < 1.0f) {
        ++exact;
        ASSERT_TRUE(bitsOf(got.a1) == bitsOf(plain.a1) && bitsOf(got.a2) == bitsOf(plain.a2) &&
                    bitsOf(got.gain) == bitsOf(plain.gain))
            << "rate " << rate << ": the guard changed the law at stable position " << w;
      } else {
        ++guarded;
        double radius;
        ASSERT_TRUE(stableTargets(got, &radius))
            << "rate " << rate << ": unstable targets for position " << w;
        EXPECT_NEAR(radius, 0.99, 1e-4) << "rate " << rate << ", position " << w
                                        << ": fallback should sit at the band's edge";
        EXPECT_LT(got.gain, 0.0001f * 4.0f * 40.0f) << "fallback gain out of bounds at " << w;
      }
    }
    EXPECT_GT(exact, 500) << "rate " << rate;
    EXPECT_GT(guarded, 200) << "rate " << rate;
  }
}

// The law's pass at one width, run by the wrapper of its instruction set.
struct LawPassKernel {
  template <class V>
  [[gnu::always_inline]] static void run(wah::LawPass& pass, int n, float radiusScale,
                                         float angleScale) {
    pass.run<V>(n, radiusScale, angleScale);
  }
};
struct LawWidth {
  const char* name;
  Isa needs;
  void (*run)(wah::LawPass&, int, float, float);
};
const LawWidth kLawWidths[] = {
    {"four lanes", Isa::base,
     [](wah::LawPass& p, int n, float r, float a) { runAt<LawPassKernel, Float4>(p, n, r, a); }},
#if defined(ZELTA_HAS_LANES8)
    {"eight lanes on AVX", Isa::avx,
     [](wah::LawPass& p, int n, float r, float a) { onAvx<LawPassKernel, Float8>(p, n, r, a); }},
    {"four lanes on AVX2", Isa::avx2,
     [](wah::LawPass& p, int n, float r, float a) { onAvx2<LawPassKernel, Float4>(p, n, r, a); }},
    {"eight lanes on AVX2", Isa::avx2,
     [](wah::LawPass& p, int n, float r, float a) { onAvx2<LawPassKernel, Float8>(p, n, r, a); }},
#endif
#if defined(ZELTA_HAS_LANES8_AVX512)
    {"eight lanes on AVX-512", Isa::avx512,
     [](wah::LawPass& p, int n, float r, float a) { onAvx512<LawPassKernel, Float8>(p, n, r, a); }},
    {"sixteen lanes on AVX-512", Isa::avx512,
     [](wah::LawPass& p, int n, float r, float a) { onAvx512<LawPassKernel, Float16>(p, n, r, a); }},
#endif
};

TEST(WahResonator, LawForAPassGivesTheBitsOfTheLawAtEveryPositionInEveryWidth) {
  // Passes of every length up to a few groups of the widest lanes, so that
  // whole and partial groups meet stable, guarded and non-finite positions
  // alike.
  for (const LawWidth& width : kLawWidths) {
    if (width.needs > widestIsa()) {
      std::printf("not on this processor (or kept from it): %s\n", width.name);
      continue;
    }
    for (int rate : kRates) {
      const wah::Scales scales = wah::scalesByQuotient(rate);
      const std::vector<float> positions = probePositions(scales);
      for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, wah::LawPass::kSize}) {
        std::vector<wah::Targets> got;
        wah::LawPass pass;
        for (std::size_t start = 0; start < positions.size(); start += length) {
          const int n = static_cast<int>(std::min<std::size_t>(length, positions.size() - start));
          std::copy_n(&positions[start], n, pass.position);
          width.run(pass, n, scales.radius, scales.angle);
          for (int i = 0; i < n; ++i) got.push_back(pass[i]);
        }
        for (std::size_t i = 0; i < positions.size(); ++i) {
          const wah::Targets want = wah::law(positions[i], scales.radius, scales.angle);
          ASSERT_TRUE(bitsOf(got[i].a1) == bitsOf(want.a1) &&
                      bitsOf(got[i].a2) == bitsOf(want.a2) &&
                      bitsOf(got[i].gain) == bitsOf(want.gain))
              << width.name << ", rate " << rate << ", passes of " << length
              << ": targets differ from the law at " << positions[i];
        }
      }
    }
  }
}

TEST(WahResonator, RateScalesRoundAsQuotientOrAsProduct) {
  // At 192000 both forms give the documented constants.
  const wah::Scales q = wah::scalesByQuotient(192000);
  const wah::Scales p = wah::scalesByReciprocal(1.0f / 192000.0f);
  EXPECT_EQ(q.radius, 0.0073631248f);
  EXPECT_EQ(q.angle, 0.014726197f);
  EXPECT_EQ(p.radius, 0.0073631248f);
  EXPECT_EQ(p.angle, 0.014726197f);
  // The two forms are not interchangeable: some rates round differently.
  int differing = 0;
  for (int rate = 1000; rate <= 192000; rate += 1000) {
    const wah::Scales a = wah::scalesByQuotient(rate);
    const wah::Scales b = wah::scalesByReciprocal(1.0f / static_cast<float>(rate));
    differing += (a.radius != b.radius) || (a.angle != b.angle);
  }
  EXPECT_GT(differing, 0);
}

// ---- What every wah processor does alike -------------------------------

template <class P>
class EveryWah : public ::testing::Test {};
using Wahs = ::testing::Types<Treadquack, Envquack, Duoquack, Vocaglide>;
TYPED_TEST_SUITE(EveryWah, Wahs);

template <class P>
std::vector<Signal> noiseInputs(std::size_t length, float amplitude = 0.5f) {
  std::vector<Signal> in;
  for (int c = 0; c < P().getNumInputs(); ++c)
    in.push_back(noise(length, amplitude, 99u + static_cast<uint32_t>(c)));
  return in;
}

TYPED_TEST(EveryWah, ChannelRatesAnswerOnlyForExistingPins) {
  Rig<TypeParam> rig(44100);
  const int channels = rig.processor->getNumInputs();
  EXPECT_EQ(channels, rig.processor->getNumOutputs());
  for (int c : {-1, 0, 1, 2, 3, -2147483647 - 1}) {
    const int expected = (c >= 0 && c < channels) ? 1 : -1;
    EXPECT_EQ(rig.processor->getInputRate(c), expected) << "input " << c;
    EXPECT_EQ(rig.processor->getOutputRate(c), expected) << "output " << c;
  }
}

TYPED_TEST(EveryWah, EmptyBlocksChangeNothing) {
  Rig<TypeParam> touched(48000), plain(48000);
  const auto in = noiseInputs<TypeParam>(640);
  touched.run(in);
  plain.run(in);
  std::vector<float> sentinel(4, 7.0f);
  float* pointers[2] = {sentinel.data(), sentinel.data() + 2};
  touched.processor->compute(0, pointers, pointers);
  touched.processor->compute(-5, pointers, pointers);
  for (float v : sentinel) EXPECT_EQ(v, 7.0f) << "an empty block wrote output";
  const auto more = noiseInputs<TypeParam>(1000, 0.3f);
  const auto a = touched.run(more), b = plain.run(more);
  for (std::size_t c = 0; c < a.size(); ++c)
    EXPECT_EQ(firstDifference(a[c], b[c]), -1) << "empty blocks changed the state, channel " << c;
}

TYPED_TEST(EveryWah, InitAgainBehavesAsNew) {
  // At another rate, so that nothing worked out for the first one lingers.
  Rig<TypeParam> used(44100), fresh(48000);
  for (int i = 0; i < used.registry.elementCount; ++i)
    *used.registry.elements[i].cell = used.registry.elements[i].max;
  used.run(noiseInputs<TypeParam>(3000));
  // Then the defaults, which init sets again, for a while at the first rate.
  for (int i = 0; i < used.registry.elementCount; ++i)
    *used.registry.elements[i].cell = used.registry.elements[i].init;
  used.run(noiseInputs<TypeParam>(500));
  used.processor->init(48000);
  for (int i = 0; i < used.registry.elementCount; ++i)
    EXPECT_EQ(*used.registry.elements[i].cell, used.registry.elements[i].init)
        << used.registry.elements[i].path << " not back at its default";
  const auto in = noiseInputs<TypeParam>(2000);
  const auto a = used.run(in), b = fresh.run(in);
  for (std::size_t c = 0; c < a.size(); ++c) EXPECT_EQ(firstDifference(a[c], b[c]), -1);
}

TYPED_TEST(EveryWah, RatesAreClampedTo1Through192000) {
  const auto in = noiseInputs<TypeParam>(3000);
  const int groups[2][3] = {{1, 0, -44100}, {192000, 191999 + 1, 1000000}};
  for (const auto& group : groups) {
    Rig<TypeParam> reference(group[0]);
    const auto expected = reference.run(in);
    for (int k = 1; k < 3; ++k) {
      Rig<TypeParam> other(group[k]);
      const auto got = other.run(in);
      for (std::size_t c = 0; c < got.size(); ++c)
        EXPECT_EQ(firstDifference(got[c], expected[c]), -1)
            << "rate " << group[k] << " should act as rate " << group[0];
    }
  }
}

TYPED_TEST(EveryWah, SilenceAfterInitGivesExactZeros) {
  for (int rate : {44100, 48000, 96000}) {
    Rig<TypeParam> rig(rate);
    std::vector<Signal> silence(rig.processor->getNumInputs(), Signal(100000, 0.0f));
    // Controls move half-way (coefficients glide; nothing may leak out).
    const auto out = rig.run(silence, 64, [&](std::size_t start) {
      if (start == 50048)
        for (int i = 0; i < rig.registry.elementCount; ++i)
          *rig.registry.elements[i].cell = rig.registry.elements[i].max;
    });
    for (const Signal& channel : out)
      EXPECT_EQ(peak(channel), 0.0f) << "silence gave sound at " << rate;
  }
}

// ---- The wahs whose law runs every sample ------------------------------

template <class P>
class PerSampleLaw : public ::testing::Test {};
using PerSampleLawWahs = ::testing::Types<Envquack, Vocaglide>;
TYPED_TEST_SUITE(PerSampleLaw, PerSampleLawWahs);

// The follower or sweep, the law and the resonator run interleaved a group
// of lanes at a time, in a build for each instruction set (its own width).
// On finite input, every block size (whole groups, part groups, more than
// one pass), in place or not, in every build, must give the bits of one
// sample at a time, with positions far outside the stable band (the guarded
// law). With a NaN and an infinity in the input (recovered from at the end
// of a block, so the blocking then matters) the builds must agree.
TYPED_TEST(PerSampleLaw, AnyBlockingAndEveryBuildGiveOneSampleAtATimesBits) {
  const Signal finite = plucks(6000, 40.0f, 1500);
  Signal broken = finite;
  broken[2500] = std::numeric_limits<float>::quiet_NaN();
  broken[4100] = std::numeric_limits<float>::infinity();
  const auto made = [](Isa isa) {
    auto rig = std::make_unique<Rig<TypeParam>>(48000);
    EXPECT_EQ(rig->processor->usePassesUpTo(isa), isa);
    for (int i = 0; i < rig->registry.elementCount; ++i) {
      const std::string path = rig->registry.elements[i].path;
      // The sweep's ends beyond the band, both ways, and a quick sweep.
      if (path.find("High") != std::string::npos) *rig->registry.elements[i].cell = 3.0f;
      if (path.find("Low") != std::string::npos) *rig->registry.elements[i].cell = -2.5f;
      if (path.find("Frequency") != std::string::npos) *rig->registry.elements[i].cell = 11.0f;
    }
    return rig;
  };
  const Signal want = made(Isa::base)->run(finite, 1);
  const std::vector<std::size_t> sizes = {2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 63, 64, 65, 100, 128, 1000};
  const struct {
    Isa isa;
    const char* name;
  } builds[] = {
      {Isa::base, "base"}, {Isa::avx, "AVX"}, {Isa::avx2, "AVX2"}, {Isa::avx512, "AVX-512"}};
  for (const auto& build : builds) {
    if (wah::passIsaUpTo(build.isa) != build.isa) {
      std::printf("not on this processor (or kept from it): the %s passes\n", build.name);
      continue;
    }
    for (std::size_t size : sizes) {
      EXPECT_EQ(firstDifference(made(build.isa)->run(finite, size), want), -1)
          << build.name << ", blocks of " << size << ": not the bits of one sample at a time";
      EXPECT_EQ(firstDifference(made(build.isa)->runInPlace(finite, size), want), -1)
          << build.name << ", blocks of " << size
          << " in place: not the bits of one sample at a time";
      if (build.isa != Isa::base) {
        EXPECT_EQ(firstDifference(made(build.isa)->run(broken, size),
                                  made(Isa::base)->run(broken, size)),
                  -1)
            << build.name << ", blocks of " << size << " with NaN and infinity: the builds differ";
      }
    }
  }

}
