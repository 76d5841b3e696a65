// Bit-for-bit check of every prototype in proto/ against the processor it
// copies: both run the same noise (and a loud and a silent stretch) at
// several rates and block sizes, under the benchmark settings and a few
// others; any output sample whose bits differ fails the check.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/PdUI.h"
#include "host/external.h"
#include "host/memory.h"
#include "proto/Prototypes.h"

namespace {

struct Setting {
  const char* selector;
  float value;
};

void apply(PdUI& ui, const std::vector<Setting>& settings) {
  for (const Setting& s : settings)
    for (int i = 0; i < ui.elementCount; ++i)
      if (ui.elements[i].cell && selectorMatches(s.selector, ui.elements[i].path))
        *ui.elements[i].cell = s.value;
}

// Test input: noise, then a loud stretch, then silence (decaying tails and
// settled smoothers), then noise again.
float input(int channel, long n) {
  uint32_t state = static_cast<uint32_t>(n) * 2654435761u + 97u * channel;
  state ^= state >> 13;
  state *= 1103515245u;
  const float noise = static_cast<float>(static_cast<int32_t>(state)) * 4.656613e-10f;
  const long second = n / 48000;
  if (second == 1) return 4.0f * noise;
  if (second == 2) return 0.0f;
  return noise;
}

template <class A, class B>
bool same(const char* name, const std::vector<Setting>& settings, int rate, int block) {
  dsp* a = zelta::create<A>();
  dsp* b = zelta::create<B>();
  PdUI uiA(name, nullptr), uiB(name, nullptr);
  a->init(rate);
  b->init(rate);
  a->buildUserInterface(&uiA);
  b->buildUserInterface(&uiB);
  apply(uiA, settings);
  apply(uiB, settings);
  const int inputs = a->getNumInputs(), outputs = a->getNumOutputs();
  std::vector<float> in[2], outA[2], outB[2];
  float *inP[2], *outAP[2], *outBP[2];
  for (int c = 0; c < 2; ++c) {
    in[c].resize(block);
    outA[c].resize(block);
    outB[c].resize(block);
    inP[c] = in[c].data();
    outAP[c] = outA[c].data();
    outBP[c] = outB[c].data();
  }
  bool ok = true;
  const long total = 4L * 48000;
  for (long start = 0; ok && start < total; start += block) {
    for (int c = 0; c < inputs; ++c)
      for (int i = 0; i < block; ++i) in[c][i] = input(c, start + i);
    a->compute(block, inP, outAP);
    b->compute(block, inP, outBP);
    for (int c = 0; ok && c < outputs; ++c) {
      if (std::memcmp(outA[c].data(), outB[c].data(), sizeof(float) * block) != 0) {
        for (int i = 0; i < block; ++i)
          if (std::memcmp(&outA[c][i], &outB[c][i], sizeof(float)) != 0) {
            std::printf("%s differs at %d Hz, block %d: sample %ld channel %d: %a vs %a\n", name,
                        rate, block, start + i, c, outA[c][i], outB[c][i]);
            break;
          }
        ok = false;
      }
    }
  }
  a->~dsp();
  b->~dsp();
  zelta::release(a);
  zelta::release(b);
  return ok;
}

template <class A, class B>
bool check(const char* name, const std::vector<std::vector<Setting>>& variants) {
  bool ok = true;
  for (const auto& settings : variants)
    for (int rate : {44100, 48000, 96000})
      for (int block : {1, 64, 100}) ok = same<A, B>(name, settings, rate, block) && ok;
  std::printf("%-12s %s\n", name, ok ? "identical" : "DIFFERS");
  return ok;
}

}  // namespace

int main() {
  bool ok = true;
  ZELTA_PROTO_CHECKS
  return ok ? 0 : 1;
}
