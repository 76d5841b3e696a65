// What a deliverable's own unit needs: ZELTA_EXTERNAL(Name) defines the one
// exported symbol, Name_tilde_setup, which registers the Pd class "Name~"
// for the processor class Name.
#pragma once

#include <cstddef>
#include <new>

#include "core/dsp.h"
#include "host/memory.h"

namespace zelta {

using Factory = dsp* (*)();

// Registers the class; called once from the deliverable's set-up routine.
// processorSize is sizeof the processor class: the binding copies control
// cells between the copies a multichannel signal runs, and a class set up
// without it stays single-channel.
void setup(const char* name, Factory factory, std::size_t processorSize = 0);

// Creates a zero-filled processor of class T through the host's allocation
// seam, or returns null when the allocation fails.
template <class T>
dsp* create() {
  void* memory = allocateZeroed(sizeof(T));
  if (!memory) return nullptr;
  return new (memory) T();
}

}  // namespace zelta

#define ZELTA_EXTERNAL(Name)                                                 \
  extern "C" __attribute__((visibility("default"))) void Name##_tilde_setup( \
      void) {                                                                \
    zelta::setup(#Name, &zelta::create<zelta::Name>, sizeof(zelta::Name));   \
  }
