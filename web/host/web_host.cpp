/*
 * Turns an object's index into a running processor and passes blocks through it. A compile-time
 * table pairs each name with a factory; zw_create uses it to fill a ZwHandle, which the other
 * handle functions then read or change. Callers write samples into the input buffers, run
 * zw_compute, and read the output buffers; zw_set_control writes through the registry's cell
 * pointers between blocks. A handle from zw_create must end in zw_destroy, after which its buffers
 * and paths must not be used.
 */
#include "web/host/web_host.h"

#include <new>

#include "host/memory.h"
#include "web_objects.h"  // generated from objects.json: ZELTA_WEB_OBJECTS(X)

namespace {

using Factory = zelta::dsp* (*)();

template <class T>
zelta::dsp* make() {
  // Storage comes from zelta's allocator, so destroyProcessor pairs it with an explicit destructor
  // call and release, not delete. Release receives the zelta::dsp pointer, so that base must sit
  // at the very start of T.
  void* memory = zelta::allocateZeroed(sizeof(T));
  return memory ? new (memory) T() : nullptr;
}

struct ObjectEntry {
  const char* name;
  Factory factory;
};

// Each listed name becomes one row: Roomwash gives {"Roomwash", &make<zelta::Roomwash>}. The row's
// position is the object index callers pass in, so reordering the list renumbers the objects.
#define ZW_ENTRY(Name) {#Name, &make<zelta::Name>},
const ObjectEntry kObjects[] = {ZELTA_WEB_OBJECTS(ZW_ENTRY)};
#undef ZW_ENTRY
constexpr int kObjectCount = sizeof kObjects / sizeof kObjects[0];

// The listing leaves out elements without a path or a cell; so does the web.
bool listed(const zelta::Element& e) { return e.path && e.cell && e.kind >= 0 && e.kind <= 6; }

// A control number counts listed elements only, not registry slots: if slot 0 is unlisted and
// slots 1 and 2 are listed, control 1 is slot 2. Each lookup scans from the start; a negative or
// too large number gives null.
const zelta::Element* element(const ZwHandle* handle, int control) {
  if (!handle || control < 0) return nullptr;
  int seen = 0;
  for (int i = 0; i < handle->registry->elementCount; ++i) {
    const zelta::Element& e = handle->registry->elements[i];
    if (!listed(e)) continue;
    if (seen++ == control) return &e;
  }
  return nullptr;
}

void destroyProcessor(zelta::dsp* processor) {
  if (!processor) return;
  processor->~dsp();
  zelta::release(processor);
}

}  // namespace

int zw_object_count() { return kObjectCount; }

const char* zw_object_name(int object) {
  return object >= 0 && object < kObjectCount ? kObjects[object].name : nullptr;
}

ZwHandle* zw_create(int object, int rate, int capacity) {
  if (object < 0 || object >= kObjectCount || rate <= 0 || capacity <= 0) return nullptr;
  // Zeroed so that zw_destroy can take a half-built handle: whatever was not reached is still null
  // or 0.
  auto* handle = static_cast<ZwHandle*>(zelta::allocateZeroed(sizeof(ZwHandle)));
  if (!handle) return nullptr;
  handle->capacity = capacity;
  handle->processor = kObjects[object].factory();
  void* registryMemory = zelta::allocate(sizeof(zelta::PdUI));
  if (registryMemory) handle->registry = new (registryMemory) zelta::PdUI(kObjects[object].name, nullptr);
  if (!handle->processor || !handle->registry || !handle->registry->usable()) {
    zw_destroy(handle);
    return nullptr;
  }
  handle->inputs = handle->processor->getNumInputs();
  handle->outputs = handle->processor->getNumOutputs();
  const int channels = handle->inputs + handle->outputs;
  // The extra slot keeps the request above zero bytes for an object with no channels, so null here
  // means failure. Zeroing leaves channels not yet allocated as null if the loop below stops
  // early.
  handle->vectors = static_cast<float**>(zelta::allocateZeroed(sizeof(float*) * (channels + 1)));
  if (!handle->vectors) {
    zw_destroy(handle);
    return nullptr;
  }
  for (int c = 0; c < channels; ++c) {
    handle->vectors[c] = static_cast<float*>(zelta::allocateZeroed(sizeof(float) * capacity));
    if (!handle->vectors[c]) {
      zw_destroy(handle);
      return nullptr;
    }
  }
  // As Pd's binding does at creation: the rate first, then the controls.
  handle->processor->init(rate);
  handle->processor->buildUserInterface(handle->registry);
  return handle;
}

