// objects.json against the processors: the list that CMake, the fuzzer, the
// pictures and the benchmarks read says of each object what its processor
// computes, so a tool fed by the list wires every channel there is.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/unit/support/subjects.h"

TEST(ObjectList, GivesEveryProcessorItsOwnInputsAndOutputs) {
  for (const Subject& s : subjects()) {
    Voice v(s, 48000);
    EXPECT_EQ(v.inputs(), s.inputs) << s.name << ": inputs in objects.json";
    EXPECT_EQ(v.outputs(), s.outputs) << s.name << ": outputs in objects.json";
  }
}

TEST(ObjectList, NamesEachProcessorOnceAndEveryProgramExists) {
  std::set<std::string> names;
  for (const Subject& s : subjects()) {
    EXPECT_TRUE(names.insert(s.name).second) << s.name << " is listed twice";
    programFor(s.name);  // fails for a program no suite knows
  }
}
