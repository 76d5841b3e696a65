// The Pd object record shared by every deliverable, and the class-wide
// data that the set-up routine fills in. Private to the host binding.
#pragma once

#include <m_pd.h>

#include <cstdint>

#include "host/PdUI.h"
#include "core/dsp.h"
#include "host/external.h"

// Pd's own sample type: float, or double in a double-precision Pd (Pd64),
// where the binding converts each block at the processor's boundary.
#if defined(PD_FLOATSIZE) && PD_FLOATSIZE == 64
#define ZELTA_PD64 1
#else
#define ZELTA_PD64 0
#endif

// The processor runs once per channel of a multichannel signal (Pd 0.54 and
// later): copy k reads channel k of every inlet and writes channel k of every
// outlet. Every per-channel array below is channel-major: copy k's entries
// start at k * numInputs (inputs) or k * numOutputs (outputs).
struct t_zelta {
  t_object x_obj;
  zelta::dsp* processor;  // owned; null in an inert object; copy 0
  zelta::PdUI* registry;  // owned; null in an inert object; names copy 0's cells
  char* objectName;       // owned: "Name~" or "Name~ instance"
  int32_t active;         // 0 bypassed, otherwise processing
  int32_t fadeRemaining;  // blocks left in the running cross-fade
  int32_t fadeLength;     // blocks in one cross-fade
  int32_t rate;           // creation rate, or <= 0 until Pd's is known
  int32_t createdRate;    // the rate given at creation, or 0 when none was
  int32_t lastHostRate;   // Pd's rate at the last dsp call, 0 before the first
  int32_t numInputs;
  int32_t numOutputs;
  float** inputVectors;   // what compute reads: Pd's vectors (or Pd64 staging)
  t_sample** outputVectors;  // Pd's output vectors of the current chain
  float** holdBuffers;    // owned: one block per output and channel, written by compute
  t_outlet* controlOutlet;
  int32_t channels;       // processor copies the current chain runs
  int32_t capacity;       // channels the vector arrays have room for
  zelta::dsp** copies;    // owned, capacity entries (copies[0] is processor); null while 1
  int32_t silentLength;   // > 0: the chain could not be built; outlets get this many zeros
  int32_t ready;          // the chain is complete: the usual block may run
#if ZELTA_PD64
  t_sample** sourceVectors;  // Pd's input vectors, converted into inputVectors each block
#else
  // Where compute writes in the usual block, per output and channel: Pd's
  // output vector itself, or its hold buffer where that vector shares
  // memory with an input still to be read. The second half of the
  // outputVectors allocation.
  float** computeTargets;
  int32_t heldOutputs;  // how many of them are hold buffers
#endif
#ifdef PDINSTANCE
  // Every Pd instance has its own symbol table, and the object replies in
  // the one it was created in: the kind selectors are interned there.
  t_symbol* kindSymbols[7];
#endif
  t_glist* owner;  // the canvas the object was created in, for the left-inlet hint
};

// Per-deliverable data: each module links its own copy of the binding. Written
// once, by the set-up routine; afterwards every Pd instance of the process
// reads it and none writes it (tests/libpd checks that the modules hold no
// other writable data).
extern t_class* zelta_class;
extern t_symbol* zelta_kind_symbols[7];  // selector of the bang listing per kind

// Pd's signal_setmultiout when the running Pd takes multichannel signals and
// the class can; null otherwise (Pd before 0.54, or a class set up without
// its processor size).
using zelta_multiout_fn = void (*)(t_signal** signal, int channels);
extern zelta_multiout_fn zelta_multiout;
extern std::size_t zelta_processor_size;  // bytes of one processor, for copying cells

// The binding's routines, which Pd reaches through the pointers the set-up
// routine hands it.
namespace zelta {

// Interns the seven kind selectors, in control-kind order, in the current
// Pd instance.
void zelta_intern_kinds(t_symbol* table[7]);

void zelta_dsp(t_zelta* x, t_signal** sp);
void zelta_any(t_zelta* x, t_symbol* s, int argc, t_atom* argv);
// Says in the Pd window when an audio cord runs into the left inlet (hint.cpp).
void zelta_hint_left_inlet(t_zelta* x);
// A fresh processor initialised at rate, or null when memory runs out; and
// its deletion (null is allowed).
dsp* zelta_create_processor(int rate);
void zelta_destroy_processor(dsp* processor);

}  // namespace zelta
