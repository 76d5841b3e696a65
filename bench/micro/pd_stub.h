// The stand-in for Pd in the binding's microbenchmark (pd_stub.cpp).
#pragma once

#include <m_pd.h>

namespace pdstub {

// A perform routine as the dsp method added it: words[0] the routine, then
// its arguments, as Pd's chain holds them.
struct Chain {
  t_int words[8];
  t_int* run() { return reinterpret_cast<t_perfroutine>(words[0])(words); }
};

// Creates an object of the one class set up so far, without arguments.
void* create(const char* objectName);
// Calls its dsp method with fresh zeroed signals (main inlet, inputs,
// outputs) of n samples at the rate; returns what it added to the chain.
Chain startDsp(void* object, int inputs, int outputs, int n, float rate);

}  // namespace pdstub
