/*
 * Builds the Pd patches the libpd tests open, the messages they send, the input signal, and the
 * audio those must give. patch(), schedule(), run() and expected() deal with the three objects of
 * pieces(); the functions named every... do the same for the whole subjects() table. Both sides
 * follow one cycle: apply the messages of block b in list order, then compute block b from
 * input(b). An object's position in its table ties everything together: Message.piece, the number
 * in its receive or probe names and its processor all use it. The results are compared bit for
 * bit, so patch and calculation must agree on channel order.
 */
#include "tests/libpd/scenario.h"

#include <cstdint>
#include <memory>
#include <sstream>

#include "host/PdUI.h"
#include "host/external.h"
#include "processors/delays/Duorepeat.h"
#include "processors/delays/Monorepeat.h"
#include "processors/strings/Harp.h"
#include "tests/unit/support/subjects.h"

using namespace zelta;

namespace scenario {

using embedded::kBlock;
using embedded::kInputs;
using embedded::kOutputs;

// The order is fixed by schedule() and by the processor array in expected(), which both index it
// by position. The output channels 0, 1-2 and 3-4 do not overlap and together fill kOutputs.
const std::vector<Piece>& pieces() {
  static const std::vector<Piece> all = {
      {"Monorepeat~", "m0", {0}, {0},
       {"/echo-simple/echo-1000/feedback", "/echo-simple/echo-1000/millisecond"}},
      {"Duorepeat~", "m1", {0, 1}, {1, 2}, {"/duorepeat/Delay", "/duorepeat/Feedback"}},
      {"Harp~", "m2", {}, {3, 4}, {"/Harp/Attenuation", "/Harp/Hand", "/Harp/Level"}},
  };
  return all;
}

std::string patch() {
  std::ostringstream p;
  p << "#N canvas 0 0 800 600 12;\n";
  int n = 0;
  // Pd numbers a patch's objects in the order they appear, so the returned count is the index that
  // #X connect needs. adc~ gets 0, dac~ 1, and each piece takes the next seven: the receive of
  // piece 2 is object 16.
  auto object = [&](const std::string& text) {
    p << "#X obj 10 " << 10 + 20 * n << " " << text << ";\n";
    return n++;
  };
  auto connect = [&](int from, int outlet, int to, int inlet) {
    p << "#X connect " << from << " " << outlet << " " << to << " " << inlet << ";\n";
  };
  const int adc = object("adc~ 1 2");
  const int dac = object("dac~ 1 2 3 4 5");
  for (std::size_t k = 0; k < pieces().size(); ++k) {
    const Piece& piece = pieces()[k];
    const std::string id = std::to_string(k);
    const int receive = object(std::string("r ") + piece.receiver);
    const int obj = object(piece.object);
    const int all = object("zprobe all" + id);
    const int route = object("route hslider");
    const int listed = object("zprobe hs" + id);
    const int hooked = object("s host" + id);
    const int rest = object("zprobe rest" + id);
    // Inlet 0 takes messages and outlet 0 sends replies, so the signal inlets and outlets below
    // are counted from 1.
    connect(receive, 0, obj, 0);
    for (std::size_t i = 0; i < piece.inputs.size(); ++i)
      connect(adc, piece.inputs[i], obj, 1 + static_cast<int>(i));
    for (std::size_t i = 0; i < piece.outputs.size(); ++i)
      connect(obj, 1 + static_cast<int>(i), dac, piece.outputs[i]);
    // Connected before route because an outlet serves its connections in the order they were made:
    // a reply is logged under all<k> first, then under rest<k>, and the tests index the log by
    // that order.
    connect(obj, 0, all, 0);
    connect(obj, 0, route, 0);
    connect(route, 0, listed, 0);
    connect(route, 0, hooked, 0);
    connect(route, 1, rest, 0);
  }
  return p.str();
}

// The instance number shifts most values: feedback at block 0 is 40, 50 and 60 for instances 0, 1
// and 2, and at block 9 it is 90, 85 and 80. Selectors are written as a bare name, a partial path
// or a full path, so matching is exercised too.
std::vector<Message> schedule(int instance) {
  const float k = static_cast<float>(instance);
  return {
      {0, 0, "millisecond", 2.0f + k},
      {0, 0, "feedback", 40.0f + 10.0f * k},
      {0, 1, "Delay", 1.0f + 0.5f * k},
      {0, 1, "duorepeat/Feedback", 0.25f + 0.125f * k},
      {0, 2, "Level", 0.5f + 0.125f * k},
      {3, 2, "Hand", 1.0f},
      {9, 0, "feedback", 90.0f - 5.0f * k},
      {12, 2, "/Harp/Hand", 0.0f},
      {20, 1, "Delay", 3.0f + k},
  };
}

std::vector<float> input(int block) {
  // A 32-bit congruential sequence, scaled into [-0.5, 0.5).
  std::vector<float> in(kInputs * kBlock);
  // The seed depends on the block alone, so threads, Pd and the bare processors can each ask for
  // any block in any order and get the same samples.
  uint32_t seed = 12345u + static_cast<uint32_t>(block) * 2654435761u;
  for (float& x : in) {
    seed = seed * 1664525u + 1013904223u;
    // Dropping 8 bits leaves 24, which a float holds exactly, so nothing rounds up to 0.5. The
    // first sample of block 0 has seed 87628868, shifted to 342300, which gives about -0.4796.
    x = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
  }
  return in;
}

namespace {

// One processor as the host runs it: created zeroed, initialised at 44100,
// its controls declared, then initialised again at Pd's rate when DSP starts.
struct Running {
  dsp* processor;
  PdUI registry;
  explicit Running(dsp* p, const char* name) : processor(p), registry(name, nullptr) {
    processor->init(44100);
    processor->buildUserInterface(&registry);
    processor->init(embedded::kRate);
  }
  // Running owns the processor. Its destructor is called by hand and the memory then goes back
  // through zelta::release, the counterpart of the zelta::create used in expected().
  ~Running() {
    processor->~dsp();
    zelta::release(processor);
  }
  // Writes to every control the selector matches, without stopping at the first; a selector that
  // matches none changes nothing.
  void set(const char* selector, float value) {
    for (int i = 0; i < registry.elementCount; ++i) {
      const Element& e = registry.elements[i];
      if (e.path && e.cell && selectorMatches(selector, e.path)) *e.cell = value;
    }
  }
};

}  // namespace

std::vector<std::vector<float>> everyExpected(const std::vector<Message>& messages, int blocks) {
  // Held by pointer so that a growing vector never copies a Running, whose destructor releases its
  // processor.
  std::vector<std::unique_ptr<Running>> running;
  for (const Shape& shape : everyObject()) {
    const std::string name = shape.object.substr(0, shape.object.size() - 1);  // without "~"
    running.push_back(std::make_unique<Running>(subject(name).make(), subject(name).name));
  }
  std::vector<std::vector<float>> out;
  for (int b = 0; b < blocks; ++b) {
    for (const Message& m : messages)
      if (m.block == b) running[m.piece]->set(m.selector, m.value);
    std::vector<float> in = input(b);
    std::vector<float> block(static_cast<std::size_t>(everyOutput()) * kBlock, 0.0f);
    // Counts output channels across all objects, in step with the counter in everyPatch(), so each
    // outlet lands where its dac~ inlet does.
    int channel = 0;
    for (std::size_t k = 0; k < everyObject().size(); ++k) {
      const Shape& shape = everyObject()[k];
      std::vector<float*> ins, outs;
      for (int c = 0; c < shape.inputs; ++c) ins.push_back(in.data() + c * kBlock);
      std::vector<float> hold(static_cast<std::size_t>(shape.outputs) * kBlock);
      for (int c = 0; c < shape.outputs; ++c) outs.push_back(hold.data() + c * kBlock);
      running[k]->processor->compute(kBlock, ins.empty() ? nullptr : ins.data(), outs.data());
      // Added rather than copied, as dac~ does: 0 + -0 is +0, and a bitwise comparison tells the
      // two apart.
      for (int c = 0; c < shape.outputs; ++c, ++channel)
        for (int i = 0; i < kBlock; ++i) block[channel * kBlock + i] += hold[c * kBlock + i];
    }
    out.push_back(block);
  }
  return out;
}

std::vector<std::vector<float>> expected(const std::vector<Message>& messages) {
  Running monorepeat(zelta::create<Monorepeat>(), "Monorepeat");
  Running duorepeat(zelta::create<Duorepeat>(), "Duorepeat");
  Running harp(zelta::create<Harp>(), "Harp");
  // Same order as pieces(), since m.piece and k index both.
  Running* running[3] = {&monorepeat, &duorepeat, &harp};

  std::vector<std::vector<float>> blocks;
  for (int b = 0; b < kBlocks; ++b) {
    for (const Message& m : messages)
      if (m.block == b) running[m.piece]->set(m.selector, m.value);
    std::vector<float> in = input(b);
    std::vector<float> out(kOutputs * kBlock, 0.0f);
    for (std::size_t k = 0; k < pieces().size(); ++k) {
      const Piece& piece = pieces()[k];
      std::vector<float*> ins, outs;
      for (int c : piece.inputs) ins.push_back(in.data() + c * kBlock);
      std::vector<float> hold(piece.outputs.size() * kBlock);
      for (std::size_t c = 0; c < piece.outputs.size(); ++c) outs.push_back(hold.data() + c * kBlock);
      running[k]->processor->compute(kBlock, ins.empty() ? nullptr : ins.data(), outs.data());
      // [dac~] adds into a zeroed buffer, which turns -0 into +0.
      for (std::size_t c = 0; c < piece.outputs.size(); ++c)
        for (int i = 0; i < kBlock; ++i) out[piece.outputs[c] * kBlock + i] += hold[c * kBlock + i];
    }
    blocks.push_back(out);
  }
  return blocks;
}

// Sends only the messages of blocks from up to, but not including, to. The instance keeps its
// state between calls, so 0-10 followed by 10-20 equals one run of 0-20. It must have been made
// with kOutputs outputs, the size of out.
std::vector<std::vector<float>> run(embedded::Instance& inst, const std::vector<Message>& messages,
                                    int from, int to) {
  std::vector<std::vector<float>> blocks;
  std::vector<float> out(kOutputs * kBlock);
  for (int b = from; b < to; ++b) {
    for (const Message& m : messages)
      if (m.block == b) inst.send(pieces()[m.piece].receiver, m.selector, m.value);
    inst.process(input(b).data(), out.data());
    blocks.push_back(out);
  }
  return blocks;
}

// Built once, on first use, in the order of subjects(); everySchedule() relies on that when it
// reads subjects()[k] for object k.
const std::vector<Shape>& everyObject() {
  static const std::vector<Shape> all = [] {
    std::vector<Shape> shapes;
    for (const Subject& s : subjects()) shapes.push_back({std::string(s.name) + "~", s.inputs, s.outputs});
    return shapes;
  }();
  return all;
}

int everyOutput() {
  int n = 0;
  for (const Shape& shape : everyObject()) n += shape.outputs;
  return n;
}

std::string everyPatch() {
  std::ostringstream p;
  p << "#N canvas 0 0 800 600 12;\n";
  p << "#X obj 10 10 adc~ 1 2;\n#X obj 10 400 dac~";
  for (int c = 1; c <= everyOutput(); ++c) p << " " << c;
  p << ";\n";
  // Objects 0 and 1 are adc~ and dac~, and each entry adds three, so entry 1 has receive 5, object
  // 6 and probe 7. The connect lines in between do not count as objects.
  int n = 2, channel = 0;
  for (std::size_t k = 0; k < everyObject().size(); ++k) {
    const Shape& shape = everyObject()[k];
    const int receive = n, obj = n + 1, probe = n + 2;
    p << "#X obj 10 50 r e" << k << ";\n#X obj 10 80 " << shape.object << ";\n"
      << "#X obj 10 110 zprobe e" << k << ";\n";
    p << "#X connect " << receive << " 0 " << obj << " 0;\n";
    p << "#X connect " << obj << " 0 " << probe << " 0;\n";
    for (int i = 0; i < shape.inputs; ++i) p << "#X connect 0 " << i << " " << obj << " " << 1 + i << ";\n";
    // dac~ inlets count from 0 although its channel arguments start at 1: channel 0 enters inlet 0
    // and leaves as output 1.
    for (int i = 0; i < shape.outputs; ++i) p << "#X connect " << obj << " " << 1 + i << " 1 " << channel++ << ";\n";
    n += 3;
  }
  return p.str();
}

std::vector<Message> everySchedule() {
  // Message.piece indexes everyObject() here. Each instrument is played by
  // its control program of objects.json: a hand swept across the strings
  // and back, or notes given to the self-playing loop; the echo gets a delay
  // and then more feedback, so that messages reach an effect too.
  std::vector<Message> messages;
  for (std::size_t k = 0; k < everyObject().size(); ++k) {
    const int piece = static_cast<int>(k);
    const std::string play = subjects()[k].play;
    // Odd positions play one block later than even ones: piece 4 gets Hand at blocks 2 and 8,
    // piece 5 at 3 and 9.
    if (play == "hand")
      messages.insert(messages.end(), {{2 + piece % 2, piece, "Hand", 1.0f}, {8 + piece % 2, piece, "Hand", 0.0f}});
    else if (play == "steps")
      messages.insert(messages.end(), {{0, piece, "Note", 2.0f}, {6, piece, "Note", 3.0f}});
    else if (everyObject()[k].object == "Monorepeat~")
      messages.insert(messages.end(), {{0, piece, "millisecond", 3.0f}, {15, piece, "feedback", 60.0f}});
  }
  return messages;
}

}  // namespace scenario
