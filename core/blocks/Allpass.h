// A Schroeder all-pass stage of the room reverb: per sample
//   line[w] = a + 0.5 * read
//   out = read - a
//   read = line[w - kDelay]
// where read is the value the previous sample took from the line.
//
// The stage's only recursion runs through its line, kDelay samples long, at
// least a pass: within a pass no sample depends on another, so the pass
// runs four samples at a time in the lanes of Float4 (its reads first, as
// no read of a pass sees a write of the same pass, then the writes).
#pragma once

#include <cstdint>

#include "core/blocks/DelayLine.h"
#include "core/blocks/Lanes.h"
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

  // The stage over the n <= kPassSamples samples from position w: signal
  // goes in and comes out through it, in place.
  void run(uint32_t w, int n, float* signal, FiniteWatch& written) {
    float read[kPassSamples + 1];  // [i]: what sample i - 1 read
    read[0] = output.last();
    line.copyOut(w - kDelay, n, read + 1);
    alignas(16) float into[kPassSamples];
    const Float4 half = splat4(0.5f);
    FiniteWatch4 watch;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      const Float4 a = load4(signal + i);
      const Float4 r = load4(read + i);
      const Float4 v = a + half * r;
      watch.note(v);
      store4(into + i, v);
      store4(signal + i, r - a);
    }
    for (; i < n; ++i) {
      const float a = signal[i];
      into[i] = a + 0.5f * read[i];
      written.note(into[i]);
      signal[i] = read[i] - a;
    }
    line.copyIn(w, n, into);
    output.settle(read[n]);
    watch.into(written);
  }
};

}  // namespace zelta
