// Recovery: whatever values a message has put into the control cells (NaN,
// infinities, huge, negative, just out of range) or whatever an upstream
// object has fed in (inf, NaN, 1e30), once the controls are back in range
// every processor returns to finite, sound output within a bounded time.
//
// Each case runs the processor under test beside a twin that gets the same
// input and the same in-range control program but never the abuse; after
// the abuse the controls are restored (or the input is noise again). Each
// case is judged by two measures:
//  - the promise: from kPromise (1.2 s) after the restore and for kHold
//    after, every sample finite and at most kPeak in magnitude, and for the
//    effects each window's level within a factor of ten of the twin's,
//    either way (an instrument's notes depend on where its program found
//    it). These cases start from half a second of sound (kWarmUp).
//  - eventually: within kRecoveryLimit the processor settles for one whole
//    window (kWindow), and then stays settled for kHold, by one of two
//    measures:
//    - converges: its output equals the twin's to within 10 % of the
//      twin's level (30 % for the wahs: test.recovery in objects.json) (processors whose
//      memory fades: filters, echoes at their defaults, the compander, the
//      reverb);
//    - alive: its output is finite, within the bound, and its level within
//      a factor of ten of the twin's (processors with a phase that the abuse
//      may move for good: the sweep, the pitch shifter's taps, the step
//      sequencer and the strummed strings, whose notes are played by the
//      program).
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
constexpr long kBurstBlocks = kBlocksPerSecond / 5;  // an input burst: 0.2 s
constexpr long kMoment = kBlocksPerSecond / 20;      // a brief abuse: 0.05 s
constexpr long kWarmUp = kBlocksPerSecond / 2;       // the promise's cases first sound 0.5 s
// The promise: back within 1.2 s of the defaults' return (a whole number of
// windows), no sample beyond kPeak.
constexpr long kPromise = 12 * kWindow;
constexpr float kPeak = 1000.0f;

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

// Values a message can set that are worth trying in every cell: non-finite,
// the float's ends, far out of range but finite (a typo's 101 for a 0..1
// control, the int32 ends' neighbours), and tiny.
const float kAbusive[] = {NAN,     INFINITY,      -INFINITY,      1e30f,  -1e30f, FLT_MAX,
                          -FLT_MAX, 4294967296.0f, -4294967296.0f, 3e9f,   1e9f,   -1e9f,
                          1e3f,    101.0f,        -101.0f,        1e-40f};
// Input samples an upstream object may send, for a burst of kBurstBlocks.
const float kBursts[] = {INFINITY, -INFINITY, NAN, 1e30f, -1e30f, FLT_MAX, 1e10f, 1e5f, -1e5f};

