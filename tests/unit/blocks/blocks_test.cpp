// The small DSP blocks: the lane forms against the scalar forms they stand
// for, the delay line's runs across its end, and the noise generator's jump
// against its single steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/blocks/DelayLine.h"
#include "core/blocks/Lanes.h"
#include "core/blocks/Recent.h"
#include "core/numeric.h"
#include "processors/strings/Pluck.h"

using zelta::Float4;
using zelta::saturatingTruncate;

namespace {

// Every lane of saturatingTruncate4 is saturatingTruncate of that lane,
// across the edges of the int32 range, NaN, infinities and denormals.
TEST(Lanes, SaturatingTruncateMatchesTheScalarFormInEveryLane) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> values = {
      0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.75f, -2.75f, 1e-45f, -1e-45f,
      65535.9f, 65536.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f,
      1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
      -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max()};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Float4 v = {values[i % values.size()], values[(i + 1) % values.size()],
                      values[(i + 2) % values.size()], values[(i + 3) % values.size()]};
    const zelta::Int4 t = zelta::saturatingTruncate4(v);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t[j], saturatingTruncate(v[j])) << "value " << v[j];
  }
}

// transpose4 turns rows into columns, and twice gives the rows back.
TEST(Lanes, TransposeTurnsRowsIntoColumns) {
  Float4 r[4];
  for (int i = 0; i < 4; ++i) r[i] = Float4{4.0f * i, 4.0f * i + 1, 4.0f * i + 2, 4.0f * i + 3};
  Float4 a = r[0], b = r[1], c = r[2], d = r[3];
  zelta::transpose4(a, b, c, d);
  const Float4 columns[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(columns[j][i], r[i][j]);
  zelta::transpose4(a, b, c, d);
  const Float4 back[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(back[i][j], r[i][j]);
}

// A run copied out of a line or into it wraps round the line's end exactly
// as slot-by-slot reads and writes through the mask do, from any position.
TEST(DelayLine, RunsAcrossTheEndMatchSlotBySlotAccess) {
  for (uint32_t first : {0u, 5u, 60u, 63u, 64u, 100u, 0xfffffffeu}) {
    for (int n : {0, 1, 3, 4, 5, 64}) {
      zelta::DelayLine<64> line;
      for (uint32_t k = 0; k < 64; ++k) line.slot[k] = static_cast<float>(k);
      std::vector<float> out(n + 1, -1.0f);
      line.copyOut(first, n, out.data());
      for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], line.read(first + i)) << first << " " << i;
      EXPECT_EQ(out[n], -1.0f) << "copied past the run";
      std::vector<float> in(n);
      for (int i = 0; i < n; ++i) in[i] = 100.0f + i;
      line.copyIn(first, n, in.data());
      for (int i = 0; i < n; ++i) EXPECT_EQ(line.read(first + i), 100.0f + i);
      EXPECT_EQ(line.runs(first, static_cast<uint32_t>(n ? n : 1)),
                (first & 63u) + (n ? n : 1) <= 64u);
    }
  }
}

// The jump of n steps is n single steps, for every pass length.
TEST(Pluck, NoiseJumpIsThatManySingleSteps) {
  for (uint32_t start : {0u, 1u, 12345u, 0x80000000u, 0xffffffffu}) {
    uint32_t stepped = start;
    for (int n = 0; n <= zelta::kPassSamples; ++n) {
      EXPECT_EQ(zelta::pluck::skipNoise(start, n), stepped) << "from " << start << ", " << n << " steps";
      stepped = zelta::pluck::nextNoise(stepped);
    }
  }
}

// Recent: settle leaves current and previous equal; shift moves each value
// one place back.
TEST(Recent, SettleAndShift) {
  zelta::Recent<float, 3> r;
  r.clear();
  r.settle(2.0f, 1.0f);
  EXPECT_EQ(r.value[0], 2.0f);
  EXPECT_EQ(r.last(), 2.0f);
  EXPECT_EQ(r.older(), 1.0f);
  r.value[0] = 3.0f;
  r.shift();
  EXPECT_EQ(r.value[1], 3.0f);
  EXPECT_EQ(r.value[2], 2.0f);
}

}  // namespace
