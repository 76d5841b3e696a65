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

// Takes over a string the registry code allocated. The copy has to come before the release, since
// the characters are gone afterwards. Null becomes "<null>", so a failed allocation shows up as a
// readable mismatch.
std::string take(char* text) {
  std::string copy = text ? text : "<null>";
  zelta::release(text);
  return copy;
}

// Lists the paths in registry order, so a comparison checks order and duplicates too. A null path
// is swapped for "<null>" because building a std::string from a null pointer is undefined.
std::vector<std::string> paths(const PdUI& ui) {
  std::vector<std::string> result;
  for (int i = 0; i < ui.elementCount; ++i)
    result.push_back(ui.elements[i].path ? ui.elements[i].path : "<null>");
  return result;
}

class AllocationFailure : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test body early, so a failure that was requested but not
  // yet reached does not carry over into the next test.
  void TearDown() override { zelta::failAllocation(0); }
};

// Targets for the controls. The tests compare their addresses, not their values, and static
// storage lets them outlive each registry that points at them.
float cellA, cellB, cellC;

}  // namespace

TEST(Mangle, LabelsBecomeComponents) {
  struct Case {
    const char* label;
    int depth;
    const char* component;
  };
  // Runs of blanks and punctuation become one dash, and none is left at either end: " (gain, dB) "
  // gives "gain-dB". The two bytes of the accented letter and the blank after it also collapse
  // into a single dash. "0x00" and "" take the processor name at depth 0 but give an empty
  // component deeper down, while a label of blanks stays empty even at depth 0.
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
  // Null differs from "": at the same depth 0 the empty label yields "Glidetap".
  EXPECT_EQ(take(mangle("Glidetap", 0, nullptr)), "") << "a null label is unnamed";
}

// The result starts with exactly one slash, added if the input has none, and ends without one
// unless it is the bare root: "///x///y//" becomes "/x/y", and "" becomes "/".
TEST(Normpath, SlashesCollapseAndTrailingOneGoes) {
  EXPECT_EQ(take(normpath("")), "/");
  EXPECT_EQ(take(normpath("/")), "/");
  EXPECT_EQ(take(normpath("a//b/")), "/a/b");
  EXPECT_EQ(take(normpath("///x///y//")), "/x/y");
  EXPECT_EQ(take(normpath("Gain")), "/Gain");
}

TEST(Registry, NestedBoxesAndInstanceName) {
  // The cast gives both list items the type const char*; with a bare nullptr the element type of
  // the braced list could not be deduced.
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
    // The box path is held without a leading slash, "left", whereas the paths of recorded controls
    // begin with one, "/left/...".
    EXPECT_STREQ(ui.boxPath, instance ? "left" : "") << "closing every box leaves the instance name";
  }
}

TEST(Registry, UnlabelledBoxTakesTheProcessorName) {
  PdUI ui("Glidetap", nullptr);
  ui.openVerticalBox("0x00");
  // The last label, "0x00", sits at depth 1, where it mangles to an empty component. Its path is
  // therefore that of the box itself, "/Glidetap".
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

  // The instance name goes through the same slash clean-up as any path, so "a//b/" contributes
  // "/a/b".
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
  // The depth counts each surplus close instead of stopping at 0, so two closes without an open
  // leave -2.
  EXPECT_EQ(surplus.depth, -2);
  EXPECT_EQ(paths(surplus), std::vector<std::string>{"/z"});
}

// One control of each kind, with differing numbers so that swapped arguments would show. Five of
// the seven share cellA, which checks that a shared cell does not merge records.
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
  // Buttons and check buttons are given no numbers and get the range 0 to 1 with step 1. Bargraphs
  // pass just a range, so their init and step are 0.
  const Expected expected[] = {
      {kButton, &cellA, 0, 0, 1, 1},           {kCheckButton, &cellA, 0, 0, 1, 1},
      {kVerticalSlider, &cellA, 2, 1, 3, 0.5f}, {kHorizontalSlider, &cellB, 4, -1, 9, 0.25f},
      {kNumEntry, &cellC, 5, 0, 10, 1},        {kVerticalBargraph, &cellA, 0, -6, 6, 0},
      {kHorizontalBargraph, &cellA, 0, -7, 7, 0},
  };
  // Has to be an ASSERT, because the loop below reads seven elements without checking again.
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

// A selector matches when it equals the tail of the path, beginning at a component boundary and
// with the same case. "back" starts inside a component and "echo-1000" is not at the end, so both
// miss. A leading slash ties the selector to the start of the path, which is why "/feedback"
// misses while the full path matches.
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
  // Counted from this call, so it must follow the first control. The failure strikes once: "third"
  // grows the array normally and takes index 1, leaving no gap for "second".
  zelta::failAllocation(1);  // the growth of the element array
  ui.addHorizontalSlider("second", &cellB, 0, 0, 1, 1);
  ui.addHorizontalSlider("third", &cellC, 0, 0, 1, 1);
  EXPECT_EQ(paths(ui), (std::vector<std::string>{"/first", "/third"}));
  EXPECT_EQ(ui.elements[1].cell, &cellC);
}

