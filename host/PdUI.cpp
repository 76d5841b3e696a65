/*
 * Builds the slash-separated paths of a processor's controls and finds controls by message
 * selector. Opening a box appends a component made by mangle to boxPath and closing it cuts that
 * component off, so these calls must nest. A control declared in between goes through record,
 * which joins boxPath with the control's own component, normalises the result and appends an
 * element. Lookups test a selector against those paths and keep the answer in matchCache, which
 * record empties because a new element can change it.
 */
#include "host/PdUI.h"

#include <cstdint>
#include <cstring>

#include "host/memory.h"

namespace zelta {

namespace {

char* copyText(const char* text) {
  const std::size_t length = std::strlen(text);
  char* copy = static_cast<char*>(zelta::allocate(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

// a + separator + b as one new text (separator may be empty).
char* joinText(const char* a, const char* separator, const char* b) {
  const std::size_t la = std::strlen(a), ls = std::strlen(separator), lb = std::strlen(b);
  char* joined = static_cast<char*>(zelta::allocate(la + ls + lb + 1));
  if (!joined) return nullptr;
  std::memcpy(joined, a, la);
  std::memcpy(joined + la, separator, ls);
  std::memcpy(joined + la + ls, b, lb + 1);
  return joined;
}

// Plain ASCII ranges, independent of the locale: the bytes of an accented UTF-8 letter count as
// separators.
bool isAlphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

// An empty label or "0x00" counts as unlabelled: at depth 0 it takes the processor name, inside a
// box it gives an empty component. A null label gives an empty component at every depth.
char* mangle(const char* name, int depth, const char* label) {
  const char* text = "";
  if (label) {
    const bool unlabelled = label[0] == '\0' || std::strcmp(label, "0x00") == 0;
    text = !unlabelled ? label : (depth == 0 && name ? name : "");
  }
  char* component = static_cast<char*>(zelta::allocate(std::strlen(text) + 1));
  if (!component) return nullptr;
  // Letters and digits stay; a run of anything else becomes one "-" between
  // two of them and vanishes at either end.
  std::size_t length = 0;
  bool pendingSeparator = false;
  for (const char* c = text; *c; ++c) {
    if (isAlphanumeric(*c)) {
      // In "Wet / Dry (%)" the run " / " sets the flag and the D then writes one "-", giving
      // "Wet-Dry"; the last run finds no letter after it. Each "-" replaces at least one dropped
      // character, so the component never outgrows text.
      if (pendingSeparator && length > 0) component[length++] = '-';
      pendingSeparator = false;
      component[length++] = *c;
    } else {
      pendingSeparator = true;
    }
  }
  component[length] = '\0';
  return component;
}

// Compacts in place, since length never passes the read position: "a//b/" is first "/a//b/", then
// "/a/b". An empty path gives "/", which the length > 1 test preserves.
char* normpath(const char* path) {
  char* normal = joinText("/", "", path);
  if (!normal) return nullptr;
  // Every run of slashes becomes one.
  std::size_t length = 0;
  for (const char* c = normal; *c; ++c) {
    if (*c == '/' && length > 0 && normal[length - 1] == '/') continue;
    normal[length++] = *c;
  }
  if (length > 1 && normal[length - 1] == '/') --length;
  normal[length] = '\0';
  return normal;
}

PdUI::PdUI() : PdUI(nullptr, nullptr) {}

// name is kept as a pointer, so its text must outlive the registry; instanceName is copied and
// becomes the root of the paths.
PdUI::PdUI(const char* name, const char* instanceName)
    : name(name ? name : ""),
      elementCount(0),
      depth(0),
      elements(nullptr),
      boxPath(copyText(instanceName ? instanceName : "")) {
  forgetMatches();
}

PdUI::~PdUI() {
  for (int i = 0; i < elementCount; ++i) zelta::release(elements[i].path);
  zelta::release(elements);
  zelta::release(boxPath);
}

void PdUI::openTabBox(const char* label) { openVerticalBox(label); }
void PdUI::openHorizontalBox(const char* label) { openVerticalBox(label); }

void PdUI::openVerticalBox(const char* label) {
  char* component = mangle(name, depth, label);
  if (component && boxPath) {
    // An empty component still adds its "/" to a non-empty path: "a" becomes "a/", which closeBox
    // cuts back to "a".
    char* longer = joinText(boxPath, boxPath[0] ? "/" : "", component);
    if (longer) {
      zelta::release(boxPath);
      boxPath = longer;
    }
  }
  zelta::release(component);
  depth += 1;
}

void PdUI::closeBox() {
  if (boxPath) {
    // mangle lets no slash into a component, so the last slash is the one put before the latest
    // component.
    char* slash = std::strrchr(boxPath, '/');
    *(slash ? slash : boxPath) = '\0';
  }
  depth -= 1;
}

void PdUI::addButton(const char* label, float* cell) {
  record(kButton, label, cell, 0.0f, 0.0f, 1.0f, 1.0f);
}
void PdUI::addCheckButton(const char* label, float* cell) {
  record(kCheckButton, label, cell, 0.0f, 0.0f, 1.0f, 1.0f);
}
void PdUI::addVerticalSlider(const char* label, float* cell, float init, float min, float max,
                             float step) {
  record(kVerticalSlider, label, cell, init, min, max, step);
}
void PdUI::addHorizontalSlider(const char* label, float* cell, float init, float min, float max,
                               float step) {
  record(kHorizontalSlider, label, cell, init, min, max, step);
}
void PdUI::addNumEntry(const char* label, float* cell, float init, float min, float max,
                       float step) {
  record(kNumEntry, label, cell, init, min, max, step);
}
void PdUI::addHorizontalBargraph(const char* label, float* cell, float min, float max) {
  record(kHorizontalBargraph, label, cell, 0.0f, min, max, 0.0f);
}
void PdUI::addVerticalBargraph(const char* label, float* cell, float min, float max) {
  record(kVerticalBargraph, label, cell, 0.0f, min, max, 0.0f);
}

void PdUI::record(int32_t kind, const char* label, float* cell, float init, float min,
                  float max, float step) {
  // Grow by exactly one record; on failure the control is left out.
  void* grown = zelta::reallocate(elements, sizeof(Element) * (elementCount + 1));
  if (!grown) return;
  // Growing may move the array, so a pointer to an element lasts only until the next declaration;
  // an index stays valid.
  elements = static_cast<Element*>(grown);

  // The path; any failure below leaves it null, and the element unnamed.
  char* path = nullptr;
  char* component = mangle(name, depth, label);
  const char* boxes = boxPath ? boxPath : "";
  if (component) {
    if (boxes[0] == '\0') {
      path = normpath(component);
    } else if (component[0] == '\0') {
      path = normpath(boxes);
    } else {
      char* joined = joinText(boxes, "/", component);
      if (joined) path = normpath(joined);
      zelta::release(joined);
    }
  }
  zelta::release(component);

  // An element without a path keeps its place in the order, but searchMatches skips it.
  elements[elementCount] = Element{kind, path, cell, init, min, max, step};
  elementCount += 1;
  forgetMatches();  // a remembered selector may match the new control too
}

bool selectorMatches(const char* selector, const char* path) {
  const std::size_t ls = std::strlen(selector), lp = std::strlen(path);
  if (ls == 0 || lp == 0) return true;
  if (selector[0] == '/') return std::strcmp(path, selector) == 0;
  // "Mix" matches "/Echo/Mix" because a slash stands just before the last three characters; "ix"
  // finds an M there and fails.
  if (lp > ls && path[lp - ls - 1] == '/') return std::strcmp(path + lp - ls, selector) == 0;
  return std::strcmp(path + 1, selector) == 0;
}

void PdUI::forgetMatches() {
  for (auto& set : matchCache) {
    for (SelectorMatches& way : set) way = SelectorMatches{nullptr, 0, {}};
  }
}

// The rest of matchesOf: the selector is not in the first way of its set.
const SelectorMatches* PdUI::searchMatches(SelectorMatches* set, const void* key,
                                           const char* selector) {
  if (!key) return nullptr;  // nothing to remember it by (empty slots hold null)
  if (set[1].key != key) {
    SelectorMatches found{key, 0, {}};
    for (int i = 0; i < elementCount; ++i) {
      if (!elements[i].path || !selectorMatches(selector, elements[i].path)) continue;
      if (found.count == kMatchesPerEntry) {
        // A seventh match lands here. The -1 is cached too, so repeated messages skip this scan.
        found.count = -1;
        break;
      }
      found.index[found.count++] = i;
    }
    set[1] = found;
  }
  // The entry just used moves to the front; the other one stays.
  const SelectorMatches used = set[1];
  set[1] = set[0];
  set[0] = used;
  // The result points into the cache: a later lookup in the same set or a new control may
  // overwrite it.
  return set[0].count < 0 ? nullptr : &set[0];
}

}  // namespace zelta
