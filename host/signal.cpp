// The signal path: the dsp method that joins Pd's DSP chain, and the perform
// routine that runs the processor once per block, bypasses it while the
// object is switched off, and cross-fades for a tenth of a second after each
// switch. In a Pd with multichannel signals every channel runs its own copy
// of the processor; a single-channel chain is the one-copy case.
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "host/memory.h"
#include "core/numeric.h"
#include "host/zelta.h"

namespace zelta {

namespace {

// The head of Pd's t_signal from 0.54 on, where the channel count follows
// the sample rate. The headers the binding is compiled against may be
// older (Debian's 0.53 has no channel count there), so the field is read
// through this layout, and only when the running Pd is known to have it.
struct MultichannelSignalHead {
  int length;
  t_sample* vec;
  t_float sr;
  int nchans;
};

int channelsOf(const t_signal* signal) {
  if (!zelta_multiout) return 1;
  int nchans;
  std::memcpy(&nchans, reinterpret_cast<const char*>(signal) + offsetof(MultichannelSignalHead, nchans),
              sizeof nchans);
  return nchans > 0 ? nchans : 1;
}

// Flush-to-zero and denormals-are-zero (MXCSR bits 15 and 6), so that no
// decaying filter or echo tail ever falls into slow denormal arithmetic.
// Pd never sets them; the first block sets them for the thread, and they
// then stay unless other code clears them. Reading the register costs more
// than the rest of a do-nothing block, so the mode is told by arithmetic:
// half the least normal float is +0 only under flush-to-zero, and a
// subnormal compares above 0 only without denormals-are-zero (both with the
// floating-point exceptions masked, as Pd and every C runtime leave them).
// The register is written only when a bit is missing.
#if defined(__SSE_MATH__)
inline bool denormalsFlushed() {
  float least = FLT_MIN;
  float subnormal = FLT_MIN * 0.5f;
  // Opaque and volatile: the compiler may neither fold the tests nor reuse
  // an earlier result across a change of mode.
  __asm__ __volatile__("" : "+x"(least), "+x"(subnormal));
  const float half = least * 0.5f;  // subnormal, or +0 when flushed
  std::uint32_t bits;
  std::memcpy(&bits, &half, sizeof bits);
  return bits == 0 && !(subnormal > 0.0f);
}
#endif

void flushDenormals() {
#if defined(__SSE_MATH__)
  if (!denormalsFlushed()) _mm_setcsr(_mm_getcsr() | 0x8040u);
#elif defined(__SSE__)
  const unsigned mode = _mm_getcsr();
  if ((mode & 0x8040u) != 0x8040u) _mm_setcsr(mode | 0x8040u);
#endif
}

// Created without a usable rate: initialise at Pd's rate, at the first DSP
// start and whenever a later one finds Pd's rate changed (a new audio
// setting, a [block~] with another oversampling), and put back every control
// value set since creation. The signal state is cleared, as at creation;
// every channel's copy is tuned anew (their cells follow copy 0's).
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
  for (int k = 1; k < x->channels; ++k) x->copies[k]->init(hostRate);
  if (saved) {
    for (int i = 0; i < registry->elementCount; ++i)
      if (registry->elements[i].cell) *registry->elements[i].cell = saved[i];
    zelta::release(saved);
  }
}

// An object created for one rate keeps it whatever rate Pd runs it at, so
// its delays and corners are off by the ratio; and no processor is tuned for
// more than 192000 Hz, whatever rate it runs at. Say so once per object and
// per change of Pd's rate, never when all agree.
void warnOfAnotherRate(t_zelta* x, int hostRate) {
  if (hostRate == x->lastHostRate) return;
  x->lastHostRate = hostRate;
  const int tuned = clampRate(x->rate);
  if (x->createdRate > 0 && x->createdRate != hostRate) {
    if (tuned != x->createdRate)
      post("warning: [zelta] %s: created for %d Hz, running at %d Hz, tuned for %d Hz, "
           "the highest rate it supports", x->objectName, x->createdRate, hostRate, tuned);
    else
      post("warning: [zelta] %s: created for %d Hz, running at %d Hz",
           x->objectName, x->createdRate, hostRate);
  } else if (tuned != x->rate) {
    post("warning: [zelta] %s: running at %d Hz, tuned for %d Hz, the highest rate it supports",
         x->objectName, hostRate, tuned);
  }
}

template <class T>
T* allocateArray(int count) {
  return static_cast<T*>(zelta::allocateZeroed(sizeof(T) * static_cast<std::size_t>(count)));
}

#if ZELTA_PD64
// A staging block: one block of an input in single precision.
float* allocateBlock(int n) {
  return static_cast<float*>(zelta::allocateZeroed(sizeof(float) * static_cast<std::size_t>(n)));
}
#endif

// A hold buffer: a block for compute, and room for a block of Pd's own
// samples (doubles in Pd64), which the bypass passes through it untouched.
float* allocateHoldBuffer(int n) {
  return static_cast<float*>(zelta::allocateZeroed(sizeof(t_sample) * static_cast<std::size_t>(n)));
}

// Frees the processor copies from index `from` (at least 1) on, keeping the
// ones before.
void releaseCopies(t_zelta* x, int from) {
  for (int k = from; k < x->channels; ++k) {
    zelta_destroy_processor(x->copies[k]);
    x->copies[k] = nullptr;
  }
  if (from < x->channels) x->channels = from;
}

// Room for `wanted` channels: new arrays and the missing processor copies,
// each fresh and initialised at the object's rate. All or nothing: on any
// failure everything new is released and the object keeps what it had.
bool growChannels(t_zelta* x, int wanted) {
  dsp** copies = allocateArray<dsp*>(wanted);
  float** inputs = x->numInputs > 0 ? allocateArray<float*>(wanted * x->numInputs) : nullptr;
#if ZELTA_PD64
  t_sample** outputs = allocateArray<t_sample*>(wanted * x->numOutputs);
#else
  t_sample** outputs = allocateArray<t_sample*>(2 * wanted * x->numOutputs);  // and the targets
#endif
  float** hold = x->holdBuffers ? allocateArray<float*>(wanted * x->numOutputs) : nullptr;
#if ZELTA_PD64
  t_sample** sources = x->numInputs > 0 ? allocateArray<t_sample*>(wanted * x->numInputs) : nullptr;
  bool complete = copies && ((inputs && sources) || x->numInputs == 0);
#else
  bool complete = copies && (inputs || x->numInputs == 0);
#endif
  complete = complete && ((outputs && (hold || !x->holdBuffers)) || x->numOutputs == 0);
  for (int k = 0; k < wanted && complete; ++k) {
    copies[k] = k < x->channels ? (k == 0 ? x->processor : x->copies[k]) : zelta_create_processor(x->rate);
    complete = copies[k] != nullptr;
  }
  if (!complete) {
    if (copies)
      for (int k = x->channels; k < wanted; ++k) zelta_destroy_processor(copies[k]);
    zelta::release(copies);
    zelta::release(inputs);
    zelta::release(outputs);
    zelta::release(hold);
#if ZELTA_PD64
    zelta::release(sources);
#endif
    return false;
  }
  // The old blocks go; the new arrays receive fresh ones below.
  if (x->holdBuffers) {
    for (int i = 0; i < x->capacity * x->numOutputs; ++i) zelta::release(x->holdBuffers[i]);
    zelta::release(x->holdBuffers);
  }
#if ZELTA_PD64
  for (int i = 0; i < x->capacity * x->numInputs; ++i) zelta::release(x->inputVectors[i]);
  zelta::release(x->sourceVectors);
  x->sourceVectors = sources;
#endif
  zelta::release(x->copies);
  zelta::release(x->inputVectors);
  zelta::release(x->outputVectors);
  x->copies = copies;
  x->inputVectors = inputs;
  x->outputVectors = outputs;
#if !ZELTA_PD64
  x->computeTargets = outputs + wanted * x->numOutputs;
#endif
  x->holdBuffers = hold;
  x->capacity = wanted;
  x->channels = wanted;
  return true;
}

// A fresh hold buffer of n floats per output and channel (and, in Pd64, a
// staging block per input and channel); on any failure none at all, which
// leaves the object silent from then on.
void resizeBuffers(t_zelta* x, int n) {
  if (!x->holdBuffers) return;
  bool complete = true;
  const int slots = x->capacity * x->numOutputs;
  const int used = x->channels * x->numOutputs;
  for (int i = 0; i < slots; ++i) {
    zelta::release(x->holdBuffers[i]);
    x->holdBuffers[i] = i < used ? allocateHoldBuffer(n) : nullptr;
    complete = complete && (i >= used || x->holdBuffers[i]);
  }
#if ZELTA_PD64
  for (int i = 0; i < x->capacity * x->numInputs; ++i) {
    zelta::release(x->inputVectors[i]);
    x->inputVectors[i] = i < x->channels * x->numInputs ? allocateBlock(n) : nullptr;
    complete = complete && (i >= x->channels * x->numInputs || x->inputVectors[i]);
  }
#endif
  if (!complete) {
    for (int i = 0; i < slots; ++i) zelta::release(x->holdBuffers[i]);
    zelta::release(x->holdBuffers);
    x->holdBuffers = nullptr;
#if ZELTA_PD64
    for (int i = 0; i < x->capacity * x->numInputs; ++i) {
      zelta::release(x->inputVectors[i]);
      x->inputVectors[i] = nullptr;
    }
#endif
    if (x->channels > 1)
      pd_error(x, "[zelta] %s: out of memory for %d channels; silent", x->objectName, x->channels);
  }
}

// Every copy beyond the first takes the control values of copy 0, which is
// the one the registry names: one message thus sets every copy. Run before
// each block the processors compute, as messages arrive between blocks.
void mirrorControls(const t_zelta* x) {
  const PdUI* registry = x->registry;
  const char* base = reinterpret_cast<const char*>(x->processor);
  for (int i = 0; i < registry->elementCount; ++i) {
    const float* cell = registry->elements[i].cell;
    if (!cell) continue;
    const std::ptrdiff_t offset = reinterpret_cast<const char*>(cell) - base;
    if (offset < 0 || static_cast<std::size_t>(offset) + sizeof(float) > zelta_processor_size) continue;
    for (int k = 1; k < x->channels; ++k)
      std::memcpy(reinterpret_cast<char*>(x->copies[k]) + offset, cell, sizeof(float));
  }
}

// Runs every copy on its inputs into outputs (the hold buffers, or in the
// usual block the compute targets).
void computeAll(t_zelta* x, int n, float** outputs) {
  if (x->channels == 1) {
    x->processor->compute(n, x->inputVectors, outputs);
    return;
  }
  mirrorControls(x);
  for (int k = 0; k < x->channels; ++k)
    x->copies[k]->compute(n, x->inputVectors + k * x->numInputs, outputs + k * x->numOutputs);
}

// Pd64: every input block in single precision for the processors, all read
// before any output is written (an output may share an input's memory).
inline void stageInputs(const t_zelta* x, int n) {
#if ZELTA_PD64
  const int count = x->channels * x->numInputs;
  for (int c = 0; c < count; ++c) {
    const t_sample* source = x->sourceVectors[c];
    float* staged = x->inputVectors[c];
    for (int i = 0; i < n; ++i) staged[i] = static_cast<float>(source[i]);
  }
#else
  (void)x;
  (void)n;
#endif
}

// Mixes the processed sound in the hold buffers with the dry input (or with
// silence when the channel counts differ), in place, for one fading block.
// The weight d of the side being left falls by dd per sample. With equal
// counts, hold buffer c and input vector c belong to the same channel of the
// same copy, as both arrays are channel-major.
void crossFade(t_zelta* x, int n, float d, float dd) {
  const bool dryExists = x->numInputs == x->numOutputs;
  const bool switchingOn = x->active != 0;
  const int count = x->channels * x->numOutputs;
  for (int c = 0; c < count; ++c) {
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
  t_sample* const* out = x->outputVectors;
  const int count = x->channels * x->numOutputs;
#if ZELTA_PD64
  for (int c = 0; c < count; ++c)
    for (int i = 0; i < n; ++i) out[c][i] = hold[c][i];
#else
  const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
  for (int c = 0; c < count; ++c) std::memcpy(out[c], hold[c], bytes);
#endif
}

#if !ZELTA_PD64
// The usual block's copy: only the outputs that compute could not write
// directly pass through their hold buffers.
__attribute__((noinline)) void copyHeldOutputs(const t_zelta* x, int n) {
  float* const* hold = x->holdBuffers;
  float* const* target = x->computeTargets;
  t_sample* const* out = x->outputVectors;
  const int count = x->channels * x->numOutputs;
  const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
  for (int c = 0; c < count; ++c)
    if (target[c] == hold[c]) std::memcpy(out[c], hold[c], bytes);
}

bool overlaps(const t_sample* a, const float* b, int n) {
  // Compared as addresses: the two may belong to different arrays.
  const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a);
  const std::uintptr_t y = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t bytes = sizeof(float) * static_cast<std::uintptr_t>(n);
  return x < y + bytes && y < x + bytes;
}

// Pd may give an output the memory of an input it no longer needs, and the
// processor may read an input after it has written an output. So compute
// writes Pd's output vector directly only where it shares memory with no
// input of this copy or of a copy that runs after it; elsewhere into the
// hold buffer, copied out once every copy has run.
void chooseComputeTargets(t_zelta* x, int n) {
  x->heldOutputs = 0;
  for (int k = 0; k < x->channels; ++k) {
    for (int j = 0; j < x->numOutputs; ++j) {
      const int c = k * x->numOutputs + j;
      t_sample* out = x->outputVectors[c];
      bool shared = false;
      for (int i = k * x->numInputs; i < x->channels * x->numInputs && !shared; ++i)
        shared = overlaps(out, x->inputVectors[i], n);
      x->computeTargets[c] = shared ? x->holdBuffers[c] : out;
      x->heldOutputs += shared ? 1 : 0;
    }
  }
}
#endif

// Switched off with as many outputs as inputs: every input, as Pd gives it
// (in double precision in Pd64), is taken into the hold buffers before any
// output is written, as an output may share an input's memory.
void bypass(const t_zelta* x, int n) {
#if ZELTA_PD64
  t_sample* const* in = x->sourceVectors;
#else
  float* const* in = x->inputVectors;
#endif
  const std::size_t bytes = sizeof(t_sample) * static_cast<std::size_t>(n);
  const int count = x->channels * x->numOutputs;
  for (int c = 0; c < count; ++c) std::memcpy(x->holdBuffers[c], in[c], bytes);
  for (int c = 0; c < count; ++c) std::memcpy(x->outputVectors[c], x->holdBuffers[c], bytes);
}

void silenceOutputs(const t_zelta* x, int count, int n) {
  for (int c = 0; c < count; ++c)
    std::memset(x->outputVectors[c], 0, sizeof(t_sample) * static_cast<std::size_t>(n));
}

// Every block but the usual one (switched on, no fade, which zelta_perform
// runs itself): no processor or no hold buffers, a fade, or bypass. Kept
// out of line so that the usual block stays short.
__attribute__((noinline)) void performOther(t_zelta* x, int n) {
  if (!x->processor) return;
  if (x->silentLength > 0) {
    // The chain could not be built: each outlet's channels lie end to end.
    silenceOutputs(x, x->numOutputs, x->silentLength);
    return;
  }
  if (!x->holdBuffers) {
    // Their allocation failed: silence, rather than whatever Pd's vectors
    // held (often the input itself, as Pd may give an output its memory).
    silenceOutputs(x, x->channels * x->numOutputs, n);
    return;
  }
  flushDenormals();

  if (x->fadeRemaining > 0) {
    stageInputs(x, n);
    const float k = 1.0f / static_cast<float>(x->fadeLength);
    const int m = x->fadeRemaining;
    x->fadeRemaining = m - 1;
    const float d = k * static_cast<float>(m);
    const float dd = k / static_cast<float>(n);
    computeAll(x, n, x->holdBuffers);
    // Mixing in the hold buffers first keeps the result right when Pd gives
    // an output the memory of an input of another channel.
    crossFade(x, n, d, dd);
    copyHoldBuffers(x, n);
  } else if (x->numInputs == x->numOutputs) {
    bypass(x, n);
  } else {
    silenceOutputs(x, x->channels * x->numOutputs, n);
  }
}

t_int* zelta_perform(t_int* w) {
  t_zelta* x = reinterpret_cast<t_zelta*>(w[1]);
  const int n = static_cast<int>(w[2]);
  // The usual block: switched on, no fade running, the chain complete.
  if (x->ready && x->active && x->fadeRemaining <= 0) {
    flushDenormals();
#if ZELTA_PD64
    stageInputs(x, n);
    computeAll(x, n, x->holdBuffers);
    copyHoldBuffers(x, n);
#else
    if (x->channels == 1)
      x->processor->compute(n, x->inputVectors, x->computeTargets);
    else
      computeAll(x, n, x->computeTargets);
    if (x->heldOutputs > 0) copyHeldOutputs(x, n);
#endif
  } else {
    performOther(x, n);
  }
  return w + 3;
}

// The channel count of this chain: the widest signal inlet's. An inlet with
// fewer channels repeats them (channel k reads channel k modulo its count),
// so a single-channel inlet feeds every copy, as Pd's own objects do.
int chainChannels(t_signal** sp, int numInputs) {
  int widest = 1;
  for (int i = 0; i < numInputs; ++i) {
    const int c = channelsOf(sp[1 + i]);
    if (c > widest) widest = c;
  }
  return widest;
}

// The copies for `wanted` channels could not all be made: the chain stays
// silent, its outlets' channels end to end, until a rebuild succeeds.
void goSilent(t_zelta* x, int wanted, int n) {
  pd_error(x, "[zelta] %s: out of memory for %d channels; silent", x->objectName, wanted);
  x->silentLength = wanted * n > 0 ? wanted * n : 0;
}

}  // namespace

