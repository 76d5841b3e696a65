// Long runs. A running write position must not matter: the same input gives
// the same output, bit for bit, whether the position starts at 0 or just
// before the 2^31 or the 2^32 wrap. And a long stretch of audio at 48 kHz,
// with the defaults and with every control at its minimum or its maximum,
// stays finite and bounded: ten simulated minutes per setting here, one
// minute in a sanitizer build, and the full hour (172.8 million samples)
// with ZELTA_LONG=1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/support/subjects.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr long kBlocksPerSecond = kRate / kBlock;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

long simulatedSeconds() {
  if (std::getenv("ZELTA_LONG")) return 3600;
#if defined(__SANITIZE_ADDRESS__)
  return 60;
#else
  return 600;
#endif
}

std::vector<std::string> names(bool withWriteIndexOnly) {
  std::vector<std::string> all;
  for (const Subject& s : subjects())
    if (!withWriteIndexOnly || s.setWriteIndex) all.push_back(s.name);
  return all;
}

// Defaults, every control at its minimum, every control at its maximum.
const char* const kSettings[] = {"defaults", "minima", "maxima"};

void apply(Voice& v, int setting) {
  if (setting == 0) v.setDefaults();
  else v.setExtremes(setting == 2);
}

class Wrap : public ::testing::TestWithParam<std::string> {};

TEST_P(Wrap, WritePositionNearTheWrapsChangesNoSample) {
  const Subject& s = subject(GetParam());
  const long blocks = 3 * kBlocksPerSecond;  // longer than any line
  const uint32_t half = static_cast<uint32_t>(blocks * kBlock / 2);
  for (int setting = 0; setting < 3; ++setting) {
    // The wrap falls in the middle of the run.
    const uint32_t starts[] = {0u, 0x80000000u - half, 0u - half};
    Voice reference(s, kRate, kBlock), near31(s, kRate, kBlock), near32(s, kRate, kBlock);
    Voice* voices[] = {&reference, &near31, &near32};
    const Program program = programFor(s.name);
    for (int k = 0; k < 3; ++k) s.setWriteIndex(&voices[k]->processor(), starts[k]);
    Noise noise{777u, 1.0f};
    bool differs = false;
    for (long b = 0; b < blocks && !differs; ++b) {
      for (Voice* v : voices) {
        apply(*v, setting);
        if (program) program(*v, b);
      }
      for (int ch = 0; ch < reference.inputs(); ++ch)
        for (int i = 0; i < kBlock; ++i) {
          const float x = noise.next();
          for (Voice* v : voices) v->input(ch)[i] = x;
        }
      for (Voice* v : voices) v->run();
      for (int k = 1; k < 3 && !differs; ++k)
        for (int ch = 0; ch < reference.outputs() && !differs; ++ch)
          for (int i = 0; i < kBlock; ++i)
            if (!sameBits(voices[k]->output(ch)[i], reference.output(ch)[i])) {
              ADD_FAILURE() << s.name << " with " << kSettings[setting] << ", write position from "
                            << starts[k] << ": sample " << b * kBlock + i << " of channel " << ch
                            << " is " << voices[k]->output(ch)[i] << ", from 0 it is "
                            << reference.output(ch)[i];
              differs = true;
              break;
            }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Every, Wrap, ::testing::ValuesIn(names(true)),
                         [](const auto& info) { return info.param; });

class LongRun : public ::testing::TestWithParam<std::string> {};

// Full-scale noise in; every output sample finite and within 1e6 (the
// largest that any setting reaches is a random walk of the echoes at a
// feedback of exactly 1, some hundreds after an hour).
TEST_P(LongRun, StaysFiniteAndBounded) {
  const Subject& s = subject(GetParam());
  const Program program = programFor(s.name);
  const long blocks = simulatedSeconds() * kBlocksPerSecond;
  constexpr float kBound = 1e6f;
  for (int setting = 0; setting < 3; ++setting) {
    Voice v(s, kRate, kBlock);
    Noise noise{4242u, 1.0f};
    float peak = 0.0f;
    long at = -1;
    for (long b = 0; b < blocks && at < 0; ++b) {
      apply(v, setting);
      if (program) program(v, b);
      v.run(noise);
      for (int ch = 0; ch < v.outputs(); ++ch)
        for (int i = 0; i < kBlock; ++i) {
          const float y = std::fabs(v.output(ch)[i]);
          if (!(y <= kBound)) at = b * kBlock + i;  // NaN too
          if (y > peak) peak = y;
        }
    }
    EXPECT_LT(at, 0) << s.name << " with " << kSettings[setting] << ": sample " << at
                     << " is beyond " << kBound << " or not finite";
    std::printf("[ long run ] %s, %s: %ld s at 48 kHz, peak %g\n", s.name, kSettings[setting],
                blocks / kBlocksPerSecond, peak);
  }
}

INSTANTIATE_TEST_SUITE_P(Every, LongRun, ::testing::ValuesIn(names(false)),
                         [](const auto& info) { return info.param; });

// Every in-range setting gives finite output at the lower rates Pd runs at
// too, equalisers whose "Freq" lies above half the rate included.
class LowRates : public ::testing::TestWithParam<std::string> {};

TEST_P(LowRates, InRangeSettingsStayFinite) {
  const Subject& s = subject(GetParam());
  const std::string name = s.name;
  const Program program = programFor(name);
  for (int rate : {8000, 11025, 22050, 32000}) {
    // The three settings, then each control alone at eight points of its
    // range with the others at their defaults.
    Voice probe(s, rate, kBlock);
    std::vector<std::pair<int, float>> cases = {{-1, 0.0f}, {-2, 0.0f}, {-3, 0.0f}};
    for (int i = 0; i < probe.controls(); ++i)
      for (int k = 0; k < 8; ++k)
        cases.push_back({i, probe.control(i).min +
                                (probe.control(i).max - probe.control(i).min) * k / 7.0f});
    for (const auto& [control, value] : cases) {
      Voice v(s, rate, kBlock);
      auto set = [&] {
        if (control < 0) apply(v, -1 - control);
        else v.setDefaults(), v.cell(control) = value;
      };
      Noise noise{99u, 1.0f};
      long at = -1;
      for (long b = 0; b < rate / kBlock && at < 0; ++b) {
        set();
        if (program) program(v, b);
        v.run(noise);
        for (int ch = 0; ch < v.outputs(); ++ch)
          for (int i = 0; i < kBlock; ++i)
            if (!std::isfinite(v.output(ch)[i])) at = b * kBlock + i;
      }
      if (control < 0)
        EXPECT_LT(at, 0) << name << " at " << rate << " Hz with " << kSettings[-1 - control]
                         << ": sample " << at << " is not finite";
      else
        EXPECT_LT(at, 0) << name << " at " << rate << " Hz with " << v.control(control).path
                         << " = " << value << ": sample " << at << " is not finite";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Every, LowRates, ::testing::ValuesIn(names(false)),
                         [](const auto& info) { return info.param; });

}  // namespace
