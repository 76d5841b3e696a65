// The static library in libpd: one zelta_setup() call registers every
// object, which then work in every instance, with that instance's symbols.
#include <gtest/gtest.h>

#include <z_libpd.h>

#include <string>
#include <vector>

#include "host/zelta_setup.h"
#include "tests/libpd/embedded_pd.h"

namespace {

// Every object zelta_setup() registers: zelta_objects.inc, written by the
// build from externals/, lists them as ZELTA_OBJECT(Name).
const char* const kObjects[] = {
#define ZELTA_OBJECT(Name) #Name "~",
#include "zelta_objects.inc"
#undef ZELTA_OBJECT
};

// Every object behind [r o<k>], its control outlet into [zprobe o<k>].
std::string patch() {
  std::string p = "#N canvas 0 0 800 600 12;\n";
  int n = 0;
  for (const char* object : kObjects) {
    const std::string id = std::to_string(n / 3);
    p += "#X obj 10 10 r o" + id + ";\n";
    p += std::string("#X obj 10 40 ") + object + ";\n";
    p += "#X obj 10 70 zprobe o" + id + ";\n";
    p += "#X connect " + std::to_string(n) + " 0 " + std::to_string(n + 1) + " 0;\n";
    p += "#X connect " + std::to_string(n + 1) + " 0 " + std::to_string(n + 2) + " 0;\n";
    n += 3;
  }
  return p;
}

std::string console(const embedded::Log& log) {
  std::string text;
  for (const std::string& s : log.printed) text += s;
  return text;
}

TEST(StaticLibrary, RegistersEveryObjectForEveryInstance) {
  embedded::startPd();
  const std::string folder = embedded::temporaryFolder();
  embedded::writeFile(folder, "all.pd", patch());

  // No module folder on the search path: the objects exist only through
  // the call, made in the first instance; a second call changes nothing.
  embedded::Instance first("");
  first.select();
  zelta_setup();
  embedded::Instance second("");
  second.select();
  zelta_setup();
  for (const char* object : kObjects) {
    const std::string line = std::string("[zelta] ") + object + ": ";
    EXPECT_NE(console(first.log).find(line), std::string::npos) << object;
  }
  EXPECT_EQ(console(second.log), "");

  for (embedded::Instance* inst : {&first, &second}) {
    ASSERT_TRUE(inst->open(folder, "all.pd"));
    for (std::size_t k = 0; k < std::size(kObjects); ++k) {
      const std::string id = "o" + std::to_string(k);
      const std::size_t from = inst->log.received.size();
      inst->bang(id.c_str());
      ASSERT_GT(inst->log.received.size(), from) << kObjects[k] << " made no object";
      for (std::size_t i = from; i < inst->log.received.size(); ++i) {
        const embedded::Received& r = inst->log.received[i];
        EXPECT_EQ(r.tag, id);
        EXPECT_TRUE(r.ownSymbols) << kObjects[k] << " " << r.selector;
        EXPECT_EQ(r.floats.size(), 5u) << kObjects[k];
      }
    }
    EXPECT_EQ(console(inst->log).find("couldn't create"), std::string::npos) << console(inst->log);
  }
}

}  // namespace
