// Writes core/math/pow_cells.inc, the 1/c and log2 c of the 16 subintervals
// of powf's logarithm (core/math/pow.h), by the rule the search for them
// showed: c is the midpoint of the subinterval's first and last float, 1/c
// that rounded to double, log2 c the double nearest -log2 of that double.
// Two cells keep values of their own: the one holding 1 takes c = 1 (so that
// r = z - 1 is exact), and the one above it the pair the search found (the
// rule's pair, 0x1.e573ae5c66190p-1 and 0x1.3aa2e7ef9fe13p-4, gives other
// logarithms than glibc's there; the search itself is not kept).
//   pow_cells > core/math/pow_cells.inc     (git diff then shows no change)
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
    if (cell == 10) {  // from the search
      std::printf("    {0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4},\n");
      continue;
    }
    const double first = floatOf(kSplit + (cell << 19));
    const double last = floatOf(kSplit + ((cell + 1) << 19) - 1);
    const double inverse = 1.0 / ((first + last) / 2);  // the midpoint is exact
    // 64 bits of log2 are enough here to round it to the nearest double.
    const double log2c = static_cast<double>(-log2l(static_cast<long double>(inverse)));
    std::printf("    {%.13a, %.13a},\n", inverse, log2c);
  }
  return 0;
}
