// A Schroeder all-pass stage of the room reverb: per sample
//   line[w] = a + 0.5 * read
//   out = read - a
//   read = line[w - kDelay]
// where read is the value the previous sample took from the line.
//
// The stage's only recursion runs through its line, kDelay samples long, at
// least a pass: within a pass no sample depends on another, so the pass
// runs as many samples at a time as a lane type holds (four in a Float4,
// eight in a Float8, one in a float; each group read before it writes, and
// no read of a pass sees a later sample's write). Stages in series run in one loop, each group
// going through every stage in turn.
#pragma once

#include <cstdint>

#include "core/blocks/DelayLine.h"
#include "core/blocks/LaneMoves.h"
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

  // The laneCount<V> samples from i of the pass (the first ones when
  // first): a in, the stage's output back. The maths of every width, a
  // float being the one-sample reference.
  template <class V, class Watch>
  [[gnu::always_inline]] static V step(const Pass& p, int i, V a, bool first, Watch& watch) {
    V r = loadLanes<V>(p.read + i);          // what the samples before read
    if (first) r = withFirstLane(r, p.memory);  // the stage's memory
    const V v = a + splatLanes<V>(0.5f) * r;    // into the line
    watch.note(v);
    storeLanes<V>(p.into + i, v);
    return r - a;                              // out, the input inverted
  }
};

}  // namespace zelta
