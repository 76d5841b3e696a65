// log2f and logf, computed in double and rounded to float once.
//
// x = 2^k · z with z in [0.699, 1.398) (the split taken at the bits of
// 0x3f330000, so that k and z come from integer operations on x's bits);
// the top 4 bits of z's mantissa offset pick one of 16 subintervals, each
// with a point c near its middle: log2 x = k + log2 c + log2(1 + r),
// r = z/c − 1 (|r| below about 1/30), and log2(1 + r) from a quartic in r.
// The subinterval holding 1 takes c = 1, so that r = z − 1 is exact and the
// result keeps its relative precision near x = 1.
//
// Not correctly rounded: the quartic's error reaches about 2^-25 of the
// result, and glibc 2.36's log2f, whose bits zelta's outputs are pinned to,
// rounds the same way only with its own c, log2 c and coefficients. Those
// are not published as numbers, so they were recovered from its results:
// the quartic from the subinterval holding 1 (where c = 1), then each other
// subinterval's 1/c and log2 c, as the values for which every result of
// that subinterval, over a sample of binades, rounds as glibc's does (a
// feasibility search). proofs/own_maths then checks every float
// (build-proofs/proofs/own_maths 8 log). The quartics (kL1..kL4,
// kN2..kN4) and the log2 c and ln c of log2_cells.inc and log_cells.inc are
// derived as equivalent sets, not to the bit: proofs/log_search
// (`taskset -c 2-10 build-proofs/proofs/log_search log2 9`, and `log` for
// logf, some 80 s each) holds each 1/c and logf's listed exceptions as
// committed and takes the weighted minimax, over every float the quartic
// serves, of the distance to glibc's rounding intervals (a linear program
// in the 19 or 18 values; for logf six floats, at which the double
// evaluation's roundings decide, then fitted with those roundings); that
// set gives glibc's bits at every float, default mode and flush-to-zero,
// and so does the committed one, which the same sweep checks. The two lie some 70 to 2100 ulps apart on each log2 c
// or ln c and further on the coefficients (kL4 by 6e-7 of its value, kN4
// by 2e-7): glibc pins them no closer, and the committed values are another
// point of the region in which every result matches (found by a feasibility
// search whose programs are not kept). Not derived: the 1/c of both tables.
// They follow no rule found (each of them but 1's lies some 10^8 ulps or
// more from the double nearest the inverse of its subinterval's midpoint,
// which log_search prints, and each log2 c or ln c tens to thousands of
// double ulps from the logarithm of its own 1/c, unlike powf's cells in
// pow.h), so they are checked, by own_maths, and not derived. The listed
// exceptions below are derived (proofs/exception_tables).
#pragma once

#include "core/math/bits.h"

