// The signal path: the dsp method that joins Pd's DSP chain, and the perform
// routine that runs the processor once per block, bypasses it while the
// object is switched off, and cross-fades for a tenth of a second after each
// switch.
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "host/memory.h"
#include "core/numeric.h"
#include "host/zelta.h"

namespace {

// Flush-to-zero and denormals-are-zero (MXCSR bits 15 and 6), so that no
// decaying filter or echo tail ever falls into slow denormal arithmetic.
// Writing the register stalls the pipeline, and Pd has usually set both
// bits already, so it is written only when one is missing.
void flushDenormals() {
#if defined(__SSE__)
  const unsigned mode = _mm_getcsr();
  if ((mode & 0x8040u) != 0x8040u) _mm_setcsr(mode | 0x8040u);
#endif
}

// Created without a usable rate: re-initialise at Pd's rate and put back
// every control value set since creation.
void initialiseAtHostRate(t_zelta* x, int hostRate) {
  const PdUI* registry = x->registry;
  float* saved = nullptr;
  if (registry->elementCount > 0) {
    saved = static_cast<float*>(
        zelta::allocate(sizeof(float) * static_cast<std::size_t>(registry->elementCount)));
  }
  if (saved) {
    for (int i = 0; i < registry->elementCount; ++i)
      if (registry->elements[i].cell) saved[i] = *registry->elements[i].cell;
  }
  x->rate = hostRate;
  x->processor->init(hostRate);
  if (saved) {
    for (int i = 0; i < registry->elementCount; ++i)
      if (registry->elements[i].cell) *registry->elements[i].cell = saved[i];
    zelta::release(saved);
  }
}

// An object created for one rate keeps it whatever rate Pd runs it at, so
// its delays and corners are off by the ratio: say so once per object and
// per change of Pd's rate, never when the rates agree or none was given.
void warnOfAnotherRate(t_zelta* x, int hostRate) {
  if (hostRate == x->lastHostRate) return;
  x->lastHostRate = hostRate;
  if (x->createdRate > 0 && x->createdRate != hostRate)
    post("warning: [zelta] %s: created for %d Hz, running at %d Hz",
         x->objectName, x->createdRate, hostRate);
}

// A fresh hold buffer of n floats per output; on any failure none at all,
// which leaves the object silent from then on.
void resizeHoldBuffers(t_zelta* x, int n) {
  if (!x->holdBuffers) return;
  bool complete = true;
  for (int i = 0; i < x->numOutputs; ++i) {
    zelta::release(x->holdBuffers[i]);
    x->holdBuffers[i] =
        static_cast<float*>(zelta::allocateZeroed(sizeof(float) * static_cast<std::size_t>(n)));
    complete = complete && x->holdBuffers[i];
  }
  if (!complete) {
    for (int i = 0; i < x->numOutputs; ++i) zelta::release(x->holdBuffers[i]);
    zelta::release(x->holdBuffers);
    x->holdBuffers = nullptr;
  }
}

// Mixes the processed sound in the hold buffers with the dry input (or with
// silence when the channel counts differ), in place, for one fading block.
// The weight d of the side being left falls by dd per sample.
void crossFade(t_zelta* x, int n, float d, float dd) {
  const bool dryExists = x->numInputs == x->numOutputs;
  const bool switchingOn = x->active != 0;
  for (int c = 0; c < x->numOutputs; ++c) {
    float* hold = x->holdBuffers[c];
    const float* in = dryExists ? x->inputVectors[c] : nullptr;
    float weight = d;
    for (int i = 0; i < n; ++i) {
      if (switchingOn)
        hold[i] = dryExists ? hold[i] * (1.0f - weight) + in[i] * weight : hold[i] * (1.0f - weight);
      else
        hold[i] = dryExists ? in[i] * (1.0f - weight) + hold[i] * weight : hold[i] * weight;
      weight = weight - dd;
    }
  }
}

void copyHoldBuffers(const t_zelta* x, int n) {
  // In locals: the copies cannot then make the compiler load them again.
  float* const* hold = x->holdBuffers;
  float* const* out = x->outputVectors;
  const int outputs = x->numOutputs;
  const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
  for (int c = 0; c < outputs; ++c) std::memcpy(out[c], hold[c], bytes);
}

// Every block but the usual one (switched on, no fade, which zelta_perform
// runs itself): no processor or no hold buffers, a fade, or bypass. Kept
// out of line so that the usual block stays short.
__attribute__((noinline)) void performOther(t_zelta* x, int n) {
  if (!x->processor) return;
  if (!x->holdBuffers) {
    // Their allocation failed: silence, rather than whatever Pd's vectors
    // held (often the input itself, as Pd may give an output its memory).
    for (int c = 0; c < x->numOutputs; ++c)
      std::memset(x->outputVectors[c], 0, sizeof(float) * static_cast<std::size_t>(n));
    return;
  }
  flushDenormals();

  if (x->fadeRemaining > 0) {
    const float k = 1.0f / static_cast<float>(x->fadeLength);
    const int m = x->fadeRemaining;
    x->fadeRemaining = m - 1;
    const float d = k * static_cast<float>(m);
    const float dd = k / static_cast<float>(n);
    x->processor->compute(n, x->inputVectors, x->holdBuffers);
    // Mixing in the hold buffers first keeps the result right when Pd gives
    // an output the memory of an input of another channel.
    crossFade(x, n, d, dd);
    copyHoldBuffers(x, n);
  } else if (x->numInputs == x->numOutputs) {
    // Bypass: all inputs are taken before any output is written.
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
    for (int c = 0; c < x->numOutputs; ++c) std::memcpy(x->holdBuffers[c], x->inputVectors[c], bytes);
    copyHoldBuffers(x, n);
  } else {
    for (int c = 0; c < x->numOutputs; ++c)
      std::memset(x->outputVectors[c], 0, sizeof(float) * static_cast<std::size_t>(n));
  }
}

t_int* zelta_perform(t_int* w) {
  t_zelta* x = reinterpret_cast<t_zelta*>(w[1]);
  const int n = static_cast<int>(w[2]);
  // The usual block: switched on, no fade running.
  if (x->active && x->fadeRemaining <= 0 && x->processor && x->holdBuffers) {
    flushDenormals();
    x->processor->compute(n, x->inputVectors, x->holdBuffers);
    copyHoldBuffers(x, n);
  } else {
    performOther(x, n);
  }
  return w + 3;
}

}  // namespace

void zelta_dsp(t_zelta* x, t_signal** sp) {
  if (!x->processor) return;  // inert: not part of the chain
  const int n = sp[0]->s_n;
  const int hostRate = saturatingTruncate(sp[0]->s_sr);
  if (x->rate <= 0) initialiseAtHostRate(x, hostRate);
  warnOfAnotherRate(x, hostRate);
  if (n > 0)
    x->fadeLength = saturatingTruncate(static_cast<float>(x->rate) * 0.1f / static_cast<float>(n));
  // A fade cannot outlast the new length: none at all when the block is
  // longer than a tenth of a second, and no more than a whole fade otherwise.
  if (x->fadeLength <= 0) x->fadeRemaining = 0;
  if (x->fadeRemaining > x->fadeLength) x->fadeRemaining = x->fadeLength;
  dsp_add(zelta_perform, 2, x, static_cast<t_int>(n));
  for (int i = 0; i < x->numInputs; ++i) x->inputVectors[i] = sp[1 + i]->s_vec;
  for (int i = 0; i < x->numOutputs; ++i) x->outputVectors[i] = sp[1 + x->numInputs + i]->s_vec;
  resizeHoldBuffers(x, n);
}
