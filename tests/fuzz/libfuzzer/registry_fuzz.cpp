// libFuzzer target for the control registry: mangle, normpath, the paths a
// PdUI builds from random box and control labels (with allocations failing
// at random), and selectorMatches, each checked against a plain model.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/PdUI.h"
#include "host/memory.h"
#include "tests/fuzz/libfuzzer/FuzzBytes.h"

using namespace zelta;

namespace {

void require(bool condition, const char* what, const std::string& detail) {
  if (condition) return;
  std::fprintf(stderr, "registry fuzz: %s: [%s]\n", what, detail.c_str());
  std::abort();
}

bool alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Letters and digits kept, each inner run of anything else one "-".
std::string modelMangle(const char* name, int depth, const char* label) {
  if (!label) return "";
  std::string text = label;
  if (text.empty() || text == "0x00") {
    if (depth != 0) return "";
    text = name ? name : "";
  }
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (!alphanumeric(c)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += '-';
    gap = false;
    out += c;
  }
  return out;
}

std::string modelNormpath(const std::string& path) {
  std::string text = "/" + path;
  std::string out;
  for (char c : text)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool modelMatches(const std::string& s, const std::string& p) {
  if (s.empty() || p.empty()) return true;
  if (s[0] == '/') return s == p;
  if (p.size() > s.size() && p[p.size() - s.size() - 1] == '/')
    return p.compare(p.size() - s.size(), s.size(), s) == 0;
  return p.substr(1) == s;
}

void checkComponent(const char* name, int depth, const char* label) {
  char* component = mangle(name, depth, label);
  if (!component) return;  // allocation failed on purpose
  require(component == modelMangle(name, depth, label), "mangle", label ? label : "(null)");
  zelta::release(component);
}

void checkNormpath(const char* path) {
  char* normal = normpath(path);
  if (!normal) return;
  const std::string expected = modelNormpath(path);
  require(normal == expected, "normpath", path);
  require(normal[0] == '/' && !std::strstr(normal, "//"), "normal form", normal);
  zelta::release(normal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  char a[64], b[64], name[16];
  in.text(name, 15);
  const int depth = static_cast<int>(in.byte() % 4) - 1;
  in.text(a, 63);
  in.text(b, 63);
  checkComponent(name, depth, a);
  checkComponent(nullptr, 0, a);
  checkComponent(name, depth, nullptr);
  checkNormpath(a);
  require(selectorMatches(a, b) == modelMatches(a, b), "selectorMatches", std::string(a) + "|" + b);

  // A registry built from random declarations, with the nth allocation
  // failing now and then: every recorded path is in normal form and is
  // matched by itself and by its last component.
  const uint8_t failure = in.byte();
  zelta::failAllocation(failure < 64 ? failure : 0);
  char instance[32];
  const bool named = in.byte() & 1;
  in.text(instance, 31);
  PdUI* ui = new PdUI(name, named ? instance : nullptr);
  float cells[8] = {};
  for (int step = 0; step < 24 && !in.empty(); ++step) {
    char label[32];
    const uint8_t op = in.byte();
    in.text(label, 31);
    float* cell = &cells[op % 8];
    switch (op % 6) {
      case 0: ui->openVerticalBox(label); break;
      case 1: ui->openHorizontalBox(label); break;
      case 2: ui->closeBox(); break;
      case 3: ui->addHorizontalSlider(label, cell, 0.0f, 0.0f, 1.0f, 0.1f); break;
      case 4: ui->addButton(label, cell); break;
      default: ui->addVerticalBargraph(label, cell, in.rawFloat(), in.rawFloat()); break;
    }
  }
  zelta::failAllocation(0);
  for (int i = 0; i < ui->elementCount; ++i) {
    const char* path = ui->elements[i].path;
    if (!path) continue;
    require(path[0] == '/' && !std::strstr(path, "//"), "element path", path);
    require(std::strlen(path) == 1 || path[std::strlen(path) - 1] != '/', "trailing slash", path);
    require(selectorMatches(path, path), "full path matches", path);
    const char* last = std::strrchr(path, '/') + 1;
    if (*last) require(selectorMatches(last, path), "last component matches", path);
  }
  delete ui;
  return 0;
}
