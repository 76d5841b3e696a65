// zelta's own single-precision maths: expf, exp2f, powf(10, x), powf(x, y),
// sinf, cosf, sincosf, log2f and logf with the bits glibc 2.36 gives on
// x86-64 (for every float argument; powf over the pairs its proof covers),
// so that no output depends on the platform's C library (docs/maths.md).
// Standard library only. sqrtf and fmodf are exact in IEEE arithmetic
// everywhere.
#pragma once

#include "core/math/exp.h"
#include "core/math/pow.h"
#include "core/math/trig.h"
#include "core/math/log.h"
#include "core/libm4.h"
