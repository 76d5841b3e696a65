// Block sizes and shared buffers. Pd may run an object in blocks of any size
// and may give an output the memory of its input; some processors also cut
// a block into passes of their own. None of that may change a sample: the
// same input and the same control changes (at a sample where every block
// size has a block boundary) must give the same output, bit for bit, in
// blocks of 1 to 3200 samples, with separate and with shared buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/support/subjects.h"

namespace {

constexpr int kRate = 48000;
constexpr int kLength = 6400;
constexpr int kChange = 3200;  // where the controls change: a multiple of every block size

using Channels = std::vector<std::vector<float>>;

std::vector<std::string> allNames() {
  std::vector<std::string> names;
  for (const Subject& s : subjects()) names.push_back(s.name);
  return names;
}

// Every control at its maximum, then at its minimum from kChange on; the
// strings keep sounding: the hand crosses strings in both halves, and the
// loop records a new note.
void setControls(Voice& v, const std::string& name, bool secondHalf) {
  if (name == "Lyrion" || name == "Harp") {
    v.setExtremes(true);
    if (secondHalf) v.cell("Hand") = 0.3f;
  } else if (name == "Selfstrum") {
    v.setExtremes(true);
    if (secondHalf) v.cell("Note") = 1.0f;
  } else {
    v.setExtremes(!secondHalf);
  }
}

// The whole run in blocks of `block` samples; with `shared`, each output is
// computed in the memory of the input of the same channel.
Channels play(const Subject& s, const Channels& input, int block, bool shared) {
  Voice v(s, kRate, 1);
  setControls(v, s.name, false);
  const int ins = v.inputs();
  const int outs = v.outputs();
  Channels out(outs, std::vector<float>(kLength, 0.0f));
  if (shared)
    for (int c = 0; c < outs; ++c) out[c] = input[c];
  Channels in = input;
  for (int start = 0; start < kLength; start += block) {
    if (start == kChange) setControls(v, s.name, true);
    std::vector<float*> inPointers, outPointers;
    for (int c = 0; c < ins; ++c) inPointers.push_back((shared ? out[c] : in[c]).data() + start);
    for (int c = 0; c < outs; ++c) outPointers.push_back(out[c].data() + start);
    v.processor().compute(block, inPointers.data(), outPointers.data());
  }
  return out;
}

class Blocking : public ::testing::TestWithParam<std::string> {};

TEST_P(Blocking, BlockSizesAndSharedBuffersChangeNoSample) {
  const Subject& s = subject(GetParam());
  Voice probe(s, kRate, 1);
  Noise noise{4242u, 0.8f};
  Channels input(probe.inputs(), std::vector<float>(kLength));
  for (auto& channel : input)
    for (float& x : channel) x = noise.next();
  const Channels reference = play(s, input, 64, false);

  struct Run {
    int block;
    bool shared;
  };
  const bool canShare = probe.inputs() == probe.outputs();
  for (const Run run : {Run{1, false}, Run{16, false}, Run{100, false}, Run{160, false},
                        Run{640, false}, Run{3200, false}, Run{64, true}, Run{100, true},
                        Run{3200, true}}) {
    if (run.shared && !canShare) continue;
    const Channels got = play(s, input, run.block, run.shared);
    for (int c = 0; c < probe.outputs(); ++c) {
      int first = -1;
      for (int i = 0; i < kLength && first < 0; ++i)
        if (std::memcmp(&got[c][i], &reference[c][i], sizeof(float)) != 0) first = i;
      EXPECT_EQ(first, -1) << s.name << ", blocks of " << run.block
                           << (run.shared ? " in shared buffers" : "") << ": output " << c
                           << " first differs from 64-sample blocks at sample " << first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Every, Blocking, ::testing::ValuesIn(allNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
