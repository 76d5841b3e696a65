// Recovery: whatever values a message has put into the control cells (NaN,
// infinities, huge, negative, just out of range) or whatever an upstream
// object has fed in (inf, NaN, 1e30), once the controls are back in range
// every processor returns to finite, sound output within a bounded time.
//
// Each case runs the processor under test beside a twin that gets the same
// input and the same in-range control program but never the abuse. After
// the abuse the controls are restored and the processor has kRecoveryLimit
// to settle for one whole window (kWindow), and must then stay settled for
// kHold, by one of two measures:
//  - converges: its output equals the twin's to within 10 % of the twin's
//    level (30 % for the wahs: test.recovery in objects.json)
//    (processors whose memory fades: filters, echoes at their defaults,
//    the compander, the reverb);
//  - alive: its output is finite, within the bound, and its level within a
//    factor of ten of the twin's (processors with a phase that the abuse may
//    move for good: the sweep, the pitch shifter's taps, the step sequencer
//    and the strummed strings, whose notes are played by the program).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/support/subjects.h"
#include "unit_recovery.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr long kBlocksPerSecond = kRate / kBlock;     // 750
constexpr long kAbuseBlocks = kBlocksPerSecond / 4;   // a quarter of a second
constexpr long kWindow = kBlocksPerSecond / 10;       // a tenth of a second
constexpr long kRecoveryLimit = 20 * kBlocksPerSecond;
constexpr long kHold = 3 * kBlocksPerSecond;  // the longest line holds 2.7 s

struct Behaviour {
  const char* name;
  bool converges;   // else: alive
  Program program;
  float tolerance;  // converging: largest difference from the twin, of its level
  float bound;      // alive: largest magnitude allowed
};

