// zelta's own single-precision maths: expf, exp2f, powf(10, x), sinf, cosf,
// sincosf, log2f and logf with the bits glibc 2.36 gives on x86-64 for every
// float argument, so that no output depends on the platform's C library
// (docs/maths.md). Standard library only. sqrtf and fmodf are exact in IEEE
// arithmetic everywhere; the compander's general powf is still the C
// library's.
#pragma once

#include "core/math/exp.h"
#include "core/math/pow.h"
#include "core/math/trig.h"
#include "core/math/log.h"
#include "core/libm4.h"