TEST_F(AllocationFailure, PathThatCannotBeCopiedStaysNull) {
  // Recording allocates: the grown array, the component, then the path.
  for (long nth : {2L, 3L}) {
    // The registry is built before the failure is set, since its constructor allocates too and
    // would shift the count.
    PdUI ui("P", nullptr);
    zelta::failAllocation(nth);
    ui.addHorizontalSlider("lost", &cellA, 0.5f, 0, 1, 1);
    ui.addHorizontalSlider("kept", &cellB, 0, 0, 1, 1);
    // Stops before elements[1] is read if either control went missing.
    ASSERT_EQ(ui.elementCount, 2) << "failing allocation " << nth;
    EXPECT_EQ(ui.elements[0].path, nullptr) << "failing allocation " << nth;
    EXPECT_EQ(ui.elements[0].cell, &cellA) << "the cell is still recorded";
    EXPECT_STREQ(ui.elements[1].path, "/kept");
  }
}

TEST_F(AllocationFailure, RegistryWithoutBoxPathIsUnusable) {
  // Set before the constructor this time, so that the allocation of the box path itself is the one
  // that fails.
  zelta::failAllocation(1);
  PdUI ui("P", "inst");
  EXPECT_FALSE(ui.usable());
  ui.openVerticalBox("box");  // harmless all the same
  ui.closeBox();
}

// The remembered matches must always be what a fresh search finds: the
// indices of the elements whose path the selector matches, in registry order.
namespace {

// The reference answer: a plain pass over all elements with nothing kept between calls. Elements
// with a null path are skipped before the match, so selectorMatches never receives that null.
std::vector<int> searched(const PdUI& ui, const char* selector) {
  std::vector<int> result;
  for (int i = 0; i < ui.elementCount; ++i)
    if (ui.elements[i].path && selectorMatches(selector, ui.elements[i].path)) result.push_back(i);
  return result;
}

// Returns {-1} when the registry gives no answer, which no real index can equal, and an empty
// vector when the answer is "no matches". The indices are copied out, so the result does not
// depend on an entry that a later lookup may replace.
std::vector<int> remembered(PdUI& ui, const void* key, const char* selector) {
  const SelectorMatches* found = ui.matchesOf(key, selector);
  if (!found) return {-1};
  EXPECT_EQ(found->key, key);
  return std::vector<int>(found->index, found->index + found->count);
}

// A registry with duplicated paths, several controls sharing a last
// component, and boxes named like controls.
void fill(PdUI& ui) {
  // Indices follow the order of recording and boxes take none: 0 and 1 are outer/gain, 2 to 4 lie
  // in outer/inner, and 5 is the check button whose path equals that of the inner box.
  ui.openVerticalBox("outer");
  ui.addHorizontalSlider("gain", &cellA, 0, 0, 1, 1);
  ui.addHorizontalSlider("gain", &cellB, 0, 0, 1, 1);  // the same path twice
  ui.openVerticalBox("inner");
  ui.addHorizontalSlider("gain", &cellC, 0, 0, 1, 1);
  ui.addHorizontalSlider("Delay", &cellA, 0, 0, 1, 1);
  ui.addButton("active", &cellB);
  ui.closeBox();
  ui.addCheckButton("inner", &cellC);
  ui.closeBox();
}

// The order matters: the cache test below pairs keys 0, 1, 9 and 10 with the texts at those
// positions. Near misses such as "ain", "delay" and "/gain" are there to get an empty answer.
const char* const kSelectors[] = {
    "gain", "outer/gain", "inner/gain", "outer/inner/gain", "/outer/gain", "/inst/outer/gain",
    "inst/outer/inner/gain", "Delay", "delay", "inner", "outer", "inst", "active", "ain",
    "/gain", "float", "list", "/inst/outer/inner/Delay", "inner/Delay", "nothing/gain"};

}  // namespace

TEST(SelectorCache, AgreesWithASearchWhateverTheOrderOfMessages) {
  PdUI ui("P", "inst");
  fill(ui);
  // One key per selector text, as Pd's symbols are; far more keys than the
  // table holds, asked in three different orders, so that entries collide,
  // are pushed out and come back.
  constexpr int kKeys = 200;
  // Just the addresses serve as keys; the characters are never read. With 20 texts, each text is
  // shared by ten keys.
  static char keys[kKeys];
  auto text = [](int k) { return kSelectors[k % (sizeof kSelectors / sizeof *kSelectors)]; };
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < kKeys; ++n) {
      // Forwards, backwards, then in strides of 37. As 37 and 200 have no common factor, the
      // stride still visits each key once: 0, 37, 74, and so on.
      const int k = round == 0 ? n : round == 1 ? kKeys - 1 - n : (n * 37) % kKeys;
      // The second ask comes straight after the first, so it can meet the entry the first one
      // left, while the first may have to search.
      for (int again = 0; again < 2; ++again)
        EXPECT_EQ(remembered(ui, &keys[k], text(k)), searched(ui, text(k)))
            << "selector " << text(k) << ", round " << round << ", ask " << again;
    }
  }
  // Fixed answers, so that a mistake shared by the cache and the reference search would still
  // show. "outer/gain" leaves out index 2, whose path ends in inner/gain, and "outer" names no
  // control, just a box.
  EXPECT_EQ(remembered(ui, &keys[0], "gain"), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(remembered(ui, &keys[1], "outer/gain"), (std::vector<int>{0, 1}));
  EXPECT_EQ(remembered(ui, &keys[9], "inner"), (std::vector<int>{5}));
  EXPECT_EQ(remembered(ui, &keys[10], "outer"), (std::vector<int>{}));
}

