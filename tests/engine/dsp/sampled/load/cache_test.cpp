// The instrument load cache: shared loads and slot delivery, eviction, waiting, status, the
// report, failures, and a stress run of players requesting while loads complete.
#include "engine/dsp/sampled/load/cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/dsp/sampled/load/instrument_files.h"

namespace {

namespace fs = std::filesystem;
namespace load = dsp::sampled::load;
using load::Status;
using Kind = load::Status::Kind;
using namespace load_files;

// An instrument folder named `name` playing one short sine.
fs::path instrument(const fs::path& root, const std::string& name) {
  const fs::path dir = root / name;
  write_sine(dir / "s.wav", 440.0, 48000, 480);
  fmt_::Manifest m = one_sample("s.wav");
  m.name = name;
  EXPECT_FALSE(m.write(dir).has_value());
  return dir;
}

// A starter that keeps the loader jobs for the test to run when it likes.
struct HeldJobs {
  std::vector<std::function<void()>> jobs;
  load::Starter starter() {
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void run(size_t i) { jobs.at(i)(); }
};

std::shared_ptr<load::Slot> wanting(const load::LoadSpec& spec) {
  auto slot = std::make_shared<load::Slot>();
  slot->key.store(load::LoadSpec::key(spec), std::memory_order_release);
  return slot;
}

TEST(LoadCache, PlayersSharingALoadBothReceiveTheInstrument) {
  fixtures::TempDir dir;
  const load::LoadSpec spec{instrument(dir.path, "piano"), 48000.0};
  load::Cache cache;
  HeldJobs held;
  auto a = wanting(spec), b = wanting(spec);
  EXPECT_EQ(cache.request(spec, a, held.starter()).kind, Kind::Loading);
  const Status second = cache.request(spec, b, held.starter());
  EXPECT_EQ(second.kind, Kind::Loading);
  EXPECT_EQ(second.progress, 0.0f);
  ASSERT_EQ(held.jobs.size(), 1u);  // one loader for both
  held.run(0);
  const load::InstPtr inst = a->inst.latest();
  ASSERT_TRUE(inst);
  EXPECT_EQ(b->inst.latest(), inst);
  EXPECT_EQ(inst->key, load::LoadSpec::key(spec));
  const Status ready = cache.request(spec, nullptr, held.starter());
  EXPECT_EQ(ready.kind, Kind::Ready);
  EXPECT_EQ(ready.inst, inst);
  EXPECT_EQ(held.jobs.size(), 1u);
}

TEST(LoadCache, ASlotThatMovedOnIsLeftAlone) {
  fixtures::TempDir dir;
  const load::LoadSpec a{instrument(dir.path, "a"), 48000.0}, b{instrument(dir.path, "b"), 48000.0};
  load::Cache cache;
  HeldJobs held;
  auto slot = wanting(a);
  cache.request(a, slot, held.starter());
  slot->key.store(load::LoadSpec::key(b), std::memory_order_release);
  cache.request(b, slot, held.starter());
  held.run(0);  // A completes: the slot wants B
  EXPECT_FALSE(slot->inst.latest());
  const Status idle = cache.status(load::LoadSpec::key(a));
  EXPECT_EQ(idle.kind, Kind::Ready);
  held.run(1);
  ASSERT_TRUE(slot->inst.latest());
  EXPECT_EQ(slot->inst.latest()->key, load::LoadSpec::key(b));
}

TEST(LoadCache, EvictionKeepsTheTwoNewestIdleAndWhatIsHeld) {
  fixtures::TempDir dir;
  load::LoadSpec spec[6];
  for (int i = 0; i < 6; ++i) spec[i] = {instrument(dir.path, "i" + std::to_string(i)), 48000.0};
  auto key = [&](int i) { return load::LoadSpec::key(spec[i]); };
  load::Cache cache;
  HeldJobs held;
  auto go = [&](int i) { return cache.request(spec[i], nullptr, held.starter()).kind; };

  // Ticks: 1 miss A, 2 A done, 3 miss C, 4 C done, 5 A used, 6 miss B, 7 C used, 8 B done,
  // 9 B used: idle instruments used at 5 (A), 9 (B) and 7 (C).
  go(0), held.run(0), go(2), held.run(1), go(0), go(1), go(2), held.run(2), go(1);
  EXPECT_EQ(go(3), Kind::Loading);  // the miss of D evicts A
  EXPECT_EQ(cache.status(key(0)).kind, Kind::Unknown);
  EXPECT_EQ(cache.status(key(1)).kind, Kind::Ready);
  EXPECT_EQ(cache.status(key(2)).kind, Kind::Ready);
  EXPECT_EQ(cache.status(key(3)).kind, Kind::Loading);  // loading entries always stay
  go(4);
  EXPECT_EQ(cache.status(key(3)).kind, Kind::Loading);

  // Held instruments never go: B by a player's slot, C by a panel.
  auto slot = wanting(spec[1]);
  slot->inst.publish(cache.status(key(1)).inst);
  const load::InstPtr panel = cache.status(key(2)).inst;
  held.run(3), held.run(4);
  go(5), held.run(5);
  go(0), held.run(6);
  for (int i : {1, 2}) EXPECT_EQ(cache.status(key(i)).kind, Kind::Ready) << i;
  EXPECT_EQ(cache.status(key(3)).kind, Kind::Unknown);
}

TEST(LoadCache, AFailureSortsBehindEveryIdleInstrument) {
  fixtures::TempDir dir;
  const load::LoadSpec a{instrument(dir.path, "a"), 48000.0}, b{instrument(dir.path, "b"), 48000.0},
      c{instrument(dir.path, "c"), 48000.0};
  fs::create_directories(dir / "bad");
  fixtures::write_bytes(dir / "bad" / "instrument.json", "{\"format\":");
  const load::LoadSpec bad{dir / "bad", 48000.0};
  load::Cache cache;
  HeldJobs held;
  auto slot = std::make_shared<load::Slot>();
  const load::InstPtr before = std::make_shared<const load::Inst>();
  slot->inst.publish(before);
  slot->key.store(load::LoadSpec::key(bad));
  cache.request(a, nullptr, held.starter()), held.run(0);
  cache.request(bad, slot, held.starter()), held.run(1);
  EXPECT_EQ(slot->inst.latest(), before);  // a failed load leaves the slot as it was
  const Status failed = cache.status(load::LoadSpec::key(bad));
  ASSERT_EQ(failed.kind, Kind::Failed);
  EXPECT_NE(failed.text.find("is not a valid instrument: "), std::string::npos) << failed.text;
  // No retry: the failure stands.
  EXPECT_EQ(cache.request(bad, slot, held.starter()).text, failed.text);
  EXPECT_EQ(held.jobs.size(), 2u);

  cache.request(b, nullptr, held.starter()), held.run(2);  // keeps A and the failure: two candidates
  EXPECT_EQ(cache.status(load::LoadSpec::key(bad)).kind, Kind::Failed);
  cache.request(c, nullptr, held.starter());  // A, B and the failure: the failure goes first
  EXPECT_EQ(cache.status(load::LoadSpec::key(bad)).kind, Kind::Unknown);
  EXPECT_EQ(cache.status(load::LoadSpec::key(a)).kind, Kind::Ready);
  EXPECT_EQ(cache.status(load::LoadSpec::key(b)).kind, Kind::Ready);
  held.run(3);
}

TEST(LoadCache, WaitStatusAndReport) {
  fixtures::TempDir dir;
  const load::LoadSpec grand{instrument(dir.path, "Grand"), 48000.0};
  fs::create_directories(dir / "bad");
  fixtures::write_bytes(dir / "bad" / "instrument.json", "[");
  load::Cache cache;
  HeldJobs held;
  const uint64_t key = load::LoadSpec::key(grand);

  EXPECT_EQ(cache.wait(12345, 60, 0).kind, Kind::Unknown);  // at once
  EXPECT_EQ(cache.status(12345).kind, Kind::Unknown);
  auto slot = wanting(grand);
  cache.request(grand, slot, held.starter());
  const Status timed_out = cache.wait(key, 0, 0);
  EXPECT_EQ(timed_out.kind, Kind::Loading);
  EXPECT_EQ(timed_out.progress, 0.0f);
  EXPECT_EQ(cache.wait(key, 0, 20'000'000).kind, Kind::Loading);
  EXPECT_EQ(cache.report(), (std::vector<load::ReportRow>{{"Grand (loading)", 0, 0, grand.dir}}));

  cache.request({dir / "bad", 48000.0}, nullptr, held.starter()), held.run(1);
  std::thread loader([&] { held.run(0); });
  const Status done = cache.wait(key, 60, 0);
  loader.join();
  ASSERT_EQ(done.kind, Kind::Ready);
  const load::InstPtr inst = done.inst;
  // Holders besides the cache: the slot, `done` and `inst`.
  EXPECT_EQ(cache.report(), (std::vector<load::ReportRow>{{"Grand", inst->bytes, 3, grand.dir}}));
  EXPECT_GT(inst->bytes, 0u);
}

TEST(LoadCache, ANewManifestTimeIsANewLoad) {
  fixtures::TempDir dir;
  const load::LoadSpec spec{instrument(dir.path, "p"), 48000.0};
  load::Cache cache;
  HeldJobs held;
  const uint64_t old_key = load::LoadSpec::key(spec);
  cache.request(spec, nullptr, held.starter()), held.run(0);
  const timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (spec.dir / "instrument.json").c_str(), t, 0), 0);
  ASSERT_NE(load::LoadSpec::key(spec), old_key);
  EXPECT_EQ(cache.request(spec, nullptr, held.starter()).kind, Kind::Loading);
  ASSERT_EQ(held.jobs.size(), 2u);
  held.run(1);
  EXPECT_EQ(cache.status(old_key).kind, Kind::Ready);
  EXPECT_EQ(cache.status(load::LoadSpec::key(spec)).kind, Kind::Ready);
}

