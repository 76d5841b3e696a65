// A block in passes of at most kPass samples: body(done, n) for the samples
// done .. done + n - 1, in order. A processor that works a pass at a time
// (the shared values of the pass first, then each recursion over the whole
// pass) keeps its scratch arrays of kPass values on the stack.
#pragma once

namespace zelta {

// The pass most processors use: the scratch arrays of a pass stay in L1.
constexpr int kPassSamples = 64;

template <int kPass, class Body>
inline void forEachPass(int count, Body&& body) {
  for (int done = 0; done < count;) {
    const int n = count - done < kPass ? count - done : kPass;
    body(done, n);
    done += n;
  }
}

}  // namespace zelta
