// sinf, cosf and sincosf, computed in double and rounded to float once.
//
// Below 0.75 in magnitude the argument goes straight into the polynomials;
// up to 120 it is reduced by the nearest multiple n of π/2 in double
// precision (r = x − n·π/2, with one rounding as a fused multiply-add gives
// it); beyond, by the bits of 4/π in 64-bit fixed point (Payne–Hanek), which
// keeps 62 bits of the fraction however large the argument. sin and cos of r
// (|r| ≤ π/4) then come from an odd polynomial of degree 7 and an even one
// of degree 8, picked and signed by n mod 4.
//
// These are not correctly rounded: the polynomials' error reaches 2^-29 of the result, so the
// float differs from the one nearest the true value for about 1 argument in 150 (29 million of
// the 2^32 for sinf). They give the bits of glibc 2.36's functions instead, which zelta's
// outputs are pinned to, at every float: proofs/own_maths checks it
// (build-proofs/proofs/own_maths 8 sin, then with cos).
//
// The cosine's coefficients are the minimax fit of absolute error on [0, π/4], rounded to double
// one at a time from the lowest degree (each the nearest double to the minimax of those still
// free): python3 proofs/trig_coefficients.py cos writes them, kC1..kC3 to the bit. kC4 it gives
// 27 ulps below the committed one; minimax leaves it that loose (the greatest error moves by
// under 2^-78 over the span; the program's comment says why), and so does glibc: the rule's kC4
// gives glibc's bits at every float as well, and so does every kC4 within 1024 ulps of it
// (build-proofs/proofs/trig_search cos 9, some 40 s, searches them and sweeps the rule's and the
// committed one). So kC4 is one of those equivalent points, checked rather than singled out.
//
// The sine's were fitted to glibc's results by a feasibility search that is not kept; they lie
// about 6, 27 and 29 times 2^-27 from the minimax ones by the same rule (python3
// proofs/trig_coefficients.py sine prints both). build-proofs/proofs/trig_search sine 9 (some
// 2 min) derives a set equivalent at every float from the minimax one: the weighted minimax, over
// every float the sine polynomial serves, of the distance to glibc's rounding intervals
// (-0x1.555545995a658p-3, 0x1.110760523218p-7, -0x1.994eb377b1ffap-13, within some 2^-38 of the
// committed set), which gives glibc's bits at every float; the committed set is another such
// point, checked by the same program and by own_maths.
//
// The far cases below are derived: see kFarCases.
#pragma once

#include "core/math/bits.h"