TEST(LoadCache, ALoaderThatCannotStartFails) {
  fixtures::TempDir dir;
  const load::LoadSpec spec{instrument(dir.path, "p"), 48000.0};
  load::Cache cache;
  const std::string reason = std::make_error_code(std::errc::resource_unavailable_try_again).message();
  auto refuse = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  const Status now = cache.request(spec, nullptr, refuse);
  EXPECT_EQ(now.kind, Kind::Failed);
  EXPECT_EQ(now.text, reason);
  const Status stored = cache.status(load::LoadSpec::key(spec));
  EXPECT_EQ(stored.kind, Kind::Failed);
  EXPECT_EQ(stored.text, "could not start the instrument loader: " + reason);
  // A waiting offline render ends at once.
  EXPECT_EQ(cache.wait(load::LoadSpec::key(spec), 60, 0).kind, Kind::Failed);
}

TEST(LoadCache, TheProcessCacheLoadsOnItsOwnThread) {
  fixtures::TempDir dir;
  const load::LoadSpec spec{instrument(dir.path, "own"), 44100.0};
  auto slot = wanting(spec);
  const Status first = load::request(spec, slot);
  ASSERT_NE(first.kind, Kind::Failed) << first.text;
  const Status done = load::wait(slot->key.load(), 30, 0);
  ASSERT_EQ(done.kind, Kind::Ready);
  EXPECT_EQ(slot->inst.latest(), done.inst);
  EXPECT_EQ(done.inst->rate, 44100.0f);
  EXPECT_EQ(load::status(slot->key.load()).inst, done.inst);
}