namespace zelta {
namespace zmath {
namespace detail {

struct LogCell {
  double inverse;  // 1 / c
  double log2c;    // log2 c
};
constexpr LogCell kLog2Cells[16] = {
#include "core/math/log2_cells.inc"
};

// log2(1 + r) ≈ kL1·r + kL2·r² + kL3·r³ + kL4·r⁴.
constexpr double kL1 = 0x1.715475f35ca15p+0;
constexpr double kL2 = -0x1.715479fddffe5p-1;
constexpr double kL3 = 0x1.ecabf4bd388fbp-2;
constexpr double kL4 = -0x1.712b99f639aefp-2;

constexpr uint32_t kLogSplit = 0x3f330000u;  // bits of 0.69921875

// x = 2^k · z, z in [0.699, 1.398), and the cell of z, for the bits of a
// positive normal float (or a subnormal's bits scaled by 2^23 with 23 taken
// off the exponent field, which may then wrap: the arithmetic shift gives k
// its true value all the same).
struct LogSplit {
  int cell;   // 0..15, by the top 4 bits of z's offset from the split
  int32_t k;  // the power of two
  double z;   // exact
};
inline LogSplit splitForLog(uint32_t bits) {
  const uint32_t offset = bits - kLogSplit;
  return {static_cast<int>((offset >> 19) % 16),
          static_cast<int32_t>(offset) >> 23,  // arithmetic shift: floor
          floatOf(bits - (offset & 0xff800000u))};
}

// log2f before its rounding, for the bits of a positive normal float.
inline double log2Wide(uint32_t bits) {
  const LogSplit x = splitForLog(bits);
  const double r = x.z * kLog2Cells[x.cell].inverse - 1.0;
  const double y0 = kLog2Cells[x.cell].log2c + static_cast<double>(x.k);
  const double r2 = r * r;
  double y = kL3 * r + kL2;
  y = kL4 * r2 + y;
  const double p = kL1 * r + y0;
  return y * r2 + p;
}

// logf: the same split, its own cells (1/c, ln c) and a quartic with a
// leading coefficient of 1: ln x = k·ln 2 + ln c + r + kN2·r² + kN3·r³ +
// kN4·r⁴. Its cells and coefficients were found as log2f's were.
constexpr LogCell kLogCells[16] = {
#include "core/math/log_cells.inc"
};
constexpr double kN2 = -0x1.ffffef1f1786ep-2;
constexpr double kN3 = 0x1.5575b0b52b5eep-2;
constexpr double kN4 = -0x1.00ea510c29effp-2;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;

// logf before its rounding, for the bits of a positive normal float.
inline double logWide(uint32_t bits) {
  const LogSplit x = splitForLog(bits);
  const double r = x.z * kLogCells[x.cell].inverse - 1.0;
  const double y0 = kLogCells[x.cell].log2c + static_cast<double>(x.k) * kLn2;
  const double r2 = r * r;
  double y = kN3 * r + kN2;
  y = kN4 * r2 + y;
  return y * r2 + (y0 + r);
}

// The arguments at which logf's value lies within a few double ulps of a
// rounding midpoint and glibc's, by last-bit differences of its own
// evaluation, falls on the other side: argument bits, glibc's result bits.
// Written by proofs/exception_tables (`exception_tables log`), a sweep of
// every positive float against the C library.
struct LogCase {
  uint32_t argument, result;
};
constexpr LogCase kLogCases[] = {
    {0x18a3665d, 0xc2574905},  // 0x1.46ccbap-78
    {0x3322e83d, 0xc188b343},  // 0x1.45d07ap-25
    {0x3592f3a9, 0xc15b9911},  // 0x1.25e752p-20
    {0x37e5316a, 0xc1282009},  // 0x1.ca62d4p-16
    {0x39ca897c, 0xc0fb7be4},  // 0x1.9512f8p-12
    {0x3f7d3813, 0xbc32f48a},  // 0x1.fa7026p-1
    {0x3f87278f, 0x3d5ec678},  // 0x1.0e4f1ep+0
    {0x3f99c808, 0x3e3be7dd},  // 0x1.33901p+0
    {0x3fa1a0a3, 0x3e6edcc0},  // 0x1.434146p+0
    {0x3fb0f6d9, 0x3ea5d882},  // 0x1.61edb2p+0
    {0x4012e5fb, 0x3f54b319},  // 0x1.25cbf6p+1
    {0x42843f1f, 0x408620f1},  // 0x1.087e3ep+6
    {0x443c215a, 0x40d3f321},  // 0x1.7842b4p+9
    {0x47c7cc65, 0x413891f4},  // 0x1.8f98cap+16
    {0x48229b7e, 0x41405d6e},  // 0x1.4536fcp+17
    {0x4ed3d59d, 0x41aa62b1},  // 0x1.a7ab3ap+30
    {0x500fd9bd, 0x41b7ecc1},  // 0x1.1fb37ap+33
    {0x5165586f, 0x41c6bf2e},  // 0x1.cab0dep+35
};

}  // namespace detail

// The one float at which the quartic's value lies exactly on a rounding
// midpoint and glibc's, by a last-bit difference of its evaluation, just
// off it: log2f(0x1.f626dep-1). Written by proofs/exception_tables
// (`exception_tables log2`, which prints these two lines).
constexpr uint32_t kLog2TieArgument = 0x3f7b136fu;
constexpr uint32_t kLog2TieResult = 0xbce58a95u;  // -0x1.cb152ap-6

// log2 x: -inf for ±0, NaN for negative x, +inf for +inf.
inline float log2f(float x) {
  using namespace detail;
  uint32_t bits = bitsOf(x);
  if (bits == 0x3f800000u) return 0.0f;
  if (bits == kLog2TieArgument) return floatOf(kLog2TieResult);
  if (bits - 0x00800000u >= 0x7f800000u - 0x00800000u) {
    // Zero, subnormal, negative, infinite or NaN.
    if ((bits & 0x7fffffffu) == 0) return -__builtin_inff();
    if (bits == 0x7f800000u) return x;
    if ((bits >> 31) || (bits & 0x7fffffffu) > 0x7f800000u)
      return (bits & 0x7fffffffu) > 0x7f800000u ? floatOf(bits | 0x400000u) : floatOf(0xffc00000u);
    // Subnormal: scaled into the normal range first (with denormals-are-
    // zero the product is 0, and the result follows from those bits as the
    // C library's does).
    bits = bitsOf(x * 0x1p23f) - (23u << 23);
  }
  return static_cast<float>(log2Wide(bits));
}

// ln x: -inf for ±0, NaN for negative x, +inf for +inf.
inline float logf(float x) {
  using namespace detail;
  uint32_t bits = bitsOf(x);
  if (bits == 0x3f800000u) return 0.0f;
  if (bits - 0x00800000u >= 0x7f800000u - 0x00800000u) {
    if ((bits & 0x7fffffffu) == 0) return -__builtin_inff();
    if (bits == 0x7f800000u) return x;
    if ((bits >> 31) || (bits & 0x7fffffffu) > 0x7f800000u)
      return (bits & 0x7fffffffu) > 0x7f800000u ? floatOf(bits | 0x400000u) : floatOf(0xffc00000u);
    bits = bitsOf(x * 0x1p23f) - (23u << 23);  // subnormal, as in log2f
  }
  const double y = logWide(bits);
  if (nearFloatMidpoint(y)) {
    // Perhaps a listed argument (sorted): a binary search.
    constexpr int kCount = sizeof kLogCases / sizeof kLogCases[0];
    int low = 0, high = kCount;
    while (low < high) {
      const int middle = (low + high) / 2;
      if (kLogCases[middle].argument < bits) low = middle + 1;
      else high = middle;
    }
    if (low < kCount && kLogCases[low].argument == bits) return floatOf(kLogCases[low].result);
  }
  return static_cast<float>(y);
}

}  // namespace zmath
}  // namespace zelta
