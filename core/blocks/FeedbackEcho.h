// A feedback echo through a delay line: per sample, read before write,
//   y = line[p - interval] * gain + x;   line[p] = y;   out = y
// with interval >= 1 samples (1 reads the slot written the sample before).
//
// Where the interval is 4 or more (and not within 3 of the line length),
// none of four consecutive samples reads a slot that another of them
// writes first, so they run four at a time in the lanes of Float4, each
// lane its sample's scalar arithmetic. Shorter intervals feed a sample from
// the one just before and run one sample at a time.
#pragma once

#include <cstdint>

#include "core/blocks/DelayLine.h"
#include "core/blocks/Lanes.h"
#include "core/numeric.h"

namespace zelta {

// The n samples of in from position p through line; the values written
// (the outputs) go into written. Each input sample is read before the
// output of the same index is written, so in and out may be one buffer.
inline void feedbackEcho(LineSlice line, uint32_t p, uint32_t interval, float gain,
                         const float* in, float* out, int n, FiniteWatch& written) {
  const uint32_t back = interval & line.mask;  // the same slots, modulo the line
  int i = 0;
  if (back >= 4 && back <= line.mask + 1 - 4) {
    const Float4 gain4 = splat4(gain);
    FiniteWatch4 watch;
    for (; i + 4 <= n; i += 4, p += 4) {
      const uint32_t from = p - back;
      const Float4 read = line.runs(from, 4) ? load4(line.slot + (from & line.mask))
                                             : Float4{line.read(from), line.read(from + 1),
                                                      line.read(from + 2), line.read(from + 3)};
      const Float4 y = read * gain4 + load4(in + i);
      if (line.runs(p, 4))
        store4(line.slot + (p & line.mask), y);
      else
        for (int j = 0; j < 4; ++j) line.write(p + j, y[j]);
      store4(out + i, y);
      watch.note(y);
    }
    watch.into(written);
  }
  for (; i < n; ++i, ++p) {
    const float y = line.behind(p, back) * gain + in[i];
    line.write(p, y);
    out[i] = y;
    written.note(y);
  }
}

}  // namespace zelta
