// The patch every test instance opens and what it is sent: one object of
// each shape (Monorepeat~ 1 in / 1 out, Duorepeat~ 2 / 2, Harp~ 0 / 2), each
// behind its own receive name, with its control outlet into probes, and the
// same schedule of control messages computed straight from the processors
// for the expected audio.
#pragma once

#include <string>
#include <vector>

#include "tests/libpd/embedded_pd.h"

namespace scenario {

struct Piece {
  const char* object;    // "Monorepeat~"
  const char* receiver;  // receive name in front of its main inlet
  std::vector<int> inputs, outputs;  // adc~ / dac~ channels, from 0
  std::vector<const char*> paths;    // its controls, in listing order
};

const std::vector<Piece>& pieces();

// The patch: per piece k, [zprobe all<k>] gets everything the control outlet
// sends, [route hslider] passes listing lines to [zprobe hs<k>] and to
// [s host<k>] (bound to libpd's message hook), and the rest to [zprobe rest<k>].
std::string patch();

struct Message {
  int block;  // sent before this block is processed
  int piece;
  const char* selector;
  float value;
};

// Control settings that differ per instance, so that audio or replies that
// leak from one instance into another show.
std::vector<Message> schedule(int instance);

constexpr int kBlocks = 40;

// kInputs channels of kBlock samples for block b: a deterministic signal.
std::vector<float> input(int block);

// The audio the patch must produce for the schedule, block after block
// (kOutputs channels of kBlock each), computed by the processors alone,
// outside Pd.
std::vector<std::vector<float>> expected(const std::vector<Message>& messages);

// Runs the schedule in inst, block by block; returns the output blocks.
std::vector<std::vector<float>> run(embedded::Instance& inst, const std::vector<Message>& messages,
                                    int from = 0, int to = kBlocks);

// Every object of zelta (objects.json's list, in its order) with its signal
// inlets and outlets.
struct Shape {
  std::string object;  // "Monorepeat~"
  int inputs, outputs;
};
const std::vector<Shape>& everyObject();
int everyOutput();  // the outlets of them all

// Every object behind [r e<k>], its control outlet into [zprobe e<k>], its
// inlets fed from [adc~ 1 2] and its outlets into [dac~] channels of their
// own, in table order.
std::string everyPatch();

// The audio of everyPatch() for the messages, computed by the processors
// alone, outside Pd (everyOutput() channels of kBlock per block).
std::vector<std::vector<float>> everyExpected(const std::vector<Message>& messages, int blocks);

// The messages that make every object sound: the harps swept, the
// self-playing harp given notes, the echo a delay (libpd_render writes them
// out, and tests/libpd/test_against_pd.py sends the same in the pd program).
std::vector<Message> everySchedule();

}  // namespace scenario
