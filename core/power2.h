// x squared in single precision, shared by several processors.
#pragma once

namespace zelta {

inline float zeltapower2_f(float x) { return x * x; }

}  // namespace zelta
