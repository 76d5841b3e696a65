// The Pd class of a deliverable: set-up, creation and deletion of objects.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

#include <cstdio>
#include <cstring>
#include <new>

#include "host/memory.h"
#include "core/numeric.h"
#include "host/zelta.h"

t_class* zelta_class;
t_symbol* zelta_kind_symbols[7];
zelta_multiout_fn zelta_multiout;
std::size_t zelta_processor_size;

// Pd 0.54's class flag for objects that take multichannel signals; older
// headers do not have it, and older Pd must not be given it.
#ifndef CLASS_MULTICHANNEL
#define CLASS_MULTICHANNEL 0x10
#endif

#if !defined(_WIN32) && !defined(__APPLE__)
// Pd 0.54's signal_setmultiout, as a weak reference: the loader binds it
// when the running Pd has it and leaves it null otherwise, so that a module
// built here also loads into Pd 0.53 and older. Looking it up with dlsym
// instead would tie every binary to glibc 2.34, where libdl moved into libc.
// The loader searches the same objects as for class_new, so a libpd host
// gives its signal_setmultiout just as the pd program does.
extern "C" __attribute__((weak, visibility("default"))) void signal_setmultiout(
    t_signal** signal, int channels);
#endif

namespace zelta {

namespace {

const char* processorName;  // "Monorepeat"
const char* objectName;     // "Monorepeat~"
zelta::Factory createProcessor;

void destroyProcessor(dsp* processor) {
  if (!processor) return;
  processor->~dsp();
  zelta::release(processor);
}

#if defined(__APPLE__)
// Pd's signal_setmultiout, weak: where the running Pd (before 0.54) lacks
// it, the loader leaves it null. Named apart from the declaration of newer
// headers, which is not weak.
extern "C" void weakSetmultiout(t_signal** signal, int channels)
    __asm__("_signal_setmultiout") __attribute__((weak_import));
#endif

// The running Pd's signal_setmultiout, when it takes multichannel signals:
// decided here, at load time, so that one binary serves Pd 0.53 and later.
// Pd 0.51 to 0.53 have no such function; a later Pd always has it, but only
// Pd 0.54 and later may be given the class flag that asks for it.
zelta_multiout_fn findMultiout() {
  int major = 0, minor = 0, bugfix = 0;
  sys_getversion(&major, &minor, &bugfix);
  if (major == 0 && minor < 54) return nullptr;
#if defined(_WIN32)
  // On Windows Pd's symbols live in pd.dll: the module that holds class_new.
  HMODULE pd = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&class_new), &pd))
    return nullptr;
  return reinterpret_cast<zelta_multiout_fn>(
      reinterpret_cast<void*>(GetProcAddress(pd, "signal_setmultiout")));
#elif defined(__APPLE__)
  return weakSetmultiout ? weakSetmultiout : nullptr;
#else
  return &signal_setmultiout;  // null where the loader found none
#endif
}

void destroyRegistry(PdUI* registry) {
  if (!registry) return;
  registry->~PdUI();
  zelta::release(registry);
}

PdUI* createRegistry(const char* name, const char* instanceName) {
  void* memory = zelta::allocate(sizeof(PdUI));
  if (!memory) return nullptr;
  PdUI* registry = new (memory) PdUI(name, instanceName);
  if (!registry->usable()) {
    destroyRegistry(registry);
    return nullptr;
  }
  return registry;
}

// "Name~" alone, or "Name~ instance".
char* makeObjectName(const char* instanceName) {
  const std::size_t base = std::strlen(objectName);
  const std::size_t extra = instanceName ? 1 + std::strlen(instanceName) : 0;
  char* text = static_cast<char*>(zelta::allocate(base + extra + 1));
  if (!text) return nullptr;
  std::memcpy(text, objectName, base + 1);
  if (instanceName) {
    text[base] = ' ';
    std::memcpy(text + base + 1, instanceName, extra);
  }
  return text;
}

// Releases everything the object owns and clears the fields, so that a
// second call (from Pd's free method after a failed creation) finds nothing.
void releaseAll(t_zelta* x) {
  zelta::release(x->objectName);
  destroyProcessor(x->processor);
  destroyRegistry(x->registry);
  zelta::release(x->outputVectors);
  if (x->holdBuffers) {
    for (int i = 0; i < x->capacity * x->numOutputs; ++i) zelta::release(x->holdBuffers[i]);
    zelta::release(x->holdBuffers);
  }
  if (x->copies) {
    for (int k = 1; k < x->channels; ++k) destroyProcessor(x->copies[k]);
    zelta::release(x->copies);
  }
#if ZELTA_PD64
  if (x->inputVectors)
    for (int i = 0; i < x->capacity * x->numInputs; ++i) zelta::release(x->inputVectors[i]);
  zelta::release(x->sourceVectors);
  x->sourceVectors = nullptr;
#endif
  zelta::release(x->inputVectors);
  x->copies = nullptr;
  x->channels = 1;
  x->objectName = nullptr;
  x->processor = nullptr;
  x->registry = nullptr;
  x->inputVectors = nullptr;
  x->outputVectors = nullptr;
#if !ZELTA_PD64
  x->computeTargets = nullptr;
#endif
  x->holdBuffers = nullptr;
}

