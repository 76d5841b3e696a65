// zelta's modules for a multi-instance Pd, in several libpd instances of one
// process: replies carry the symbols of the object's own instance, audio is
// the processors' own bit for bit, on one thread or on two at once, and
// instances come and go without leaks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <z_libpd.h>

#include "tests/libpd/embedded_pd.h"
#include "tests/libpd/scenario.h"

using embedded::Instance;
using embedded::Log;
using scenario::pieces;

namespace {

class Instances : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded::startPd();
    folder_ = embedded::temporaryFolder();
    embedded::writeFile(folder_, "scene.pd", scenario::patch());
  }

  std::unique_ptr<Instance> make() {
    auto inst = std::make_unique<Instance>(ZELTA_MODULE_DIR);
    for (std::size_t k = 0; k < pieces().size(); ++k) inst->bind(("host" + std::to_string(k)).c_str());
    EXPECT_TRUE(inst->open(folder_, "scene.pd"));
    return inst;
  }

  std::string folder_;
};

// What a bang on every piece must have produced in log since from: per
// piece, one listing line per control through [route hslider], in listing
// order, each symbol the instance's own, nothing on route's other outlet,
// and the same lines through libpd's message hook.
void expectListings(const Log& log, std::size_t from, std::size_t hookedFrom, const char* where) {
  SCOPED_TRACE(where);
  for (std::size_t k = 0; k < pieces().size(); ++k) {
    const std::string id = std::to_string(k);
    std::vector<std::string> listed, hooked;
    for (std::size_t i = from; i < log.received.size(); ++i) {
      const embedded::Received& r = log.received[i];
      EXPECT_TRUE(r.ownSymbols) << r.tag << " " << r.selector;
      EXPECT_NE(r.tag, "rest" + id) << r.selector;
      // [route hslider] passes the rest on: the path becomes the selector.
      if (r.tag == "hs" + id) listed.push_back(r.selector);
    }
    for (std::size_t i = hookedFrom; i < log.hooked.size(); ++i)
      if (log.hooked[i].source == "host" + id) hooked.push_back(log.hooked[i].selector);
    std::vector<std::string> paths(pieces()[k].paths.begin(), pieces()[k].paths.end());
    EXPECT_EQ(listed, paths) << pieces()[k].object;
    EXPECT_EQ(hooked, paths) << pieces()[k].object;
  }
}

void bangAll(Instance& inst) {
  for (const scenario::Piece& piece : pieces()) inst.bang(piece.receiver);
}

void expectAudio(const std::vector<std::vector<float>>& got,
                 const std::vector<std::vector<float>>& want, int instance) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t b = 0; b < got.size(); ++b) {
    ASSERT_EQ(0, std::memcmp(got[b].data(), want[b].data(), got[b].size() * sizeof(float)))
        << "instance " << instance << ", block " << b;
  }
}

TEST_F(Instances, EveryReplyCarriesTheSymbolsOfItsOwnInstance) {
  std::vector<std::unique_ptr<Instance>> all;
  for (int i = 0; i < 3; ++i) all.push_back(make());
  for (auto& inst : all) bangAll(*inst);
  for (std::size_t i = 0; i < all.size(); ++i)
    expectListings(all[i]->log, 0, 0, ("instance " + std::to_string(i)).c_str());

  // Reading a control, and "active", from each instance in turn: each
  // answers with its own value, its own selector symbols, and only there.
  for (std::size_t i = 0; i < all.size(); ++i) all[i]->send("m0", "feedback", 10.0f * (i + 1));
  for (std::size_t i = 0; i < all.size(); ++i) {
    Instance& inst = *all[i];
    const std::size_t from = inst.log.received.size();
    inst.send("m0", "feedback");
    inst.send("m2", "active");
    ASSERT_EQ(inst.log.received.size(), from + 4);  // each via [zprobe all] and [zprobe rest]
    const embedded::Received& value = inst.log.received[from];
    EXPECT_EQ(value.tag, "all0");
    EXPECT_EQ(value.selector, "/echo-simple/echo-1000/feedback");
    EXPECT_TRUE(value.ownSymbols);
    EXPECT_EQ(value.floats, std::vector<float>{10.0f * (i + 1)});
    const embedded::Received& active = inst.log.received[from + 2];
    EXPECT_EQ(active.tag, "all2");
    EXPECT_EQ(active.selector, "active");
    EXPECT_TRUE(active.ownSymbols);
    EXPECT_EQ(active.floats, std::vector<float>{1.0f});
  }

  // An error goes to the console of the instance that caused it alone.
  for (auto& inst : all) inst->log.printed.clear();
  all[1]->select();
  all[1]->send("m0", "feedback", 1.0f);  // fine
  {
    // A symbol argument: the one error line.
    libpd_start_message(1);
    libpd_add_symbol("loud");
    libpd_finish_message("m0", "feedback");
  }
  auto printed = [](const Log& log) {
    std::string text;
    for (const std::string& s : log.printed) text += s;
    return text;
  };
  EXPECT_NE(printed(all[1]->log).find("[zelta] Monorepeat~: bad control argument: feedback"),
            std::string::npos);
  EXPECT_EQ(printed(all[0]->log), "");
  EXPECT_EQ(printed(all[2]->log), "");
}

