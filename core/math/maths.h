// zelta's own single-precision maths: every libm function the processors
// call, with the bits glibc 2.36 gives on x86-64 for every float argument, so
// that no output depends on the platform's C library. Standard library only.
#pragma once

#include "core/math/exp.h"
#include "core/math/pow.h"
#include "core/math/trig.h"
#include "core/math/log.h"
#include "core/libm4.h"
