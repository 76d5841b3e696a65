// Golden bits: every processor rendered over a table of stimuli, rates,
// block sizes and control settings, each row's output bits hashed and
// compared with the hash committed in golden_table.inc.
//
// This is the net under every exact change (a speed-up, a refactor, a move
// of code): such a change leaves every row as it is. A change that means to
// alter the output regenerates the table in the same commit and says why:
//
//   ZELTA_GOLDEN_WRITE=tests/unit/golden/golden_table.inc build/tests/unit_golden
//
// Rows that set flush-to-zero exist only where the SSE control register
// does; every other row is plain IEEE single precision and zelta's own
// maths, so the same on every platform (the sine stimulus too, through
// zmath::sinf rather than the platform's).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "tests/unit/support/flush_to_zero.h"
#include "core/math/trig.h"
#include "tests/unit/support/subjects.h"

namespace {

struct GoldenRow {
  const char* row;
  uint64_t hash;
};

const GoldenRow kGolden[] = {
#include "tests/unit/golden/golden_table.inc"
};

constexpr long kLength = 65536;  // samples per row: past the longest default echo at 48 kHz

enum class Stimulus { noise, impulse, sine, hostile };
enum class Setting { defaults, minima, maxima, moving, hostile };
enum class Blocks { b64, b1, varied };

struct Row {
  const Subject* subject;
  Stimulus stimulus;
  int rate;
  Blocks blocks;
  Setting setting;
  bool inPlace;     // outputs share the inputs' memory
  bool flushZeros;  // flush-to-zero and denormals-are-zero set

  std::string name() const {
    static const char* stimuli[] = {"noise", "impulse", "sine", "hostile-input"};
    static const char* settings[] = {"defaults", "minima", "maxima", "moving", "hostile"};
    static const char* blockNames[] = {"b64", "b1", "varied"};
    std::string text = std::string(subject->name) + " " + stimuli[int(stimulus)] + " " +
                       std::to_string(rate) + " " + blockNames[int(blocks)] + " " +
                       settings[int(setting)];
    if (inPlace) text += " in-place";
    if (flushZeros) text += " ftz";
    return text;
  }
};

// The table: every stimulus and setting at 48 kHz; the rates; odd block
// sizes; in-place buffers; flush-to-zero.
std::vector<Row> rows() {
  std::vector<Row> all;
  for (const Subject& s : subjects()) {
    for (Stimulus stimulus : {Stimulus::noise, Stimulus::impulse, Stimulus::sine, Stimulus::hostile})
      for (Setting setting : {Setting::defaults, Setting::minima, Setting::maxima, Setting::moving,
                              Setting::hostile})
        all.push_back({&s, stimulus, 48000, Blocks::b64, setting, false, false});
    for (int rate : {1, 8000, 11025, 22050, 44100, 96000, 192000, 1000000})
      for (Setting setting : {Setting::defaults, Setting::moving})
        all.push_back({&s, Stimulus::noise, rate, Blocks::b64, setting, false, false});
    for (Blocks blocks : {Blocks::b1, Blocks::varied})
      for (Setting setting : {Setting::moving, Setting::hostile})
        all.push_back({&s, Stimulus::noise, 44100, blocks, setting, false, false});
    for (Blocks blocks : {Blocks::b64, Blocks::varied})
      for (Setting setting : {Setting::moving, Setting::hostile})
        all.push_back({&s, Stimulus::noise, 44100, blocks, setting, true, false});
#if defined(__SSE__)
    for (Setting setting : {Setting::moving, Setting::hostile})
      all.push_back({&s, Stimulus::noise, 48000, Blocks::b64, setting, false, true});
    all.push_back({&s, Stimulus::impulse, 48000, Blocks::b64, Setting::defaults, false, true});
#endif
  }
  return all;
}

// A small deterministic generator, the same on every platform.
struct Lcg {
  uint32_t state;
  uint32_t next() { return state = state * 1664525u + 1013904223u; }
  float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
};

float stimulusSample(Stimulus stimulus, long n, int channel, Lcg& random) {
  const float noise = 0.8f * (2.0f * random.unit() - 1.0f);
  switch (stimulus) {
    case Stimulus::noise:
      return noise;
    case Stimulus::impulse:
      return (n % 4096 == 0) ? 1.0f : 0.0f;
    case Stimulus::sine:
      return 0.5f * zelta::zmath::sinf(0.0627f * static_cast<float>(n) * (channel ? 1.5f : 1.0f));
    case Stimulus::hostile:
      // What an upstream object can send: infinities, NaN, huge values and
      // denormals, in bursts, then plain noise for the rest.
      if (n < kLength / 2) {
        switch (n % 997) {
          case 11: return INFINITY;
          case 211: return -INFINITY;
          case 401: return NAN;
          case 601: return 1e30f;
          case 801: return -FLT_MAX;
          default: break;
        }
        if (n % 997 > 900) return 1e-40f;
      }
      return noise;
  }
  return 0.0f;
}

// Values a message can put into any cell.
const float kHostile[] = {NAN,     INFINITY, -INFINITY,     1e30f,          -1e30f, FLT_MAX,
                          -FLT_MAX, 4294967296.0f, -4294967296.0f, 1e-40f, -1.0f,  0.0f};

// Sets the controls before a block. Defaults: an instrument is played, the
// rest left alone. Moving: a new in-range value for every control every
// fourth block, as a patch that sweeps them does, and an instrument played.
// Hostile: values from kHostile for the first quarter, then moving.
void applySetting(const Row& row, Voice& v, long block, long sample, Lcg& random) {
  switch (row.setting) {
    case Setting::defaults:
      if (Program program = programFor(row.subject->name)) program(v, block);
      break;
    case Setting::minima:
      v.setExtremes(false);
      break;
    case Setting::maxima:
      v.setExtremes(true);
      break;
    case Setting::hostile:
      if (sample < kLength / 4) {
        if (block % 4 == 0)
          for (int i = 0; i < v.controls(); ++i)
            v.cell(i) = kHostile[random.next() % (sizeof kHostile / sizeof kHostile[0])];
        break;
      }
      [[fallthrough]];
    case Setting::moving:
      if (block % 4 == 0)
        for (int i = 0; i < v.controls(); ++i) {
          const Element& e = v.control(i);
          v.cell(i) = e.min + random.unit() * (e.max - e.min);
        }
      // An instrument is also played, so that its strings sound.
      if (Program program = programFor(row.subject->name)) program(v, block);
      break;
  }
}

int blockSize(Blocks blocks, long block) {
  static const int kVaried[] = {1, 3, 64, 7, 128, 61, 1000, 2, 8192, 0, 65};
  switch (blocks) {
    case Blocks::b64: return 64;
    case Blocks::b1: return 1;
    case Blocks::varied: return kVaried[block % (sizeof kVaried / sizeof kVaried[0])];
  }
  return 64;
}

// FNV-1a over the output bits, every NaN taken as one NaN (platforms differ
// in the sign and payload of the NaN that arithmetic makes).
struct Hash {
  uint64_t value = 0xcbf29ce484222325ull;
  void add(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (std::isnan(x)) bits = 0x7fc00000u;
    for (int i = 0; i < 4; ++i) {
      value ^= (bits >> (8 * i)) & 0xffu;
      value *= 0x100000001b3ull;
    }
  }
};

uint64_t render(const Row& row) {
  zeltatest::FlushToZero mode(row.flushZeros);
  Voice v(*row.subject, row.rate, 8192);
  Lcg signal{12345u}, controls{777u};
  const int inputs = v.inputs(), outputs = v.outputs();
  std::vector<std::vector<float>> in(inputs, std::vector<float>(8192)),
      out(outputs, std::vector<float>(8192));
  std::vector<float*> inPointers(inputs), outPointers(outputs);
  for (int c = 0; c < inputs; ++c) inPointers[c] = in[c].data();
  for (int c = 0; c < outputs; ++c)
    outPointers[c] = (row.inPlace && c < inputs) ? in[c].data() : out[c].data();
  Hash hash;
  long sample = 0;
  for (long block = 0; sample < kLength; ++block) {
    int n = blockSize(row.blocks, block);
    if (n > kLength - sample) n = static_cast<int>(kLength - sample);
    applySetting(row, v, block, sample, controls);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < inputs; ++c) in[c][i] = stimulusSample(row.stimulus, sample + i, c, signal);
    v.processor().compute(n, inPointers.data(), outPointers.data());
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < outputs; ++c) hash.add(outPointers[c][i]);
    sample += n;
  }
  return hash.value;
}