struct Case {
  std::string what;
  int control;   // -1: every control; -2 - i: every control at its top, control i at value
  float value;   // the abusive value (control cases)
  float input;   // the abusive input sample (input cases), else 0
  long blocks = kAbuseBlocks;  // how long the abuse lasts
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

// After the abuse the defaults return, or the input is noise again.
long abuseBlocks(const Case& c) { return c.blocks; }

std::string describe(float v) {
  std::ostringstream text;
  text << v;
  return text.str();
}

// Ten times the top of a control's range (or as far beyond it for a range
// below zero).
float topTimesTen(const Element& e) {
  return e.max > 0.0f ? 10.0f * e.max : e.max + 10.0f * (e.max - e.min);
}

// The cases of controlCases for a quarter of a second.
std::vector<Case> controlCasesOf(Voice& v) {
  std::vector<Case> cases;
  for (int i = 0; i < v.controls(); ++i) {
    const Element& e = v.control(i);
    std::vector<float> values(std::begin(kAbusive), std::end(kAbusive));
    values.push_back(e.min - (e.max - e.min));
    values.push_back(e.max + (e.max - e.min));
    values.push_back(topTimesTen(e));
    for (float value : values)
      cases.push_back({std::string(e.path) + " = " + describe(value), i, value, 0.0f});
  }
  for (float value : kAbusive) cases.push_back({"every control = " + describe(value), -1, value, 0.0f});
  for (int i = 0; i < v.controls(); ++i)
    for (float value : {topTimesTen(v.control(i)), 1e9f})
      cases.push_back({std::string("every control at its top, ") + v.control(i).path + " = " +
                           describe(value),
                       -2 - i, value, 0.0f});
  return cases;
}

// Every control alone at every abusive value, just outside its range and at
// ten times its top; all controls at once at every abusive value; and all
// at their tops with one of them at ten times its top or at 1e9. Each for
// a quarter of a second, and again for a moment (kMoment), which leaves a
// state that grows without bound mid-way rather than overflowed.
std::vector<Case> controlCases(Voice& v) {
  std::vector<Case> cases = controlCasesOf(v);
  const std::size_t quarters = cases.size();
  for (std::size_t k = 0; k < quarters; ++k) {
    Case moment = cases[k];
    moment.what = "for a moment, " + moment.what;
    moment.blocks = kMoment;
    cases.push_back(moment);
  }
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
        if (case_.control <= -2) {  // every control at its top, one beyond
          abused_.cell(i) = -2 - case_.control == i ? case_.value : abused_.control(i).max;
          if (history_ > 0)
            twin_.cell(i) = history_ == 1 ? twin_.control(i).min : twin_.control(i).max;
          continue;
        }
        if (case_.control != -1 && case_.control != i) continue;
        abused_.cell(i) = case_.value;
        if (history_ > 0) twin_.cell(i) = history_ == 1 ? twin_.control(i).min : twin_.control(i).max;
      }
    }
    for (int ch = 0; ch < abused_.inputs(); ++ch)
      for (int i = 0; i < kBlock; ++i) {
        const float x = noise_.next();
        twin_.input(ch)[i] = x;
        // Input cases: the abuse's blocks carry the abusive value throughout.
        abused_.input(ch)[i] = abuse && inputCase ? case_.input : x;
      }
    abused_.run();
    twin_.run();
    ++block_;
    return judge();
  }

  // Energy of the abused output and of the twin's since the window began,
  // and the abused output's largest magnitude (inf once one was not finite).
  double energy = 0.0, twinEnergy = 0.0;
  float peak = 0.0f;

 private:
  std::string judge() {
    double error = 0.0, blockTwin = 0.0;
    for (int ch = 0; ch < abused_.outputs(); ++ch)
      for (int i = 0; i < kBlock; ++i) {
        const float a = abused_.output(ch)[i], t = twin_.output(ch)[i];
        peak = std::isfinite(a) ? std::fmax(peak, std::fabs(a)) : INFINITY;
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
  for (long b = 0; b < abuseBlocks(c); ++b) pair.step(true);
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

// The promise: after the abuse and the defaults' return, the time until
// every window from then to kPromise + kHold is good (every sample finite,
// none beyond kPeak; for an effect, its level within a factor of ten of the
// twin's, either way), with what was wrong with the last bad window.
struct Settling {
  long blocks;
  std::string reason;
};

Settling settleAfterRestore(const Subject& subject, const Behaviour& behaviour, const Case& c) {
  Pair pair(subject, behaviour, c, 0);
  // Sounding first (the strings plucked, the lines full), as a patch is
  // when a control goes astray.
  for (long b = 0; b < kWarmUp; ++b) pair.step(false);
  for (long b = 0; b < abuseBlocks(c); ++b) pair.step(true);
  pair.restore();
  Settling s{0, ""};
  for (long b = 0; b < kPromise + kHold; b += kWindow) {
    pair.energy = pair.twinEnergy = 0.0;
    pair.peak = 0.0f;
    for (long k = 0; k < kWindow; ++k) pair.step(false);
    std::string wrong;
    const double ratio = std::sqrt(pair.energy / pair.twinEnergy);
    if (!(pair.peak <= kPeak))
      wrong = "peak " + describe(pair.peak);
    else if (behaviour.program == nullptr && !(ratio >= 0.1 && ratio <= 10.0))
      wrong = "level " + describe(static_cast<float>(ratio)) + " times the twin's";
    if (!wrong.empty()) s = {b + kWindow, wrong};
  }
  return s;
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
  long slowest = 0, latest = 0;
  std::string slowestCase, latestCase;
  int failed = 0, skipped = 0;
  for (const Case& c : cases) {
    if (knownFault(name, c)) {
      ++skipped;
      continue;
    }
    const Settling settling = settleAfterRestore(s, behaviour, c);
    if (settling.blocks > kPromise) {
      ++failed;
      failures << "\n  " << c.what << ": not back "
               << kPromise / static_cast<double>(kBlocksPerSecond)
               << " s after the defaults' return but "
               << static_cast<double>(settling.blocks) / kBlocksPerSecond << " s ("
               << settling.reason << ")";
    } else if (settling.blocks >= latest) {
      latest = settling.blocks, latestCase = c.what;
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
  std::printf("[ recovery ] %s: %zu cases, %d known faults skipped, promise kept after %.1f s at "
              "the latest (%s), settled beside the twin after %.3f s at the latest (%s)\n",
              name.c_str(), cases.size(), skipped, static_cast<double>(latest) / kBlocksPerSecond,
              latestCase.c_str(), static_cast<double>(slowest) / kBlocksPerSecond,
              slowestCase.c_str());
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
    cases.push_back({"one block of input = " + describe(x), -1, 0.0f, x, 1});
  for (float x : kBursts)
    cases.push_back({"0.2 s of input = " + describe(x), -1, 0.0f, x, kBurstBlocks});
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