TEST(SelectorCache, EachRegistryAnswersForItsOwnControls) {
  // The same symbol sent to two objects with different instance names.
  PdUI left("P", "left"), right("P", "right");
  left.addHorizontalSlider("gain", &cellA, 0, 0, 1, 1);
  right.openVerticalBox("box");
  right.addHorizontalSlider("gain", &cellB, 0, 0, 1, 1);
  right.addHorizontalSlider("other", &cellC, 0, 0, 1, 1);
  right.closeBox();
  // One key goes to both registries, and "left/gain" must find index 0 in one and nothing in the
  // other. Answers shared between registries by key alone would fail here.
  static char gain, leftGain, rightGain;
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(remembered(left, &gain, "gain"), (std::vector<int>{0}));
    EXPECT_EQ(remembered(right, &gain, "gain"), (std::vector<int>{0}));
    EXPECT_EQ(remembered(left, &leftGain, "left/gain"), (std::vector<int>{0}));
    EXPECT_EQ(remembered(right, &leftGain, "left/gain"), (std::vector<int>{}));
    EXPECT_EQ(remembered(right, &rightGain, "right/box/gain"), (std::vector<int>{0}));
    EXPECT_EQ(remembered(left, &rightGain, "right/box/gain"), (std::vector<int>{}));
  }
}

// An answer given before a control was added must not outlive the addition. That holds for the
// empty answer too: "level" goes from no match to index 1.
TEST(SelectorCache, ControlRecordedLaterIsFound) {
  PdUI ui("P", nullptr);
  ui.addHorizontalSlider("gain", &cellA, 0, 0, 1, 1);
  static char gain, level;
  EXPECT_EQ(remembered(ui, &gain, "gain"), (std::vector<int>{0}));
  EXPECT_EQ(remembered(ui, &level, "level"), (std::vector<int>{}));
  ui.addHorizontalSlider("level", &cellB, 0, 0, 1, 1);
  ui.addHorizontalSlider("gain", &cellC, 0, 0, 1, 1);
  EXPECT_EQ(remembered(ui, &gain, "gain"), (std::vector<int>{0, 2}));
  EXPECT_EQ(remembered(ui, &level, "level"), (std::vector<int>{1}));
}

TEST(SelectorCache, MoreMatchesThanAnEntryHoldsLeaveTheSearchToTheCaller) {
  PdUI ui("P", nullptr);
  // One control more than an entry can hold, all with the same path, so "gain" just exceeds the
  // limit.
  static float cells[kMatchesPerEntry + 1];
  for (float& cell : cells) ui.addHorizontalSlider("gain", &cell, 0, 0, 1, 1);
  ui.addHorizontalSlider("other", &cellA, 0, 0, 1, 1);
  static char gain, empty, other;
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(ui.matchesOf(&gain, "gain"), nullptr);
    EXPECT_EQ(ui.matchesOf(&empty, ""), nullptr) << "the empty selector matches every control";
    // The selector after the overflowing ones is still answered. "other" follows kMatchesPerEntry
    // + 1 gains, hence its index. The braces matter: parentheses would build a vector of that many
    // zeros.
    EXPECT_EQ(remembered(ui, &other, "other"), (std::vector<int>{kMatchesPerEntry + 1}));
  }
  EXPECT_EQ(ui.matchesOf(nullptr, "other"), nullptr) << "a null key is never remembered";
}

// The first control is recorded with a null path and keeps index 0, so the second is found at 1.
// Even the empty selector, which matches any path, must pass over the first.
TEST_F(AllocationFailure, ControlWithoutPathIsNeverRemembered) {
  PdUI ui("P", nullptr);
  zelta::failAllocation(3);  // the path copy of the first control
  ui.addHorizontalSlider("gain", &cellA, 0, 0, 1, 1);
  ui.addHorizontalSlider("gain", &cellB, 0, 0, 1, 1);
  static char gain, empty;
  EXPECT_EQ(remembered(ui, &gain, "gain"), (std::vector<int>{1}));
  EXPECT_EQ(remembered(ui, &empty, ""), (std::vector<int>{1}));
}
