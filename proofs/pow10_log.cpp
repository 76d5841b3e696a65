// Writes pow10f's L (core/math/pow.h's kLog2Of10): powf's own logarithm of
// 10, zmath's powLog2 of the float 10, which is the double glibc 2.36's
// powf multiplies the exponent by for a base of 10. It comes from the
// quintic kP1..kP5 and the cell of 1.25 (pow_cells.inc's cell 13, which
// proofs/pow_cells derives), so it is as derivable as those are: the quintic
// is from a search that is not kept. Prints the line as pow.h holds it:
//   diff <(build-proofs/proofs/pow10_log) <(grep 'constexpr double kLog2Of10 = ' core/math/pow.h)
// shows nothing. It also prints, on stderr, how far L is from the double
// nearest log2 10 (in ulps). proofs/own_maths ("powf(10, x) as pow10f")
// then checks every float exponent against the C library.
// Build: the CMake target pow10_log (configure with -DZELTA_PROOFS=ON).
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/math/maths.h"

int main() {
  using namespace zelta::zmath::detail;
  const double l = powLog2(zelta::bitsOf(10.0f));
  std::printf("constexpr double kLog2Of10 = %a;\n", l);
  const double nearest = static_cast<double>(log2l(10.0L));
  std::fprintf(stderr, "powf's log2 10 is %+.0f ulps from the nearest double, %a\n",
               (l - nearest) / (std::nextafter(nearest, 4.0) - nearest), nearest);
  return 0;
}