void zw_destroy(ZwHandle* handle) {
  if (!handle) return;
  if (handle->vectors) {
    // The channel counts are stored before vectors is allocated, so they are valid whenever
    // vectors is set.
    for (int c = 0; c < handle->inputs + handle->outputs; ++c) zelta::release(handle->vectors[c]);
    zelta::release(handle->vectors);
  }
  if (handle->registry) {
    handle->registry->~PdUI();
    zelta::release(handle->registry);
  }
  destroyProcessor(handle->processor);
  zelta::release(handle);
}

int zw_inputs(const ZwHandle* handle) { return handle ? handle->inputs : 0; }
int zw_outputs(const ZwHandle* handle) { return handle ? handle->outputs : 0; }

// Uses the same listed() test as element(), so valid control numbers run from 0 to this count
// minus 1.
int zw_control_count(const ZwHandle* handle) {
  if (!handle) return 0;
  int count = 0;
  for (int i = 0; i < handle->registry->elementCount; ++i) count += listed(handle->registry->elements[i]);
  return count;
}

int zw_control_kind(const ZwHandle* handle, int control) {
  const zelta::Element* e = element(handle, control);
  // Unknown controls give -1, because 0 is a valid kind.
  return e ? e->kind : -1;
}
const char* zw_control_path(const ZwHandle* handle, int control) {
  const zelta::Element* e = element(handle, control);
  return e ? e->path : nullptr;
}
float zw_control_value(const ZwHandle* handle, int control) {
  const zelta::Element* e = element(handle, control);
  // An unknown control also reads as 0, so check the number against zw_control_count to tell the
  // two apart.
  return e ? *e->cell : 0.0f;
}
float zw_control_init(const ZwHandle* handle, int control) {
  const zelta::Element* e = element(handle, control);
  return e ? e->init : 0.0f;
}
float zw_control_min(const ZwHandle* handle, int control) {
  const zelta::Element* e = element(handle, control);
  return e ? e->min : 0.0f;
}
float zw_control_max(const ZwHandle* handle, int control) {
  const zelta::Element* e = element(handle, control);
  return e ? e->max : 0.0f;
}
float zw_control_step(const ZwHandle* handle, int control) {
  const zelta::Element* e = element(handle, control);
  return e ? e->step : 0.0f;
}

void zw_set_control(ZwHandle* handle, int control, float value) {
  const zelta::Element* e = element(handle, control);
  // An unknown control is ignored without any report.
  if (e) *e->cell = value;
}

float* zw_input(ZwHandle* handle, int channel) {
  return handle && channel >= 0 && channel < handle->inputs ? handle->vectors[channel] : nullptr;
}
float* zw_output(ZwHandle* handle, int channel) {
  return handle && channel >= 0 && channel < handle->outputs
             ? handle->vectors[handle->inputs + channel]
             : nullptr;
}

int zw_compute(ZwHandle* handle, int count) {
  // With a capacity of 64, a count of 65 returns -1 before the processor runs; a count of 0 is
  // passed on to it.
  if (!handle || count < 0 || count > handle->capacity) return -1;
  handle->processor->compute(count, handle->vectors, handle->vectors + handle->inputs);
  return 0;
}
