// The Pd object record shared by every deliverable, and the class-wide
// data that the set-up routine fills in. Private to the host binding.
#pragma once

#include <m_pd.h>

#include <cstdint>

#include "host/PdUI.h"
#include "core/dsp.h"
#include "host/external.h"

struct t_zelta {
  t_object x_obj;
  dsp* processor;         // owned; null in an inert object
  PdUI* registry;         // owned; null in an inert object
  char* objectName;       // owned: "Name~" or "Name~ instance"
  int32_t active;         // 0 bypassed, otherwise processing
  int32_t fadeRemaining;  // blocks left in the running cross-fade
  int32_t fadeLength;     // blocks in one cross-fade
  int32_t rate;           // creation rate, or <= 0 until Pd's is known
  int32_t createdRate;    // the rate given at creation, or 0 when none was
  int32_t lastHostRate;   // Pd's rate at the last dsp call, 0 before the first
  int32_t numInputs;
  int32_t numOutputs;
  float** inputVectors;   // Pd's input vectors of the current chain
  float** outputVectors;  // Pd's output vectors of the current chain
  float** holdBuffers;    // owned: one block per output, written by compute
  t_outlet* controlOutlet;
};

// Per-deliverable data: each module links its own copy of the binding.
extern t_class* zelta_class;
extern t_symbol* zelta_kind_symbols[7];  // selector of the bang listing per kind

void zelta_dsp(t_zelta* x, t_signal** sp);
void zelta_any(t_zelta* x, t_symbol* s, int argc, t_atom* argv);
