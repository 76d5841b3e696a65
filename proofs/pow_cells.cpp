// Writes core/math/pow_cells.inc, the 1/c and log2 c of the 16 subintervals
// of powf's logarithm (core/math/pow.h), by the rule the search for them
// showed: c is the midpoint of the subinterval's first and last float, 1/c
// that rounded to double, log2 c the double nearest -log2 of that double.
// Two cells keep a c of their own: the one holding 1 takes c = 1 (so that
// r = z - 1 is exact), and the one above it the 1/c the search found,
// 0x1.e608cfd9a47acp-1 (c near 1.0534233, off the subinterval's middle; the
// rule's 1/c, 0x1.e573ae5c66190p-1, gives other logarithms than glibc's
// there). That 1/c is written in here, not derived: the search that found it
// (pinning glibc's L(x) by powf results, then solving for 1/c) is not kept,
// and no rule found since gives it. Its log2 c does follow the rule (the
// double nearest -log2 of that 1/c), and is derived here like the others'.
//   build-proofs/proofs/pow_cells > core/math/pow_cells.inc     (git diff then shows no change)
// Build: the CMake target pow_cells (configure with -DZELTA_PROOFS=ON).
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/math/bits.h"

int main() {
  using zelta::floatOf;
  constexpr uint32_t kSplit = 0x3f330000u;  // log.h's kLogSplit
  std::printf("// 1/c and log2 c of the 16 subintervals of powf's logarithm (core/math/pow.h).\n"
              "// Written by proofs/pow_cells: build-proofs/proofs/pow_cells > core/math/pow_cells.inc\n");
  for (uint32_t cell = 0; cell < 16; ++cell) {
    if (cell == 9) {  // holds 1
      std::printf("    {0x1.0000000000000p+0, 0x0.0p+0},\n");
      continue;
    }
    const double first = floatOf(kSplit + (cell << 19));
    const double last = floatOf(kSplit + ((cell + 1) << 19) - 1);
    // The cell above 1 takes the searched 1/c (see above).
    const double inverse = cell == 10 ? 0x1.e608cfd9a47acp-1 : 1.0 / ((first + last) / 2);  // the midpoint is exact
    // 64 bits of log2 are enough here to round it to the nearest double.
    const double log2c = static_cast<double>(-log2l(static_cast<long double>(inverse)));
    std::printf("    {%.13a, %.13a},\n", inverse, log2c);
  }
  return 0;
}