TEST(GoldenBits, EveryRowMatchesItsCommittedHash) {
  std::map<std::string, uint64_t> golden;
  for (const GoldenRow& g : kGolden) golden[g.row] = g.hash;

  std::vector<std::string> changed, unknown;
  std::string table;
  const std::vector<Row> all = rows();
  for (const Row& row : all) {
    const std::string name = row.name();
    const uint64_t hash = render(row);
    char line[160];
    std::snprintf(line, sizeof line, "{\"%s\", 0x%016llxull},\n", name.c_str(),
                  static_cast<unsigned long long>(hash));
    table += line;
    const auto found = golden.find(name);
    if (found == golden.end())
      unknown.push_back(name);
    else if (found->second != hash)
      changed.push_back(name);
    golden.erase(name);
  }

  if (const char* path = std::getenv("ZELTA_GOLDEN_WRITE")) {
    std::FILE* f = std::fopen(path, "w");
    ASSERT_TRUE(f) << "cannot write " << path;
    std::fputs("// Generated by unit_golden with ZELTA_GOLDEN_WRITE set: the hash of every\n"
               "// row's output bits. Regenerate only for a deliberate change of output.\n",
               f);
    std::fputs(table.c_str(), f);
    std::fclose(f);
    return;
  }

  std::string report;
  for (const std::string& name : changed) report += "  changed: " + name + "\n";
  for (const std::string& name : unknown) report += "  not in the table: " + name + "\n";
#if defined(__SSE__)
  for (const auto& left : golden) report += "  no longer rendered: " + left.first + "\n";
#endif
  EXPECT_TRUE(changed.empty() && unknown.empty()) << changed.size() << " of " << all.size()
                                                  << " rows differ from the committed bits:\n"
                                                  << report;
}

}  // namespace
