// Running one kernel at the widest lanes the processor has.
//
// A kernel states its maths once, as a template over a lane type (float for
// the one-sample reference, Float4, Float8, Float16), and is always inlined.
// The wrappers here carry the instruction set: the kernel, inlined into one
// of them, is compiled for that instruction set inside it (GCC inlines a
// function of the default target into one whose target is a superset). So
// neither a kernel nor the lane operations it calls carry an attribute, and
// the maths is the same source at every width.
//
//   struct CombPass {
//     template <class V> [[gnu::always_inline]] static void run(State&, int n);
//   };
//   onAvx<CombPass, Float8>(state, n);  // or runAt<CombPass, Float4>(state, n)
//
// Which one an object uses is chosen once, at its set-up, from widestIsa().
#pragma once

#include <cstdlib>

#include "core/blocks/Lanes.h"
#include "core/blocks/Lanes8.h"

namespace zelta {

// Instruction sets, narrowest first. `base` is what every build runs: SSE2
// on x86-64, NEON on arm, where Float4 is one register.
enum class Isa { base, avx, avx2, avx512 };

// The widest instruction set this processor and its operating system run,
// within what the environment allows: ZELTA_FOUR_LANES keeps every object
// to `base`, ZELTA_NO_AVX512 to AVX2 at most (so that whole suites, the
// golden bits among them, run at each width). Asked at each object's
// set-up, so that no state is shared between Pd instances.
inline Isa widestIsa() {
#if defined(ZELTA_HAS_LANES8)
  if (!haveLanes8()) return Isa::base;
  if (!haveIntegerLanes8()) return Isa::avx;
  if (haveLanes8Avx512() && haveAvx512dq()) return Isa::avx512;
  return Isa::avx2;
#else
  return Isa::base;
#endif
}

// Kernel::template run<V>(arguments...) in the build's own instruction set.
template <class Kernel, class V, class... A>
[[gnu::always_inline]] inline decltype(auto) runAt(A&&... a) {
  return Kernel::template run<V>(static_cast<A&&>(a)...);
}

#if defined(ZELTA_HAS_LANES8)
// The same with AVX (eight float lanes), AVX2 (eight integer lanes too) and
// AVX-512 (sixteen lanes and thirty-two registers). None has FMA: every
// lane of an operation is the scalar IEEE operation, rounded once.
template <class Kernel, class V, class... A>
__attribute__((target("avx"))) decltype(auto) onAvx(A&&... a) {
  return Kernel::template run<V>(static_cast<A&&>(a)...);
}
template <class Kernel, class V, class... A>
__attribute__((target("avx2"))) decltype(auto) onAvx2(A&&... a) {
  return Kernel::template run<V>(static_cast<A&&>(a)...);
}
#if defined(ZELTA_HAS_LANES8_AVX512)
template <class Kernel, class V, class... A>
__attribute__((target("avx2,avx512f,avx512vl,avx512dq"))) decltype(auto) onAvx512(A&&... a) {
  return Kernel::template run<V>(static_cast<A&&>(a)...);
}
#endif
#endif

}  // namespace zelta
