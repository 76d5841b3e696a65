// Tonewarp: two-channel delay-line pitch shifter. Two taps one window apart
// move through each channel's line at a speed set by the pitch ratio; when
// tap A wraps around the window, tap B has taken over, and a short linear
// cross-fade hides the change. Both channels share one tap position.
#pragma once

#include <cstdint>

#include "core/UI.h"
#include "core/dsp.h"
#include "processors/pitch/WideGroups.h"

namespace zelta {

class Tonewarp : public dsp {
 public:
  int getNumInputs() override { return 2; }
  int getNumOutputs() override { return 2; }
  void buildUserInterface(UI* ui) override;
  void init(int samplingRate) override { instanceInit(samplingRate); }
  void compute(int count, float** inputs, float** outputs) override;

  virtual int getInputRate(int channel);
  virtual int getOutputRate(int channel);
  virtual void instanceInit(int samplingRate);

  // Test seam: start the running write position anywhere, e.g. near 2^32.
  void setWriteIndex(uint32_t position) { writeIndex = position; }
  // Test seam: tap A's delay after the last sample, in samples.
  float tapPosition() const { return tapDelay[1]; }
  // Test seam: eight lanes where the processor has them (the default, in
  // the widest way it runs), or four only; returns whether eight are used.
  bool useWideLanes(bool wanted) {
    return useGroups(wanted ? pitch::Groups::avx512 : pitch::Groups::four) != pitch::Groups::four;
  }
  // Test seam: the groups run the wanted way, or the widest this processor
  // runs if that is narrower; returns the way used.
  pitch::Groups useGroups(pitch::Groups wanted) {
    const pitch::Groups widest = pitch::widestGroups();
    groups = wanted < widest ? wanted : widest;
    return groups;
  }

 private:
  static constexpr uint32_t kLineMask = 65535;  // 2^16 slots per channel
  // Input history, both channels side by side: slot s holds channel 0 at
  // [2 s] and channel 1 at [2 s + 1] of line(), so that a tap's two
  // neighbouring slots in both channels are four consecutive floats. The
  // two floats before line() repeat the last slot, so that the slots behind
  // the first are neighbours in memory too. The 32 slots after the line
  // are never written: they let the AVX-512 groups load 32 slots from any
  // slot of the line, using only those inside it.
  float history[2 * (kLineMask + 2) + 2 * 32];
  float* line() { return history + 2; }
  float tapDelay[2];                            // tap A's delay in samples, [0] now, [1] previous
  float dryWet;                                 // control: 0 dry only .. 1 shifted only
  uint32_t writeIndex;                          // shared by both lines, wraps modulo 2^32
  float window;                                 // control: window length in samples
  float superPitch;                             // control: extra upward shift in semitones
  float pitchShift;                             // control: shift in semitones
  float crossfade;                              // control: cross-fade length in samples
  int sampleRate;                               // as given; not used
  pitch::Groups groups;                         // how the drifting groups run: the widest available
};

}  // namespace zelta
