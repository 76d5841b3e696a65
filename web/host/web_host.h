// The web host: every processor behind a few C functions, for JavaScript
// (the page, its AudioWorklet) and for the native reference program that the
// browser's samples are compared with. A handle owns one processor, its
// control registry and one block of buffers per input and output, all
// allocated at creation: computing a block allocates nothing.
#pragma once

#include "core/dsp.h"
#include "host/PdUI.h"

#if defined(__EMSCRIPTEN__)
#define ZW_EXPORT extern "C" __attribute__((used, visibility("default")))
#else
#define ZW_EXPORT extern "C"
#endif

struct ZwHandle {
  zelta::dsp* processor;
  zelta::PdUI* registry;
  int inputs;
  int outputs;
  int capacity;    // samples per buffer: the longest block compute takes
  float** vectors;  // inputs then outputs, capacity samples each
};

// The objects, in objects.json's order.
ZW_EXPORT int zw_object_count();
ZW_EXPORT const char* zw_object_name(int object);  // "Roomwash"

// A processor of the object made for the rate, with buffers of capacity
// samples, its controls at their defaults; null when out of memory or the
// object is unknown.
ZW_EXPORT ZwHandle* zw_create(int object, int rate, int capacity);
ZW_EXPORT void zw_destroy(ZwHandle* handle);
ZW_EXPORT int zw_inputs(const ZwHandle* handle);
ZW_EXPORT int zw_outputs(const ZwHandle* handle);

// The controls as the bang listing gives them, in its order: kind (a
// zelta::ControlKind), path, current value, default, min, max, step.
ZW_EXPORT int zw_control_count(const ZwHandle* handle);
ZW_EXPORT int zw_control_kind(const ZwHandle* handle, int control);
ZW_EXPORT const char* zw_control_path(const ZwHandle* handle, int control);
ZW_EXPORT float zw_control_value(const ZwHandle* handle, int control);
ZW_EXPORT float zw_control_init(const ZwHandle* handle, int control);
ZW_EXPORT float zw_control_min(const ZwHandle* handle, int control);
ZW_EXPORT float zw_control_max(const ZwHandle* handle, int control);
ZW_EXPORT float zw_control_step(const ZwHandle* handle, int control);
// Stored as given, like a control message in Pd: not limited to the range.
ZW_EXPORT void zw_set_control(ZwHandle* handle, int control, float value);

// Buffer of input or output channel, capacity samples.
ZW_EXPORT float* zw_input(ZwHandle* handle, int channel);
ZW_EXPORT float* zw_output(ZwHandle* handle, int channel);
// One block of count <= capacity samples from the input buffers into the
// output buffers; returns 0, or -1 when count is out of range.
ZW_EXPORT int zw_compute(ZwHandle* handle, int count);
