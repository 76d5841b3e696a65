// Renders the patch of every object (scenario::everyPatch) in two Pd
// instances on two threads at once, for the test that compares it with the
// same objects in a single-instance Pd:
//   libpd_render <module folder> <output folder> <blocks>
// writes inputs.f32 (per block: the kInputs channels of kBlock samples) and
// out<i>.f32 for instance i (per block: every output channel in turn), raw
// little-endian float32; and objects.txt (a line per object: its name, signal
// inlets and outlets) and schedule.txt (a line per message: block, object's
// line from 0, selector, value), which the test sends in Pd too.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/libpd/embedded_pd.h"
#include "tests/libpd/scenario.h"

namespace {

void write(const std::string& path, const std::vector<std::vector<float>>& blocks) {
  std::ofstream f(path, std::ios::binary);
  for (const auto& block : blocks)
    f.write(reinterpret_cast<const char*>(block.data()),
            static_cast<std::streamsize>(block.size() * sizeof(float)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <module folder> <output folder> <blocks>\n", argv[0]);
    return 2;
  }
  const std::string modules = argv[1], out = argv[2];
  const int blocks = std::stoi(argv[3]);
  embedded::startPd();
  embedded::writeFile(out, "every.pd", scenario::everyPatch());
  const int outputs = scenario::everyOutput();
  const auto messages = scenario::everySchedule();

  std::vector<std::unique_ptr<embedded::Instance>> two;
  for (int i = 0; i < 2; ++i) {
    two.push_back(std::make_unique<embedded::Instance>(modules, outputs));
    if (!two[i]->open(out, "every.pd")) return 1;
  }
  std::vector<std::vector<std::vector<float>>> got(2);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      embedded::Instance& inst = *two[i];
      inst.select();
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      std::vector<float> block(static_cast<std::size_t>(outputs) * embedded::kBlock);
      for (int b = 0; b < blocks; ++b) {
        for (const scenario::Message& m : messages)
          if (m.block == b) inst.send(("e" + std::to_string(m.piece)).c_str(), m.selector, m.value);
        inst.process(scenario::input(b).data(), block.data());
        got[i].push_back(block);
      }
    });
  }
  for (std::thread& t : threads) t.join();

  std::vector<std::vector<float>> inputs;
  for (int b = 0; b < blocks; ++b) inputs.push_back(scenario::input(b));
  write(out + "/inputs.f32", inputs);
  for (int i = 0; i < 2; ++i) write(out + "/out" + std::to_string(i) + ".f32", got[i]);
  std::ofstream list(out + "/objects.txt");
  for (const scenario::Shape& shape : scenario::everyObject())
    list << shape.object << " " << shape.inputs << " " << shape.outputs << "\n";
  std::ofstream schedule(out + "/schedule.txt");
  for (const scenario::Message& m : messages)
    schedule << m.block << " " << m.piece << " " << m.selector << " " << m.value << "\n";
  return 0;
}
