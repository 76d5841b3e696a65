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
    // read[i]: what sample i - 1 read; read[0] is the stage's memory of it.
    // The line itself where the run of slots does not wrap, else a copy.
    constexpr uint32_t kMask = DelayLine<kSlots>::kMask;
    alignas(16) float copy[kPassSamples + 4];
    const uint32_t first = w - 1u - kDelay;
    const float* read;
    if (line.runs(first, static_cast<uint32_t>(n) + 1u)) {
      read = line.slot + (first & kMask);
    } else {
      line.copyOut(first, n + 1, copy);
      read = copy;
    }
    // The values written, straight into the line where they do not wrap.
    alignas(16) float scratch[kPassSamples];
    const bool direct = line.runs(w, static_cast<uint32_t>(n));
    float* const into = direct ? line.slot + (w & kMask) : scratch;
    const float memory = output.last();
    const float last = read[n];  // what the pass's last sample reads
    const Float4 half = splat4(0.5f);
    FiniteWatch4 watch;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      const Float4 a = load4(signal + i);
      Float4 r = load4(read + i);
      if (i == 0) r[0] = memory;
      const Float4 v = a + half * r;
      watch.note(v);
      store4(into + i, v);
      store4(signal + i, r - a);
    }
    for (; i < n; ++i) {
      const float a = signal[i];
      const float r = i == 0 ? memory : read[i];
      into[i] = a + 0.5f * r;
      written.note(into[i]);
      signal[i] = r - a;
    }
    if (!direct) line.copyIn(w, n, scratch);
    output.settle(last);
    watch.into(written);
  }
};

}  // namespace zelta
