// The web host built natively: the reference the browser's samples are
// compared with, and the native side of the web's cost per block.
//
//   zelta_web_reference render <Name> <rate> <block> <frames> <input> <schedule> <output>
//     input: the object's input channels one after another, frames float32
//     samples each ("-" when it has none); schedule: lines "block control
//     value", the control set before that block is computed; output: the
//     output channels one after another, frames float32 samples each.
//   zelta_web_reference list <Name>
//     the controls as the bang listing gives them: "path init min max step".
//   zelta_web_reference bench <blocks> <block>
//     every object at 48 kHz, its controls at their defaults, fed noise:
//     "Name nanoseconds-per-block" per line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "web/host/web_host.h"

namespace {

int objectByName(const char* name) {
  for (int k = 0; k < zw_object_count(); ++k) {
    if (std::strcmp(zw_object_name(k), name) == 0) return k;
  }
  return -1;
}

struct Change {
  long block;
  int control;
  float value;
};

int render(char** argv) {
  const int object = objectByName(argv[0]);
  const int rate = std::atoi(argv[1]), block = std::atoi(argv[2]);
  const long frames = std::atol(argv[3]);
  ZwHandle* handle = object < 0 ? nullptr : zw_create(object, rate, block);
  if (!handle) {
    std::fprintf(stderr, "cannot create %s\n", argv[0]);
    return 1;
  }
  const int inputs = zw_inputs(handle), outputs = zw_outputs(handle);
  std::vector<float> in(static_cast<size_t>(inputs) * frames), out(static_cast<size_t>(outputs) * frames);
  if (inputs > 0) {
    FILE* f = std::fopen(argv[4], "rb");
    if (!f || std::fread(in.data(), sizeof(float), in.size(), f) != in.size()) {
      std::fprintf(stderr, "cannot read %s\n", argv[4]);
      return 1;
    }
    std::fclose(f);
  }
  std::vector<Change> changes;
  if (FILE* f = std::fopen(argv[5], "r")) {
    Change c;
    while (std::fscanf(f, "%ld %d %f", &c.block, &c.control, &c.value) == 3) changes.push_back(c);
    std::fclose(f);
  }
  size_t next = 0;
  for (long start = 0, b = 0; start < frames; start += block, ++b) {
    while (next < changes.size() && changes[next].block <= b) {
      zw_set_control(handle, changes[next].control, changes[next].value);
      ++next;
    }
    const int n = static_cast<int>(frames - start < block ? frames - start : block);
    for (int c = 0; c < inputs; ++c) std::memcpy(zw_input(handle, c), &in[c * frames + start], n * sizeof(float));
    zw_compute(handle, n);
    for (int c = 0; c < outputs; ++c) std::memcpy(&out[c * frames + start], zw_output(handle, c), n * sizeof(float));
  }
  FILE* f = std::fopen(argv[6], "wb");
  if (!f || std::fwrite(out.data(), sizeof(float), out.size(), f) != out.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[6]);
    return 1;
  }
  std::fclose(f);
  zw_destroy(handle);
  return 0;
}

int list(char** argv) {
  const int object = objectByName(argv[0]);
  ZwHandle* handle = object < 0 ? nullptr : zw_create(object, 48000, 64);
  if (!handle) return 1;
  for (int i = 0; i < zw_control_count(handle); ++i) {
    std::printf("%s %.9g %.9g %.9g %.9g\n", zw_control_path(handle, i), zw_control_init(handle, i),
                zw_control_min(handle, i), zw_control_max(handle, i), zw_control_step(handle, i));
  }
  zw_destroy(handle);
  return 0;
}

constexpr long kNoiseFrames = 48000;

int bench(char** argv) {
  const long blocks = std::atol(argv[0]);
  const int block = std::atoi(argv[1]);
  for (int k = 0; k < zw_object_count(); ++k) {
    ZwHandle* handle = zw_create(k, 48000, block);
    if (!handle) return 1;
    // A second of noise, the same in every run and in the browser's bench,
    // a block of it copied in before each compute (a block repeated would
    // let some objects settle into a cheaper state).
    std::vector<float> noise(kNoiseFrames);
    unsigned seed = 1;
    for (float& sample : noise) {
      seed = seed * 1664525u + 1013904223u;
      sample = static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / (1 << 25);
    }
    const int inputs = zw_inputs(handle);
    const auto run = [&](long from, long count) {
      for (long b = from; b < from + count; ++b) {
        const float* source = &noise[(b * block) % (kNoiseFrames - block)];
        for (int c = 0; c < inputs; ++c) std::memcpy(zw_input(handle, c), source, block * sizeof(float));
        zw_compute(handle, block);
      }
    };
    run(0, blocks / 10);  // warm up
    const auto start = std::chrono::steady_clock::now();
    run(blocks / 10, blocks);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %.1f\n", zw_object_name(k), ns / blocks);
    zw_destroy(handle);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 9 && std::strcmp(argv[1], "render") == 0) return render(argv + 2);
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return list(argv + 2);
  if (argc == 4 && std::strcmp(argv[1], "bench") == 0) return bench(argv + 2);
  std::fprintf(stderr,
               "usage: %s render <Name> <rate> <block> <frames> <input> <schedule> <output>\n"
               "       %s list <Name>\n"
               "       %s bench <blocks> <block>\n",
               argv[0], argv[0], argv[0]);
  return 2;
}