// Each object's measure is its test.recovery in objects.json (unit_recovery.h).
// The wahs converge to within 30 %: their smoothed coefficients stall on a
// rounding fixed point that depends on the side they came from; at a pole
// angle of a few hundredths of a radian that moves the resonance by a
// sizeable part of its width, so their output may stay some 10-20 % off a
// twin's while being exactly what the recurrence gives.
const Behaviour kBehaviours[] = {
#define ZELTA_BEHAVIOUR(name, converges, tolerance, bound) \
  {#name, converges, programFor(#name), tolerance, bound},
    ZELTA_RECOVERY(ZELTA_BEHAVIOUR)
#undef ZELTA_BEHAVIOUR
};

// Values a message can set that are worth trying in every cell.
const float kAbusive[] = {NAN,      INFINITY, -INFINITY,     1e30f,         -1e30f,
                          FLT_MAX,  -FLT_MAX, 4294967296.0f, -4294967296.0f, 1e-40f};

struct Case {
  std::string what;
  int control;   // -1: every control
  float value;   // the abusive value (control cases)
  float input;   // the abusive input sample (input cases), else 0
};

// Cases that fail today, reported with this test as the reproducer: a
// value that makes a recursive state (delay line, string loop, comb,
// smoother) infinite or NaN leaves it so for good, as the recursion carries
// it on (0 x inf is NaN, so even a feedback of 0 keeps it), or a smoother
// or ramp stuck. They are skipped, so the rest keeps guarding; set
// ZELTA_KNOWN_FAULTS=1 to run them. Remove an entry once it is mended.
struct KnownFault {
  const char* name;
  const char* what;    // "/<control>", "every control" or "one block of input"
  const char* values;  // the abusive values that fail, as the cases print them
};
// None at present (a vector, as an array may not be empty).
const std::vector<KnownFault> kKnownFaults = {};

bool knownFault(const std::string& name, const Case& c) {
  if (std::getenv("ZELTA_KNOWN_FAULTS")) return false;
  const std::size_t split = c.what.rfind(" = ");
  const std::string what = c.what.substr(0, split), value = c.what.substr(split + 3);
  for (const KnownFault& k : kKnownFaults) {
    const std::string key = k.what;
    const bool sameCase = key[0] == '/' ? what.size() >= key.size() &&
                                              what.compare(what.size() - key.size(), key.size(), key) == 0
                                        : what == key;
    if (name != k.name || !sameCase) continue;
    std::istringstream values(k.values);
    for (std::string v; values >> v;)
      if (v == value) return true;
  }
  return false;
}

std::string describe(float v) {
  std::ostringstream text;
  text << v;
  return text.str();
}

// Every control alone at every abusive value and just outside its range,
// then all controls at once at every abusive value.
std::vector<Case> controlCases(Voice& v) {
  std::vector<Case> cases;
  for (int i = 0; i < v.controls(); ++i) {
    const Element& e = v.control(i);
    std::vector<float> values(std::begin(kAbusive), std::end(kAbusive));
    values.push_back(e.min - (e.max - e.min));
    values.push_back(e.max + (e.max - e.min));
    for (float value : values)
      cases.push_back({std::string(e.path) + " = " + describe(value), i, value, 0.0f});
  }
  for (float value : kAbusive) cases.push_back({"every control = " + describe(value), -1, value, 0.0f});
  return cases;
}

struct Outcome {
  bool recovered;
  long blocks;         // blocks after the restore until the good window began
  std::string reason;  // what was wrong with the last bad block or window
};

// The processor under test and its twin, run in lockstep on one input.
class Pair {
 public:
  // The twin keeps the defaults (history 0), or during the abuse puts the
  // abused controls at their minimum (1) or maximum (2) instead.
  Pair(const Subject& subject, const Behaviour& behaviour, const Case& c, int history)
      : abused_(subject, kRate, kBlock), twin_(subject, kRate, kBlock), behaviour_(behaviour),
        case_(c), history_(history) {}

  // Both back to the defaults.
  void restore() {
    abused_.setDefaults();
    twin_.setDefaults();
  }

  // One block, with the abuse or without; returns what was wrong, if anything.
  std::string step(bool abuse) {
    for (Voice* v : {&abused_, &twin_})
      if (behaviour_.program) behaviour_.program(*v, block_);
    const bool inputCase = case_.input != 0.0f;  // NaN counts as an input case too
    if (abuse && !inputCase) {
      for (int i = 0; i < abused_.controls(); ++i) {
        if (case_.control != -1 && case_.control != i) continue;
        abused_.cell(i) = case_.value;
        if (history_ > 0) twin_.cell(i) = history_ == 1 ? twin_.control(i).min : twin_.control(i).max;
      }
    }
    for (int ch = 0; ch < abused_.inputs(); ++ch)
      for (int i = 0; i < kBlock; ++i) {
        const float x = noise_.next();
        twin_.input(ch)[i] = x;
        // Input cases: the first block carries the abusive value throughout.
        abused_.input(ch)[i] = abuse && inputCase && block_ == 0 ? case_.input : x;
      }
    abused_.run();
    twin_.run();
    ++block_;
    return judge();
  }

  // Energy of the abused output and of the twin's since the window began.
  double energy = 0.0, twinEnergy = 0.0;

 private:
  std::string judge() {
    double error = 0.0, blockTwin = 0.0;
    for (int ch = 0; ch < abused_.outputs(); ++ch)
      for (int i = 0; i < kBlock; ++i) {
        const float a = abused_.output(ch)[i], t = twin_.output(ch)[i];
        if (!std::isfinite(a)) return "output " + describe(a);
        if (!behaviour_.converges && std::fabs(a) > behaviour_.bound)
          return "output " + describe(a) + " beyond " + describe(behaviour_.bound);
        error += (static_cast<double>(a) - t) * (static_cast<double>(a) - t);
        blockTwin += static_cast<double>(t) * t;
        energy += static_cast<double>(a) * a;
        twinEnergy += static_cast<double>(t) * t;
      }
    // Converging: within the tolerance of the twin's level.
    if (behaviour_.converges &&
        error > behaviour_.tolerance * behaviour_.tolerance * blockTwin + 1e-8 * kBlock)
      return "differs from the twin by " +
             describe(static_cast<float>(std::sqrt(error / (blockTwin + 1e-30)))) +
             " of its level";
    return "";
  }

  Voice abused_, twin_;
  const Behaviour& behaviour_;
  const Case& case_;
  const int history_;
  Noise noise_{12345u, 0.5f};
  long block_ = 0;
};

// The alive measure over a whole window: the level within a factor of ten
// of the twin's.
std::string judgeWindow(const Behaviour& behaviour, const Pair& pair) {
  if (behaviour.converges) return "";
  if (pair.twinEnergy > 0.0 && pair.energy >= 0.01 * pair.twinEnergy &&
      pair.energy <= 100.0 * pair.twinEnergy)
    return "";
  return "level " + describe(static_cast<float>(std::sqrt(pair.energy / pair.twinEnergy))) +
         " times the twin's";
}

Outcome recoverBeside(const Subject& subject, const Behaviour& behaviour, const Case& c,
                      int history) {
  Pair pair(subject, behaviour, c, history);
  for (long b = 0; b < kAbuseBlocks; ++b) pair.step(true);
  pair.restore();

  // Settle: the first window of good blocks that is good as a whole.
  long good = 0, settled = -1;
  std::string reason;
  for (long b = 0; b < kRecoveryLimit && settled < 0; ++b) {
    const std::string wrong = pair.step(false);
    if (!wrong.empty()) reason = wrong;
    good = wrong.empty() ? good + 1 : 0;
    if (good == 0) pair.energy = pair.twinEnergy = 0.0;
    if (good < kWindow) continue;
    const std::string windowWrong = judgeWindow(behaviour, pair);
    if (windowWrong.empty()) settled = b + 1 - kWindow;
    reason = windowWrong;
    good = 0, pair.energy = pair.twinEnergy = 0.0;
  }
  if (settled < 0) return {false, kRecoveryLimit, reason};

  // Hold: longer than any delay line, so old contents come round again.
  for (long b = 0; b < kHold; ++b) {
    const std::string wrong = pair.step(false);
    if (wrong.empty() && (b + 1) % kWindow == 0) {
      const std::string windowWrong = judgeWindow(behaviour, pair);
      pair.energy = pair.twinEnergy = 0.0;
      if (!windowWrong.empty()) return {false, settled, "relapsed: " + windowWrong};
    }
    if (!wrong.empty()) return {false, settled, "relapsed: " + wrong};
  }
  return {true, settled, ""};
}

// Where a processor converges, it may settle as after any in-range history:
// beside a twin that kept the defaults, or one whose abused controls sat at
// their minimum or maximum meanwhile (a smoothed delay that came down from
// above truncates to another sample than one that rose from below).
Outcome recover(const Subject& subject, const Behaviour& behaviour, const Case& c) {
  Outcome outcome = recoverBeside(subject, behaviour, c, 0);
  for (int history = 1; history <= 2 && !outcome.recovered && behaviour.converges; ++history) {
    const Outcome other = recoverBeside(subject, behaviour, c, history);
    if (other.recovered) outcome = other;
  }
  return outcome;
}

const Behaviour& behaviourOf(const std::string& name) {
  for (const Behaviour& b : kBehaviours)
    if (name == b.name) return b;
  ADD_FAILURE() << "no behaviour for " << name;
  return kBehaviours[0];
}

void expectRecovery(const std::string& name, const std::vector<Case>& cases) {
  const Subject& s = subject(name);
  const Behaviour& behaviour = behaviourOf(name);
  std::ostringstream failures;
  long slowest = 0;
  std::string slowestCase;
  int failed = 0, skipped = 0;
  for (const Case& c : cases) {
    if (knownFault(name, c)) {
      ++skipped;
      continue;
    }
    const Outcome o = recover(s, behaviour, c);
    if (!o.recovered) {
      ++failed;
      failures << "\n  " << c.what << ": ";
      if (o.blocks < kRecoveryLimit)
        failures << "back after " << static_cast<double>(o.blocks) / kBlocksPerSecond
                 << " s, then " << o.reason;
      else
        failures << "not back after " << kRecoveryLimit / kBlocksPerSecond << " s (" << o.reason
                 << ")";
    } else if (o.blocks >= slowest) {
      slowest = o.blocks, slowestCase = c.what;
    }
  }
  EXPECT_EQ(failed, 0) << name << " stays broken after the controls are restored in " << failed
                       << " of " << cases.size() << " cases:" << failures.str();
  std::printf("[ recovery ] %s: %zu cases, %d known faults skipped, slowest %.3f s (%s)\n",
              name.c_str(), cases.size(), skipped,
              static_cast<double>(slowest) / kBlocksPerSecond, slowestCase.c_str());
}

class Recovery : public ::testing::TestWithParam<std::string> {};

TEST_P(Recovery, FromAnyControlValues) {
  Voice probe(subject(GetParam()), kRate, kBlock);
  expectRecovery(GetParam(), controlCases(probe));
}

// Only the objects with an audio input: the harps have none to abuse.
class InputRecovery : public ::testing::TestWithParam<std::string> {};

TEST_P(InputRecovery, FromNonFiniteAndHugeInput) {
  std::vector<Case> cases;
  for (float x : {INFINITY, -INFINITY, NAN, 1e30f, -1e30f, FLT_MAX})
    cases.push_back({"one block of input = " + describe(x), -1, 0.0f, x});
  expectRecovery(GetParam(), cases);
}

std::vector<std::string> names(bool withInputOnly) {
  std::vector<std::string> all;
  for (const Subject& s : subjects())
    if (!withInputOnly || Voice(s, kRate, kBlock).inputs() > 0) all.push_back(s.name);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Every, Recovery, ::testing::ValuesIn(names(false)),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Every, InputRecovery, ::testing::ValuesIn(names(true)),
                         [](const auto& info) { return info.param; });

}  // namespace