// Players store their key, then request, and install a Ready answer, while loads complete on
// their own threads and an audio thread reads every slot: every player ends holding the
// instrument it wants.
TEST(LoadCache, PlayersRequestingWhileLoadsCompleteNeverMissTheirInstrument) {
  fixtures::TempDir dir;
  constexpr int kInstruments = 5, kPlayers = 8, kRounds = 30;
  std::vector<load::LoadSpec> specs;
  for (int i = 0; i < kInstruments; ++i) specs.push_back({instrument(dir.path, "s" + std::to_string(i)), 48000.0});
  static load::Cache* const cache = new load::Cache;  // outlives every loader thread
  std::vector<std::shared_ptr<load::Slot>> slots(kPlayers);
  for (auto& s : slots) s = std::make_shared<load::Slot>();
  // The audio threads: each block, every player reads its slot.
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load(std::memory_order_relaxed))
      for (const auto& s : slots)
        if (const load::InstPtr i = s->inst.latest()) EXPECT_FALSE(i->arts.empty());
  });
  std::vector<std::thread> players;
  for (int p = 0; p < kPlayers; ++p)
    players.emplace_back([&, p] {
      std::mt19937 rng(p);
      for (int r = 0; r < kRounds; ++r) {
        const load::LoadSpec& spec = specs[rng() % kInstruments];
        slots[p]->key.store(load::LoadSpec::key(spec), std::memory_order_release);
        const Status s = cache->request(spec, slots[p]);
        if (s.kind == Kind::Ready) slots[p]->inst.publish(s.inst);
        if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
      }
    });
  for (auto& t : players) t.join();
  stop = true;
  audio.join();
  for (const load::LoadSpec& spec : specs) cache->wait(load::LoadSpec::key(spec), 30, 0);
  for (int p = 0; p < kPlayers; ++p) {
    const load::InstPtr inst = slots[p]->inst.latest();
    ASSERT_TRUE(inst) << p;
    EXPECT_EQ(inst->key, slots[p]->key.load()) << p;
  }
}

}  // namespace
