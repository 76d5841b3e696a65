/*
 * Picks the widest group form the processor runs and instantiates one kernel, DriftRun, at three
 * lane widths.
 */
#include "processors/pitch/WideGroups.h"

#include "core/blocks/Widths.h"
#include "processors/pitch/GroupKernel.h"

namespace zelta {
namespace pitch {

Groups widestGroups() {
  switch (widestIsa()) {
    case Isa::avx512:
      return Groups::avx512;
    case Isa::avx2:
      return Groups::avx2;
    // Plain AVX lands here too: the eight-lane form is entered through onAvx2.
    default:
      return Groups::four;
  }
}

int runFourGroups(DriftGroups& g, int i, int count) {
  return runAt<DriftRun, Float4>(g, i, count);
}

#if defined(ZELTA_HAS_LANES8)
int runWideGroups(DriftGroups& g, int i, int count) {
  return onAvx2<DriftRun, Float8>(g, i, count);
}
#else
// Built without eight lanes, it returns i with g untouched: no sample counts as done.
int runWideGroups(DriftGroups&, int i, int) { return i; }
#endif

#if defined(ZELTA_HAS_LANES8_AVX512)
int runWideGroups512(DriftGroups& g, int i, int count) {
  return onAvx512<DriftRun, Float16>(g, i, count);
}
#else
int runWideGroups512(DriftGroups&, int i, int) { return i; }
#endif

}  // namespace pitch
}  // namespace zelta
