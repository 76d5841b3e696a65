// The control registry: how labels become path components, how paths are
// normalised and joined, how selectors match paths, and what an allocation
// failure leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/PdUI.h"
#include "host/memory.h"

using namespace zelta;

namespace {

std::string take(char* text) {
  std::string copy = text ? text : "<null>";
  zelta::release(text);
  return copy;
}

std::vector<std::string> paths(const PdUI& ui) {
  std::vector<std::string> result;
  for (int i = 0; i < ui.elementCount; ++i)
    result.push_back(ui.elements[i].path ? ui.elements[i].path : "<null>");
  return result;
}

class AllocationFailure : public ::testing::Test {
 protected:
  void TearDown() override { zelta::failAllocation(0); }
};

float cellA, cellB, cellC;

}  // namespace

TEST(Mangle, LabelsBecomeComponents) {
  struct Case {
    const char* label;
    int depth;
    const char* component;
  };
  const Case cases[] = {
      {"echo  1000", 1, "echo-1000"}, {"echo-simple", 0, "echo-simple"},
      {"Dry/Wet", 1, "Dry-Wet"},      {"Super Wet", 1, "Super-Wet"},
      {"Pitch Shift", 1, "Pitch-Shift"}, {" (gain, dB) ", 1, "gain-dB"},
      {"0x00", 0, "Glidetap"},        {"", 0, "Glidetap"},
      {"0x00", 1, ""},                {"", 2, ""},
      {"--", 1, ""},                  {"  ", 0, ""},
      {" gain", 1, "gain"},           {"gain ", 1, "gain"},
      {"Delay", 1, "Delay"},          {"caf\xc3\xa9 au lait", 1, "caf-au-lait"},
      {"a/b//c", 1, "a-b-c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(take(mangle("Glidetap", c.depth, c.label)), c.component)
        << "label \"" << c.label << "\" at depth " << c.depth;
  EXPECT_EQ(take(mangle("Glidetap", 0, nullptr)), "") << "a null label is unnamed";
}

TEST(Normpath, SlashesCollapseAndTrailingOneGoes) {
  EXPECT_EQ(take(normpath("")), "/");
  EXPECT_EQ(take(normpath("/")), "/");
  EXPECT_EQ(take(normpath("a//b/")), "/a/b");
  EXPECT_EQ(take(normpath("///x///y//")), "/x/y");
  EXPECT_EQ(take(normpath("Gain")), "/Gain");
}

TEST(Registry, NestedBoxesAndInstanceName) {
  for (const char* instance : {static_cast<const char*>(nullptr), "left"}) {
    PdUI ui("Monorepeat", instance);
    ui.openVerticalBox("echo-simple");
    ui.openVerticalBox("echo  1000");
    ui.addHorizontalSlider("feedback", &cellA, 0, 0, 100, 0.1f);
    ui.addHorizontalSlider("millisecond", &cellB, 0, 0, 1000, 0.1f);
    ui.closeBox();
    ui.closeBox();
    const std::string prefix = instance ? "/left" : "";
    EXPECT_EQ(paths(ui), (std::vector<std::string>{prefix + "/echo-simple/echo-1000/feedback",
                                                   prefix + "/echo-simple/echo-1000/millisecond"}));
    EXPECT_EQ(ui.depth, 0);
    EXPECT_STREQ(ui.boxPath, instance ? "left" : "") << "closing every box leaves the instance name";
  }
}

TEST(Registry, UnlabelledBoxTakesTheProcessorName) {
  PdUI ui("Glidetap", nullptr);
  ui.openVerticalBox("0x00");
  for (const char* label : {"Delay", "Dry/Wet", "Feedback", "Interpolation", "Super Wet", "0x00"})
    ui.addHorizontalSlider(label, &cellA, 1, 0, 2, 1);
  ui.closeBox();
  EXPECT_EQ(paths(ui), (std::vector<std::string>{"/Glidetap/Delay", "/Glidetap/Dry-Wet",
                                                 "/Glidetap/Feedback", "/Glidetap/Interpolation",
                                                 "/Glidetap/Super-Wet", "/Glidetap"}));
}

TEST(Registry, EdgePaths) {
  PdUI noBox("Mufflor", nullptr);
  noBox.addHorizontalSlider("Gain", &cellA, 0, 0, 1, 1);
  EXPECT_EQ(paths(noBox), std::vector<std::string>{"/Gain"});

  PdUI slashes("X", "a//b/");
  slashes.openVerticalBox("X");
  slashes.addHorizontalSlider("y", &cellA, 0, 0, 1, 1);
  slashes.addHorizontalSlider("y", &cellB, 0, 0, 1, 1);  // duplicates are both kept
  EXPECT_EQ(paths(slashes), (std::vector<std::string>{"/a/b/X/y", "/a/b/X/y"}));

  // Surplus closes empty the box path, so later controls lose the instance name.
  PdUI surplus("P", "inst");
  surplus.closeBox();
  surplus.closeBox();
  surplus.addHorizontalSlider("z", &cellA, 0, 0, 1, 1);
  EXPECT_EQ(surplus.depth, -2);
  EXPECT_EQ(paths(surplus), std::vector<std::string>{"/z"});
}

TEST(Registry, RecordsKindAndNumbersPerKind) {
  PdUI ui;
  ui.addButton("b", &cellA);
  ui.addCheckButton("c", &cellA);
  ui.addVerticalSlider("v", &cellA, 2, 1, 3, 0.5f);
  ui.addHorizontalSlider("h", &cellB, 4, -1, 9, 0.25f);
  ui.addNumEntry("n", &cellC, 5, 0, 10, 1);
  ui.addVerticalBargraph("vb", &cellA, -6, 6);
  ui.addHorizontalBargraph("hb", &cellA, -7, 7);
  struct Expected {
    int32_t kind;
    float* cell;
    float init, min, max, step;
  };
  const Expected expected[] = {
      {kButton, &cellA, 0, 0, 1, 1},           {kCheckButton, &cellA, 0, 0, 1, 1},
      {kVerticalSlider, &cellA, 2, 1, 3, 0.5f}, {kHorizontalSlider, &cellB, 4, -1, 9, 0.25f},
      {kNumEntry, &cellC, 5, 0, 10, 1},        {kVerticalBargraph, &cellA, 0, -6, 6, 0},
      {kHorizontalBargraph, &cellA, 0, -7, 7, 0},
  };
  ASSERT_EQ(ui.elementCount, 7);
  for (int i = 0; i < 7; ++i) {
    const Element& e = ui.elements[i];
    EXPECT_EQ(e.kind, expected[i].kind) << "element " << i;
    EXPECT_EQ(e.cell, expected[i].cell) << "element " << i;
    EXPECT_EQ(e.init, expected[i].init) << "element " << i;
    EXPECT_EQ(e.min, expected[i].min) << "element " << i;
    EXPECT_EQ(e.max, expected[i].max) << "element " << i;
    EXPECT_EQ(e.step, expected[i].step) << "element " << i;
  }
  ui.declare(&cellA, "unit", "dB");  // metadata is accepted and ignored
  ui.run();
  EXPECT_EQ(ui.elementCount, 7);
}

TEST(SelectorMatch, FullAndPartialPaths) {
  const char* feedback = "/echo-simple/echo-1000/feedback";
  struct Case {
    const char* selector;
    bool matches;
  };
  const Case cases[] = {
      {"feedback", true},          {"echo-1000/feedback", true},
      {"echo-simple/echo-1000/feedback", true}, {"/echo-simple/echo-1000/feedback", true},
      {"/feedback", false},        {"back", false},
      {"Feedback", false},         {"echo-1000", false},
      {"echo-simple", false},      {"", true},
      {"o-1000/feedback", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(selectorMatches(c.selector, feedback), c.matches) << "selector " << c.selector;
  EXPECT_TRUE(selectorMatches("anything", "")) << "an empty path matches everything";
  EXPECT_TRUE(selectorMatches("Gain", "/Gain"));
}

TEST_F(AllocationFailure, ControlWhoseRecordCannotGrowIsLeftOut) {
  PdUI ui("P", nullptr);
  ui.addHorizontalSlider("first", &cellA, 0, 0, 1, 1);
  zelta::failAllocation(1);  // the growth of the element array
  ui.addHorizontalSlider("second", &cellB, 0, 0, 1, 1);
  ui.addHorizontalSlider("third", &cellC, 0, 0, 1, 1);
  EXPECT_EQ(paths(ui), (std::vector<std::string>{"/first", "/third"}));
  EXPECT_EQ(ui.elements[1].cell, &cellC);
}

TEST_F(AllocationFailure, PathThatCannotBeCopiedStaysNull) {
  // Recording allocates: the grown array, the component, then the path.
  for (long nth : {2L, 3L}) {
    PdUI ui("P", nullptr);
    zelta::failAllocation(nth);
    ui.addHorizontalSlider("lost", &cellA, 0.5f, 0, 1, 1);
    ui.addHorizontalSlider("kept", &cellB, 0, 0, 1, 1);
    ASSERT_EQ(ui.elementCount, 2) << "failing allocation " << nth;
    EXPECT_EQ(ui.elements[0].path, nullptr) << "failing allocation " << nth;
    EXPECT_EQ(ui.elements[0].cell, &cellA) << "the cell is still recorded";
    EXPECT_STREQ(ui.elements[1].path, "/kept");
  }
}

TEST_F(AllocationFailure, RegistryWithoutBoxPathIsUnusable) {
  zelta::failAllocation(1);
  PdUI ui("P", "inst");
  EXPECT_FALSE(ui.usable());
  ui.openVerticalBox("box");  // harmless all the same
  ui.closeBox();
}