namespace zelta {
namespace zmath {
namespace detail {

// sin r ≈ r + kS1·r³ + kS2·r⁵ + kS3·r⁷, fitted to glibc; proofs/trig_search derives an
// equivalent set (see above) and checks these.
constexpr double kS1 = -0x1.5555459959e1cp-3;
constexpr double kS2 = 0x1.11076051d9323p-7;
constexpr double kS3 = -0x1.994eb350b9be5p-13;

// cos r ≈ 1 + kC1·r² + kC2·r⁴ + kC3·r⁶ + kC4·r⁸. kC1..kC3 written by
// python3 proofs/trig_coefficients.py cos; kC4 one of many equivalent (see above).
constexpr double kC1 = -0x1.ffffffd0c621cp-2;
constexpr double kC2 = 0x1.55553e1068f19p-5;
constexpr double kC3 = -0x1.6c087e89a359dp-10;
constexpr double kC4 = 0x1.99343027bf8c3p-16;

inline double sinPolynomial(double r, double r2) {
  const double r3 = r * r2;
  const double high = kS2 + r2 * kS3;
  const double r5 = r3 * r2;
  const double low = r + r3 * kS1;
  return low + r5 * high;
}

inline double cosPolynomial(double r2) {
  const double r4 = r2 * r2;
  const double high = kC3 + r2 * kC4;
  const double low = 1.0 + r2 * kC1;
  const double r6 = r4 * r2;
  const double c = low + r4 * kC2;
  return c + r6 * high;
}

// π/2 to double precision, and split: the head's 46 bits times n (below
// 2^7) are exact, and so is the tail's product.
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kHalfPiHead = 0x1.921fb54442cp+0;
constexpr double kHalfPiTail = kHalfPi - kHalfPiHead;
constexpr double kTwoOverPiScaled = 0x1.45f306dc9c883p+23;  // 2/π · 2^24

// x − n·π/2 for |x| below 120, n the nearest integer to x·2/π (counted in
// 2^-24 steps, so halves round up), with a single rounding at the end.
inline double reduceNear(float x, int32_t& n) {
  const double xd = x;
  const double scaled = xd * kTwoOverPiScaled;
  n = (static_cast<int32_t>(scaled) + 0x800000) >> 24;
  const double nd = n;
  return (xd - nd * kHalfPiHead) - nd * kHalfPiTail;  // the first difference is exact
}

// 32 bits of 4/π from bit 8·i − 7 on (entry i = ⌊4/π · 2^(8i+7)⌋ mod 2^32).
constexpr uint32_t kFourOverPiBits[24] = {
    0x000000a2, 0x0000a2f9, 0x00a2f983, 0xa2f9836e, 0xf9836e4e, 0x836e4e44,
    0x6e4e4415, 0x4e441529, 0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1,
    0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0, 0x34ddc0db, 0xddc0db62,
    0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041,
};

// |x| − n·π/2 for a finite |x| of 120 or more (magnitude bits `bits`): the
// mantissa times 96 bits of 4/π chosen by the exponent leaves, in 64-bit
// fixed point, |x|·2/π modulo 4 with 62 bits of fraction.
inline double reduceFar(uint32_t bits, int32_t& n) {
  const uint32_t* window = &kFourOverPiBits[(bits >> 26) & 15];
  const uint32_t shift = (bits >> 23) & 7;
  const uint32_t mantissa = ((bits & 0x7fffff) | 0x800000) << shift;
  const uint64_t top = static_cast<uint64_t>(mantissa * window[0]) << 32;  // mod 2^32: whole turns drop
  const uint64_t middle = static_cast<uint64_t>(mantissa) * window[4];
  const uint64_t bottom = static_cast<uint64_t>(mantissa) * window[8];
  uint64_t fixed = ((bottom >> 32) | top) + middle;  // quadrants in the top 2 bits
  const uint64_t quadrant = (fixed + (1ull << 61)) >> 62;
  fixed -= quadrant << 62;                           // the signed remainder
  n = static_cast<int32_t>(quadrant);
  return static_cast<double>(static_cast<int64_t>(fixed)) * 0x1.921fb54442d18p-62;
}

// The magnitudes, of all the floats from 120 up, at which glibc 2.36's
// sinf or cosf differs from the exact reduction above: its own far
// reduction keeps a little less of the fraction, and here the value lies
// within a few hundred double ulps of a rounding midpoint, so the float
// rounds the other way. Their results, from glibc: magnitude bits, sinf and
// cosf bits (cos is even, sin odd, so one entry serves both signs). Written
// by proofs/exception_tables, a sweep of every float from 120 up against the
// C library (`exception_tables far`; its comment gives the diff against
// this table); proofs/own_maths then checks every float.
struct FarCase {
  uint32_t magnitude, sine, cosine;
};
constexpr FarCase kFarCases[] = {
    {0x4368d704, 0x3eb55879, 0x3f6f6784},  // 0x1.d1ae08p+7
    {0x4436bec9, 0x3f58cc6b, 0xbf082421},  // 0x1.6d7d92p+9
    {0x45cc6f5f, 0x3f67089f, 0x3edc8a2b},  // 0x1.98debep+12
    {0x4666decf, 0xbf363135, 0xbf33d6bc},  // 0x1.cdbd9ep+13
    {0x47498131, 0x3e73710d, 0x3f78a912},  // 0x1.930262p+15
    {0x499cd45a, 0xbf347e76, 0x3f358b0c},  // 0x1.39a8b4p+20
    {0x4abef5fd, 0x3f646586, 0x3ee74422},  // 0x1.7debfap+22
    {0x4b666c6b, 0x3f3ee743, 0xbf2a9040},  // 0x1.ccd8d6p+23
    {0x4c26a994, 0x3f5a152b, 0x3f06130b},  // 0x1.4d5328p+25
    {0x4cf4fa94, 0x3f6dc3d2, 0xbebdc6f6},  // 0x1.e9f528p+26
    {0x4d67b3a5, 0x3f08ebcc, 0xbf584e89},  // 0x1.cf674ap+27
    {0x4d8f9c7e, 0x3ef01947, 0xbf621b44},  // 0x1.1f38fcp+28
    {0x4ec92991, 0xbf3777d1, 0x3f32897c},  // 0x1.925322p+30
    {0x4ecaf6d3, 0xbf336428, 0xbf36a207},  // 0x1.95eda6p+30
    {0x4f64a0c8, 0xbf60c81f, 0x3ef5061f},  // 0x1.c9419p+31
    {0x511f3675, 0x3eeef6a8, 0x3f62682f},  // 0x1.3e6ceap+35
    {0x513e8ade, 0x3f3d4336, 0xbf2c61e4},  // 0x1.7d15bcp+35
    {0x5142902c, 0xbf3415cb, 0xbf35f2e1},  // 0x1.852058p+35
    {0x528cdd6b, 0x3f3a8a0f, 0xbf2f535f},  // 0x1.19bad6p+38
    {0x532ebd67, 0x3f31291f, 0xbf38cc28},  // 0x1.5d7acep+39
    {0x539f507d, 0x3f388c1e, 0x3f316bd3},  // 0x1.3ea0fap+40
    {0x543e9690, 0xbf4f3dc9, 0xbf164a31},  // 0x1.7d2d2p+41
    {0x548d73eb, 0xbf2b1edc, 0xbf3e6779},  // 0x1.1ae7d6p+42
    {0x552f4f90, 0xbf2765da, 0x3f41af69},  // 0x1.5e9f2p+43
    {0x56ec64a5, 0x3edcf6f8, 0xbf66eea0},  // 0x1.d8c94ap+46
    {0x59a39127, 0xbf3663c5, 0x3f33a374},  // 0x1.47224ep+52
    {0x59d682cd, 0xbf10c4bc, 0x3f53229e},  // 0x1.ad059ap+52
    {0x59d6a17a, 0xbf2e1198, 0xbf3bb677},  // 0x1.ad42f4p+52
    {0x5b70b8f1, 0x3f2800c4, 0x3f412919},  // 0x1.e171e2p+55
    {0x5c12de63, 0x3f3236dc, 0xbf37c814},  // 0x1.25bcc6p+57
    {0x5c3101dc, 0x3f56fed2, 0x3f0af89e},  // 0x1.6203b8p+57
    {0x5c3cd28e, 0xbf711f88, 0x3eabfedd},  // 0x1.79a51cp+57
    {0x5d7954d7, 0xbf344f7f, 0xbf35b9b2},  // 0x1.f2a9aep+59
    {0x5e8322d9, 0xbf342863, 0x3f35e077},  // 0x1.0645b2p+62
    {0x5ed7bad8, 0xbf28e962, 0x3f405dd0},  // 0x1.af75bp+62
    {0x5eeb00d2, 0x3f632ca1, 0x3eec084c},  // 0x1.d601a4p+62
    {0x5ffc6c29, 0xbef89d3f, 0xbf5fcb42},  // 0x1.f8d852p+64
    {0x6037df69, 0x3f3735c6, 0xbf32cd41},  // 0x1.6fbed2p+65
    {0x60c694da, 0x3f3af55a, 0xbf2ee0f1},  // 0x1.8d29b4p+66
    {0x60e27d4b, 0xbf6df466, 0xbebcd2cc},  // 0x1.c4fa96p+66
    {0x639aebcd, 0x3f05a52c, 0x3f5a5891},  // 0x1.35d79ap+72
    {0x63e5ac91, 0x3f31e7d4, 0xbf381497},  // 0x1.cb5922p+72
    {0x6636b07d, 0x3ee3ab25, 0xbf654c65},  // 0x1.6d60fap+77
    {0x6664a008, 0xbf3148c4, 0xbf38adcc},  // 0x1.c9401p+77
    {0x66bccad6, 0xbf3b632d, 0x3f2e6b3e},  // 0x1.7995acp+78
    {0x66fbf8c2, 0x3eff818f, 0x3f5dd84c},  // 0x1.f7f184p+78
    {0x67ccbc71, 0x3e3d9cb8, 0x3f7b92ad},  // 0x1.9978e2p+80
    {0x6a6b9ef8, 0xbf40d425, 0xbf28623f},  // 0x1.d73dfp+85
    {0x6bb9ea2d, 0xbf353492, 0x3f34d547},  // 0x1.73d45ap+88
    {0x6c41b9d9, 0x3f300f21, 0xbf39d8e4},  // 0x1.8373b2p+89
    {0x6e193d43, 0xbf5f9eb2, 0xbef93d6d},  // 0x1.327a86p+93
    {0x6eb43b13, 0xbe2afc50, 0x3f7c67ea},  // 0x1.687626p+94
    {0x6ff1f8a0, 0x3f587d44, 0x3f08a1dd},  // 0x1.e3f14p+96
    {0x70127003, 0xbf33d0e1, 0xbf3636fc},  // 0x1.24e006p+97
    {0x71511f06, 0xbf3ac557, 0x3f2f1437},  // 0x1.a23e0cp+99
    {0x71665e63, 0x3f2e8a76, 0xbf3b4619},  // 0x1.ccbcc6p+99
    {0x727b68c8, 0x3f5e42cd, 0xbefe0e42},  // 0x1.f6d19p+101
    {0x72c76e75, 0xbf2f9e58, 0xbf3a437b},  // 0x1.8edceap+102
    {0x73718a65, 0x3f5dcba6, 0x3effad75},  // 0x1.e314cap+103
    {0x73d72757, 0x3f2baaf2, 0xbf3de936},  // 0x1.ae4eaep+104
    {0x7447e429, 0xbf5f13b6, 0xbefb2db0},  // 0x1.8fc852p+105
    {0x74b56493, 0xbf328bf1, 0xbf37756d},  // 0x1.6ac926p+106
    {0x76268ccd, 0x3f5467cd, 0xbf0ee5f6},  // 0x1.4d199ap+109
    {0x76de3fd4, 0x3f3d5a47, 0x3f2c488d},  // 0x1.bc7fa8p+110
    {0x7793ac42, 0x3f2c1603, 0x3f3d8837},  // 0x1.275884p+112
    {0x77c89560, 0xbf32dbc1, 0x3f37279e},  // 0x1.912acp+112
    {0x781c209a, 0x3f5f8039, 0x3ef9aaab},  // 0x1.384134p+113
    {0x781facda, 0x3f34c32f, 0xbf35469f},  // 0x1.3f59b4p+113
    {0x797b40c6, 0x3f143dec, 0x3f50b60e},  // 0x1.f6818cp+115
    {0x79991f08, 0xbf73855d, 0x3e9de7d7},  // 0x1.323e1p+116
    {0x79d50d64, 0xbf3418df, 0xbf35efd5},  // 0x1.aa1ac8p+116
    {0x7ada6e39, 0x3f48fc43, 0x3f1e8f09},  // 0x1.b4dc72p+118
    {0x7bfbee41, 0xbf01c9b9, 0x3f5ca91a},  // 0x1.f7dc82p+120
    {0x7c5b5719, 0xbf299ce6, 0xbf3fbf9a},  // 0x1.b6ae32p+121
    {0x7cc49509, 0x3f57ba9d, 0xbf09d465},  // 0x1.892a12p+122
    {0x7e247196, 0x3f4f9dc1, 0x3f15c581},  // 0x1.48e32cp+125
    {0x7f12a651, 0x3f32676f, 0xbf3798ee},  // 0x1.254ca2p+127
};

inline const FarCase* farCase(uint32_t magnitude) {
  // Binary search: the table is sorted by magnitude.
  int low = 0, high = static_cast<int>(sizeof kFarCases / sizeof kFarCases[0]);
  while (low < high) {
    const int middle = (low + high) / 2;
    if (kFarCases[middle].magnitude < magnitude) low = middle + 1;
    else high = middle;
  }
  const bool found = low < static_cast<int>(sizeof kFarCases / sizeof kFarCases[0]) &&
                     kFarCases[low].magnitude == magnitude;
  return found ? &kFarCases[low] : nullptr;
}

// The quiet NaN of sinf(±inf) and cosf(±inf) on x86-64, and a NaN argument
// quieted: fixed here rather than left to the machine's default NaN.
inline float invalidOf(float x) {
  const uint32_t b = bitsOf(x);
  return (b & 0x7fffffff) == 0x7f800000 ? floatOf(0xffc00000u) : floatOf(b | 0x400000u);
}

// r and the quadrant n of any finite x of magnitude 0.75 or more; for the
// far range r and n belong to |x| and `flip` says so.
inline double reduce(float x, int32_t& n, bool& flip) {
  const uint32_t b = bitsOf(x);
  if (top12(x) < top12(120.0f)) {
    flip = false;
    return reduceNear(x, n);
  }
  flip = (b >> 31) != 0;
  return reduceFar(b & 0x7fffffff, n);
}

// sinf and cosf before their one rounding to float, for |x| below 120.
inline double sinWide(float x) {
  if (top12(x) < top12(0.75f)) {
    const double xd = x;
    return sinPolynomial(xd, xd * xd);
  }
  int32_t n;
  const double r = reduceNear(x, n);
  const double y = (n & 1) ? cosPolynomial(r * r) : sinPolynomial(r, r * r);
  return (n & 2) ? -y : y;
}
inline double cosWide(float x) {
  if (top12(x) < top12(0.75f)) {
    const double xd = x;
    return cosPolynomial(xd * xd);
  }
  int32_t n;
  const double r = reduceNear(x, n);
  const double y = (n & 1) ? sinPolynomial(r, r * r) : cosPolynomial(r * r);
  return ((n + 1) & 2) ? -y : y;
}

// sin and cos of r + n·π/2 from s = sin r and c = cos r (n mod 4 counts).
inline void turnByQuadrants(int32_t n, double& s, double& c) {
  if (n & 1) {
    const double t = s;
    s = c;
    c = -t;
  }
  if (n & 2) {
    s = -s;
    c = -c;
  }
}

}  // namespace detail

inline float sinf(float x) {
  using namespace detail;
  if (top12(x) < top12(0.75f)) {
    if (top12(x) < top12(0x1p-12f)) return x;  // sin x = x to float precision
    const double xd = x;
    return static_cast<float>(sinPolynomial(xd, xd * xd));
  }
  if (top12(x) >= top12(__builtin_inff())) return invalidOf(x);
  int32_t n;
  bool flip;
  const double r = reduce(x, n, flip);
  double y = (n & 1) ? cosPolynomial(r * r) : sinPolynomial(r, r * r);
  if (((n & 2) != 0) != flip) y = -y;
  if (top12(x) >= top12(120.0f) && nearFloatMidpoint(y))
    if (const FarCase* c = farCase(bitsOf(x) & 0x7fffffff))
      return floatOf(c->sine ^ (bitsOf(x) & 0x80000000u));
  return static_cast<float>(y);
}

inline float cosf(float x) {
  using namespace detail;
  if (top12(x) < top12(0.75f)) {
    if (top12(x) < top12(0x1p-12f)) return 1.0f;
    const double xd = x;
    return static_cast<float>(cosPolynomial(xd * xd));
  }
  if (top12(x) >= top12(__builtin_inff())) return invalidOf(x);
  int32_t n;
  bool flip;
  const double r = reduce(x, n, flip);
  double y = (n & 1) ? sinPolynomial(r, r * r) : cosPolynomial(r * r);
  if (((n + 1) & 2) != 0) y = -y;  // cos(r + n·π/2): −sin, −cos, sin for n = 1, 2, 3
  if (top12(x) >= top12(120.0f) && nearFloatMidpoint(y))
    if (const FarCase* c = farCase(bitsOf(x) & 0x7fffffff)) return floatOf(c->cosine);
  return static_cast<float>(y);
}

// sinf and cosf of one argument, sharing the reduction.
inline void sincosf(float x, float* sine, float* cosine) {
  using namespace detail;
  if (top12(x) < top12(0.75f)) {
    if (top12(x) < top12(0x1p-12f)) {
      *sine = x;
      *cosine = 1.0f;
      return;
    }
    const double xd = x;
    const double x2 = xd * xd;
    *sine = static_cast<float>(sinPolynomial(xd, x2));
    *cosine = static_cast<float>(cosPolynomial(x2));
    return;
  }
  if (top12(x) >= top12(__builtin_inff())) {
    *sine = *cosine = invalidOf(x);
    return;
  }
  int32_t n;
  bool flip;
  const double r = reduce(x, n, flip);
  const double r2 = r * r;
  double s = sinPolynomial(r, r2);
  double c = cosPolynomial(r2);
  turnByQuadrants(n, s, c);
  if (flip) s = -s;
  if (top12(x) >= top12(120.0f) && (nearFloatMidpoint(s) || nearFloatMidpoint(c)))
    if (const FarCase* listed = farCase(bitsOf(x) & 0x7fffffff)) {
      *sine = floatOf(listed->sine ^ (bitsOf(x) & 0x80000000u));
      *cosine = floatOf(listed->cosine);
      return;
    }
  *sine = static_cast<float>(s);
  *cosine = static_cast<float>(c);
}

}  // namespace zmath
}  // namespace zelta