void zelta_dsp(t_zelta* x, t_signal** sp) {
  if (!x->processor) return;  // inert: not part of the chain
  zelta_hint_left_inlet(x);
  const int n = sp[0]->s_n;
  const int hostRate = saturatingTruncate(sp[0]->s_sr);
  if (x->createdRate <= 0 && x->rate != hostRate) initialiseAtHostRate(x, hostRate);
  warnOfAnotherRate(x, hostRate);
  // A tenth of a second at the rate the object runs at, whatever rate its
  // processor was created for.
  if (n > 0)
    x->fadeLength = saturatingTruncate(static_cast<float>(hostRate) * 0.1f / static_cast<float>(n));
  // A fade cannot outlast the new length: none at all when the block is
  // longer than a tenth of a second, and no more than a whole fade otherwise.
  if (x->fadeLength <= 0) x->fadeRemaining = 0;
  if (x->fadeRemaining > x->fadeLength) x->fadeRemaining = x->fadeLength;
  x->ready = 0;  // until the chain below is complete
  dsp_add(zelta_perform, 2, x, static_cast<t_int>(n));

  // Copies are made and freed here, never in the perform routine.
  const int wanted = chainChannels(sp, x->numInputs);
  x->silentLength = 0;
  if (wanted < x->channels) releaseCopies(x, wanted);
  if (wanted > x->capacity && !growChannels(x, wanted)) {
    goSilent(x, wanted, n);
  } else if (wanted > x->channels) {
    // Room enough already: only the missing copies are made.
    for (int k = x->channels; k < wanted; ++k) {
      x->copies[k] = zelta_create_processor(x->rate);
      if (!x->copies[k]) {
        releaseCopies(x, k);  // back to the copies that exist
        goSilent(x, wanted, n);
        break;
      }
      x->channels = k + 1;
    }
  }

  // The inputs first: Pd has already put the signals of inputs that no one
  // else reads back on its free list, and making the outputs below may take
  // one over and rewrite its fields (its channel count among them).
  if (x->silentLength <= 0) {
    for (int i = 0; i < x->numInputs; ++i) {
      const t_signal* in = sp[1 + i];
      const int count = channelsOf(in);
      for (int k = 0; k < x->channels; ++k) {
        t_sample* vec = in->s_vec + static_cast<std::ptrdiff_t>(k % count) * n;
#if ZELTA_PD64
        x->sourceVectors[k * x->numInputs + i] = vec;
#else
        x->inputVectors[k * x->numInputs + i] = vec;
#endif
      }
    }
  }

  // With multichannel outlets, Pd leaves their vectors to the object; they
  // hold `wanted` channels of n samples, one after the other.
  if (zelta_multiout)
    for (int j = 0; j < x->numOutputs; ++j) zelta_multiout(&sp[1 + x->numInputs + j], wanted);
  if (x->silentLength > 0) {
    for (int j = 0; j < x->numOutputs; ++j) x->outputVectors[j] = sp[1 + x->numInputs + j]->s_vec;
    return;
  }
  for (int k = 0; k < x->channels; ++k)
    for (int j = 0; j < x->numOutputs; ++j)
      x->outputVectors[k * x->numOutputs + j] =
          sp[1 + x->numInputs + j]->s_vec + static_cast<std::ptrdiff_t>(k) * n;
  resizeBuffers(x, n);
#if !ZELTA_PD64
  if (x->holdBuffers) chooseComputeTargets(x, n);
#endif
  x->ready = x->holdBuffers != nullptr;
}

}  // namespace zelta