TEST_F(Instances, InterleavedInstancesComputeTheProcessorsOwnAudio) {
  std::vector<std::unique_ptr<Instance>> all;
  for (int i = 0; i < 3; ++i) all.push_back(make());
  std::vector<std::vector<std::vector<float>>> got(all.size());
  // Block by block, in turn, each instance with its own settings.
  for (int b = 0; b < scenario::kBlocks; ++b)
    for (std::size_t i = 0; i < all.size(); ++i) {
      auto block = scenario::run(*all[i], scenario::schedule(static_cast<int>(i)), b, b + 1);
      got[i].push_back(block[0]);
    }
  for (std::size_t i = 0; i < all.size(); ++i)
    expectAudio(got[i], scenario::expected(scenario::schedule(static_cast<int>(i))),
                static_cast<int>(i));
}

TEST_F(Instances, TwoInstancesOnTwoThreadsAtOnce) {
  constexpr int kThreads = 2;
  std::vector<std::unique_ptr<Instance>> all;
  for (int i = 0; i < kThreads; ++i) all.push_back(make());
  std::vector<std::vector<std::vector<float>>> got(kThreads);
  std::vector<std::size_t> listedFrom(kThreads), hookedFrom(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      Instance& inst = *all[i];
      inst.select();
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      // Several rounds, each with messages, a listing and audio, so that
      // both threads are inside their instance at the same moments.
      const auto messages = scenario::schedule(i);
      for (int round = 0; round < 4; ++round) {
        auto blocks = scenario::run(inst, messages, round * 10, round * 10 + 10);
        got[i].insert(got[i].end(), blocks.begin(), blocks.end());
        if (round == 2) {
          listedFrom[i] = inst.log.received.size();
          hookedFrom[i] = inst.log.hooked.size();
          bangAll(inst);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    expectAudio(got[i], scenario::expected(scenario::schedule(i)), i);
    expectListings(all[i]->log, listedFrom[i], hookedFrom[i], ("thread " + std::to_string(i)).c_str());
  }
}

// Every object, in one instance alone (against the processors) and then in
// two at once on two threads: the same audio bit for bit, and replies in each
// thread's own symbols.
TEST_F(Instances, EveryObjectOnTwoThreadsAsInOneInstanceAlone) {
  embedded::writeFile(folder_, "every.pd", scenario::everyPatch());
  const int outputs = scenario::everyOutput();
  const auto messages = scenario::everySchedule();
  auto play = [&](Instance& inst, int blocks) {
    std::vector<std::vector<float>> got;
    std::vector<float> out(static_cast<std::size_t>(outputs) * embedded::kBlock);
    for (int b = 0; b < blocks; ++b) {
      for (const scenario::Message& m : messages)
        if (m.block == b) inst.send(("e" + std::to_string(m.piece)).c_str(), m.selector, m.value);
      if (b == blocks / 2)
        for (std::size_t k = 0; k < scenario::everyObject().size(); ++k)
          inst.bang(("e" + std::to_string(k)).c_str());
      inst.process(scenario::input(b).data(), out.data());
      got.push_back(out);
    }
    return got;
  };
  auto open = [&] {
    auto inst = std::make_unique<Instance>(ZELTA_MODULE_DIR, outputs);
    EXPECT_TRUE(inst->open(folder_, "every.pd"));
    return inst;
  };
  constexpr int kLength = 24;
  std::vector<std::vector<float>> alone;
  {
    auto inst = open();
    alone = play(*inst, kLength);
  }
  // The processors' own audio, bit for bit; and every outlet sounded, so the
  // comparisons below are not of silences.
  expectAudio(alone, scenario::everyExpected(messages, kLength), -1);
  for (int c = 0; c < outputs; ++c) {
    bool sounded = false;
    for (const auto& block : alone)
      for (int i = 0; i < embedded::kBlock; ++i) sounded = sounded || block[c * embedded::kBlock + i] != 0.0f;
    EXPECT_TRUE(sounded) << "outlet channel " << c;
  }

  std::vector<std::unique_ptr<Instance>> two;
  for (int i = 0; i < 2; ++i) two.push_back(open());
  std::vector<std::vector<std::vector<float>>> got(2);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      two[i]->select();
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      got[i] = play(*two[i], kLength);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 2; ++i) {
    expectAudio(got[i], alone, i);
    const Log& log = two[i]->log;
    for (std::size_t k = 0; k < scenario::everyObject().size(); ++k)
      EXPECT_GT(log.count("e" + std::to_string(k)), 0) << scenario::everyObject()[k].object;
    for (const embedded::Received& r : log.received) EXPECT_TRUE(r.ownSymbols) << r.tag << " " << r.selector;
  }
}

TEST_F(Instances, InstancesComeAndGo) {
  // The first instance loads the modules, and is freed with the symbols
  // it interned at set-up; the objects must work in every later one, beside
  // one that stays.
  const auto want = scenario::expected(scenario::schedule(0));
  {
    auto first = make();
    bangAll(*first);
    expectListings(first->log, 0, 0, "first");
  }
  auto stays = make();
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto passing = make();
    bangAll(*passing);
    expectListings(passing->log, 0, 0, "passing");
    auto blocks = scenario::run(*passing, scenario::schedule(0), 0, 8);
    expectAudio(blocks, std::vector<std::vector<float>>(want.begin(), want.begin() + 8), round);
  }
  const std::size_t from = stays->log.received.size();
  bangAll(*stays);
  expectListings(stays->log, from, 0, "staying");
  expectAudio(scenario::run(*stays, scenario::schedule(0)), want, 0);
}

}  // namespace