template <class T>
T* allocateArray(int count) {
  return static_cast<T*>(zelta::allocateZeroed(sizeof(T) * static_cast<std::size_t>(count)));
}

void* zelta_new(t_symbol*, int argc, t_atom* argv) {
  t_zelta* x = reinterpret_cast<t_zelta*>(pd_new(zelta_class));
  x->active = 1;
  x->channels = 1;
  x->capacity = 1;
  x->owner = canvas_getcurrent();

  // A number is the sample rate, a symbol the instance name; the last of
  // each kind wins, in either order.
  int32_t rateCandidate = -1;
  const char* instanceName = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (argv[i].a_type == A_FLOAT || argv[i].a_type == A_DEFFLOAT)
      rateCandidate = saturatingTruncate(argv[i].a_w.w_float);
    else if (argv[i].a_type == A_SYMBOL || argv[i].a_type == A_DEFSYM)
      instanceName = argv[i].a_w.w_symbol->s_name;
  }
  x->rate = rateCandidate;
  x->createdRate = rateCandidate > 0 ? rateCandidate : 0;
  x->lastHostRate = 0;
  int initRate = 44100;
  x->fadeLength = 68;  // 64-sample blocks in a tenth of a second at 44100
  if (rateCandidate > 0) {
    initRate = rateCandidate;
    x->fadeLength = saturatingTruncate(static_cast<float>(rateCandidate) * 0.0015625f);
  }
  x->fadeRemaining = 0;

  x->objectName = makeObjectName(instanceName);
  x->processor = x->objectName ? createProcessor() : nullptr;
  x->registry = x->processor ? createRegistry(processorName, instanceName) : nullptr;
  bool complete = x->registry != nullptr;
  if (complete) {
    x->numInputs = x->processor->getNumInputs();
    x->numOutputs = x->processor->getNumOutputs();
    if (x->numInputs > 0) {
      x->inputVectors = allocateArray<float*>(x->numInputs);
      complete = complete && x->inputVectors;
    }
    if (complete && x->numOutputs > 0) {
#if ZELTA_PD64
      x->outputVectors = allocateArray<t_sample*>(x->numOutputs);
#else
      x->outputVectors = allocateArray<t_sample*>(2 * x->numOutputs);
      if (x->outputVectors) x->computeTargets = x->outputVectors + x->numOutputs;
#endif
      x->holdBuffers = allocateArray<float*>(x->numOutputs);
      complete = x->outputVectors && x->holdBuffers;
    }
#if ZELTA_PD64
    if (complete && x->numInputs > 0) {
      x->sourceVectors = allocateArray<t_sample*>(x->numInputs);
      complete = x->sourceVectors != nullptr;
    }
#endif
  }
  if (!complete) {
    // An inert object: no outlets, deaf to messages, outside the DSP chain.
    releaseAll(x);
    return x;
  }

  x->processor->init(initRate);
  x->processor->buildUserInterface(x->registry);
#ifdef PDINSTANCE
  zelta_intern_kinds(x->kindSymbols);
#endif
  for (int i = 0; i < x->numInputs; ++i) inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_signal, &s_signal);
  x->controlOutlet = outlet_new(&x->x_obj, nullptr);
  for (int i = 0; i < x->numOutputs; ++i) outlet_new(&x->x_obj, &s_signal);
  return x;
}

void zelta_free(t_zelta* x) { releaseAll(x); }

}  // namespace

dsp* zelta_create_processor(int rate) {
  dsp* processor = createProcessor();
  if (processor) processor->init(rate);
  return processor;
}

void zelta_destroy_processor(dsp* processor) { destroyProcessor(processor); }

void setup(const char* name, Factory factory, std::size_t processorSize) {
  // The names live as long as the library. The object name is kept here, not
  // in a symbol: a multi-instance Pd frees an instance's symbols with it.
  processorName = name;
  static char objectNameText[MAXPDSTRING];
  std::snprintf(objectNameText, sizeof objectNameText, "%s~", name);
  objectName = objectNameText;
  createProcessor = factory;
  zelta_processor_size = processorSize;

  // The load line needs the channel counts, which only a processor knows.
  int inputs = 0, outputs = 0;
  if (dsp* probe = factory()) {
    inputs = probe->getNumInputs();
    outputs = probe->getNumOutputs();
    destroyProcessor(probe);
  }
  // An object without audio inputs (the harps) stays single-channel, but
  // takes a multichannel cord on its main inlet, whose signal it ignores.
  zelta_multiout = processorSize > 0 ? findMultiout() : nullptr;

  zelta_class = class_new(gensym(objectName), reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(zelta_new)),
                          reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(zelta_free)), sizeof(t_zelta),
                          zelta_multiout ? CLASS_MULTICHANNEL : CLASS_DEFAULT, A_GIMME, 0);
  // A_CANT: Pd's own dsp call only; a "dsp" message typed in a patch is refused.
  class_addmethod(zelta_class, reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(zelta_dsp)), gensym("dsp"), A_CANT, 0);
  class_addanything(zelta_class, reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(zelta_any)));
  // A "signal" method makes the main inlet a signal inlet.
  class_addmethod(zelta_class, reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(nullfn)), &s_signal, A_NULL);

  zelta_intern_kinds(zelta_kind_symbols);

  post("[zelta] %s: %d inputs, %d outputs", objectName, inputs, outputs);
}

}  // namespace zelta
