// A Schroeder all-pass stage of the room reverb: per sample
//   line[w] = a + 0.5 * read
//   out = read - a
//   read = line[w - kDelay]
// where read is the value the previous sample took from the line.
//
// The stage's only recursion runs through its line, kDelay samples long, at
// least a pass: within a pass no sample depends on another, so the pass
// runs four samples at a time in the lanes of Float4, or eight in those of
// Float8 (each group read before it writes, and no read of a pass sees a
// later sample's write). Stages in series run in one loop, each group
// going through every stage in turn.
#pragma once

#include <cstdint>

#include "core/blocks/DelayLine.h"
#include "core/blocks/Lanes.h"
#include "core/blocks/Lanes8.h"
#include "core/blocks/Passes.h"
#include "core/blocks/Recent.h"
#include "core/numeric.h"

namespace zelta {

template <uint32_t kSlots, uint32_t kDelay>
struct Allpass {
  static_assert(kDelay >= kPassSamples && kDelay < kSlots, "reads of a pass precede its writes");
  DelayLine<kSlots> line;
  Recent<float> output;  // value read from the line

  void clear() {
    line.clear();
    output.clear();
  }

  // A stage's slots for one pass over the n <= kPassSamples samples from
  // position w: read[i] is what sample i - 1 read (read[0] stands in for
  // the stage's memory, which replaces it), into[i] takes what sample i
  // writes. The line itself where its run of slots does not wrap, else the
  // pass's own copy and scratch arrays.
  struct Pass {
    alignas(16) float copy[kPassSamples + 4];
    alignas(16) float scratch[kPassSamples];
    const float* read;
    float* into;
    float memory;  // what the sample before the pass read
    float last;    // what the pass's last sample reads
    bool direct;
  };

  void begin(uint32_t w, int n, Pass& p) const {
    constexpr uint32_t kMask = DelayLine<kSlots>::kMask;
    const uint32_t first = w - 1u - kDelay;
    if (line.runs(first, static_cast<uint32_t>(n) + 1u)) {
      p.read = line.slot + (first & kMask);
    } else {
      line.copyOut(first, n + 1, p.copy);
      p.read = p.copy;
    }
    p.direct = line.runs(w, static_cast<uint32_t>(n));
    p.into = p.direct ? const_cast<float*>(line.slot) + (w & kMask) : p.scratch;
    p.memory = output.last();
    p.last = p.read[n];  // no write of the pass reaches it
  }

  void end(uint32_t w, int n, const Pass& p) {
    if (!p.direct) line.copyIn(w, n, p.scratch);
    output.settle(p.last);
  }

  // Four samples from i of the pass (the first four when first): a in,
  // the stage's output back.
  [[gnu::always_inline]] static Float4 four(const Pass& p, int i, Float4 a, bool first,
                                            FiniteWatch4& watch) {
    Float4 r = load4(p.read + i);
    if (first) r[0] = p.memory;
    const Float4 v = a + splat4(0.5f) * r;
    watch.note(v);
    store4(p.into + i, v);
    return r - a;
  }

#if defined(ZELTA_HAS_LANES8)
  // Eight samples from i, as four does them (AVX callers only).
  ZELTA_AVX_INLINE static Float8 eight(const Pass& p, int i, Float8 a, bool first,
                                       FiniteWatch8& watch) {
    Float8 r = load8(p.read + i);
    if (first) r[0] = p.memory;
    const Float8 v = a + splat8(0.5f) * r;
    watch.note(v);
    store8(p.into + i, v);
    return r - a;
  }
#endif

  // One sample i of the pass.
  static float one(const Pass& p, int i, float a, FiniteWatch& watch) {
    const float r = i == 0 ? p.memory : p.read[i];
    p.into[i] = a + 0.5f * r;
    watch.note(p.into[i]);
    return r - a;
  }
};

}  // namespace zelta
