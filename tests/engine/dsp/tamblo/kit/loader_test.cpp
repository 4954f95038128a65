// The kit load cache through its public calls: shared loads and hand-over to slots, slots that
// stopped wanting a kit, failed reads, the collection, a loader thread that cannot start,
// waiting, the report, freeing outside the lock, and many threads at once.
#include "engine/dsp/tamblo/kit/loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/decode.h"
#include "engine/assets/wav.h"
#include "engine/dsp/tamblo/kit/sample_cache.h"
#include "tests/engine/assets/fixtures.h"

namespace {

namespace kit = dsp::tamblo::kit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A latch the test opens; until then the decoder (and whatever waits on it) holds.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  // Starts open, so a test that does not care about timing decodes without touching the gate.
  bool open = true;
  void close() {
    std::lock_guard l(m);
    open = false;
  }
  void release() {
    {
      std::lock_guard l(m);
      open = true;
    }
    // Notifies after the inner block has released the mutex, so a woken thread can take it
    // straight away. It wakes every waiter, because several loader threads may be held at once.
    cv.notify_all();
  }
  void pass() {
    std::unique_lock l(m);
    // The predicate makes this return at once when the gate is already open and go back to sleep
    // after a spurious wakeup.
    cv.wait(l, [&] { return open; });
  }
};
// Global because gated_decoder receives just a path and has no other way to reach it. Its state
// outlives a test, which is why TearDown opens it again.
Gate g_decode_gate;

// Holds the decoding thread before any file is decoded, so a load stays in its loading state for
// as long as the test keeps the gate closed.
util::Result<assets::Decoded> gated_decoder(const fs::path& path) {
  g_decode_gate.pass();
  return assets::decode(path);
}

// A kit folder: kit.json with one kick pad on one file.
fs::path kit_folder(const fs::path& root, const std::string& name, float level = 0.5f) {
  const fs::path dir = root / name;
  fs::create_directories(dir);
  fixtures::write_bytes(dir / "kit.json", R"({"id":")" + name + R"(","name":"Kit )" + name +
                                              R"(","pads":[{"note":36,"name":"Kick","layers":[{"vel":[1,127],"rr":[{"files":{"main":"kick.wav"}}]}]}]})");
  // The call returns an error when it fails, so a false result means the file was written. The
  // file holds 2400 samples, 50 ms at 48000 Hz.
  EXPECT_FALSE(assets::write_wav(dir / "kick.wav", {std::vector<float>(2400, level)}, 48000, 32));
  return dir;
}

// The wanted key has to be in place before the request, because a finished load is handed only to
// slots that still want that key.
std::shared_ptr<kit::Slot> slot_for(uint64_t key) {
  auto s = std::make_shared<kit::Slot>();
  s->want.store(key, std::memory_order_release);
  return s;
}

// Nothing but the returned pointer holds the kit, so once it is moved into the cache the kit
// counts as idle. A sample passed in is stored in the kit's one pad and lives as long as the kit
// does, unless the caller keeps a copy.
std::shared_ptr<const kit::Kit> idle_kit(const std::string& name, std::shared_ptr<const dsp::tamblo::pcm::Pcm> pcm = {}) {
  auto k = std::make_shared<kit::Kit>();
  k->manifest.name = name;
  if (pcm) k->pads.push_back(kit::Pad{{}, "Kick", "", {kit::Layer{{kit::Rr{{pcm}, {}, 0.1, 1.0f, 0.5f}}, 1, 127}}, 36});
  return k;
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache is shared by the whole process, so entries from an earlier test would otherwise
    // count as idle kits here and change what gets collected.
    kit::clear_cache_for_tests();
    kit::set_decoder_for_tests(&gated_decoder);
  }
  void TearDown() override {
    // The order matters. With the gate still closed, each wait below would run its full 30
    // seconds. The waits then let the loads finish before the decoder is swapped back, the cache
    // is emptied and the temporary folder is deleted along with the fixture.
    g_decode_gate.release();
    for (uint64_t k : started) kit::wait(k, 30s);
    kit::set_decoder_for_tests(nullptr);
    kit::fail_loader_starts_for_tests(0);
    kit::clear_cache_for_tests();
  }
  // Notes the key before asking, so TearDown waits for the load even if the test stops early at an
  // ASSERT. A test that calls kit::request itself has to add the key to "started" on its own.
  kit::Status ask(const kit::LoadSpec& spec, const std::shared_ptr<kit::Slot>& slot = nullptr) {
    started.push_back(spec.key());
    return kit::request(spec, slot);
  }
  fixtures::TempDir dir;
  std::vector<uint64_t> started;
};

TEST_F(Loader, EqualRequestsShareOneThreadAndOneKit) {
  const kit::LoadSpec spec{kit_folder(dir.path, "demo"), {}, {}, 48000};
  const uint64_t key = spec.key();
  // The counter keeps running across tests, so only the difference from this value means anything.
  const uint64_t starts = kit::loader_starts();
  g_decode_gate.close();
  auto a = slot_for(key), b = slot_for(key);
  EXPECT_TRUE(ask(spec, a).loading());
  const kit::Status second = ask(spec, b);  // still loading: b is registered too
  EXPECT_TRUE(second.loading());
  g_decode_gate.release();
  const kit::Status done = kit::wait(key, 30s);
  ASSERT_TRUE(done.ready()) << done.text();
  EXPECT_EQ(kit::loader_starts() - starts, 1u);
  // Read right after the wait, with no further synchronisation: the test relies on the kit having
  // reached both slots by the time wait reports it ready.
  auto ka = a->kit.latest(), kb = b->kit.latest();
  ASSERT_TRUE(ka && kb);
  EXPECT_EQ(ka.get(), kb.get());
  EXPECT_EQ(ka.get(), done.kit().get());
  EXPECT_EQ(ka->key, key);
  EXPECT_EQ(ka->pads.size(), 1u);
  EXPECT_EQ(ka->manifest.name, "Kit demo");
  // Asked again: answered from the cache, no new thread.
  EXPECT_EQ(ask(spec).kit().get(), ka.get());
  EXPECT_EQ(kit::loader_starts() - starts, 1u);
}

TEST_F(Loader, ASlotThatNoLongerWantsTheKitGetsNothing) {
  const kit::LoadSpec spec{kit_folder(dir.path, "demo"), {}, {}, 48000};
  const uint64_t key = spec.key();
  g_decode_gate.close();
  auto changed = slot_for(key), cleared = slot_for(key);
  ask(spec, changed);
  ask(spec, cleared);
  // Both slots change their mind while the decoder is held, so the load is sure to finish after
  // that. One now wants a different key and the other wants nothing (0). The load itself is not
  // cancelled, and the kit stays in the cache for the next request.
  changed->want.store(key + 1, std::memory_order_release);
  cleared->want.store(0, std::memory_order_release);
  g_decode_gate.release();
  const kit::Status done = kit::wait(key, 30s);
  ASSERT_TRUE(done.ready());
  EXPECT_FALSE(changed->kit.latest());
  EXPECT_FALSE(cleared->kit.latest());
  EXPECT_EQ(ask(spec).kit().get(), done.kit().get());
}

TEST_F(Loader, AFailedReadAnswersItsTextUntilCollected) {
  const fs::path broken = dir.path / "broken";
  fs::create_directories(broken);
  fixtures::write_bytes(broken / "kit.json", "{");
  const kit::LoadSpec spec{broken, {}, {}, 48000};
  const uint64_t key = spec.key();
  ask(spec);
  const kit::Status failed = kit::wait(key, 30s);
  ASSERT_TRUE(failed.failed());
  EXPECT_EQ(failed.text(), kit::Manifest::read(broken).error());
  const uint64_t starts = kit::loader_starts();
  // Asking for a failed key again answers with the stored text and starts no thread, so a broken
  // kit is not read over and over.
  EXPECT_EQ(ask(spec).text(), failed.text());
  EXPECT_EQ(kit::loader_starts(), starts);

  // Two idle kits used later push the failure (stamped 0) out at the next new key.
  kit::put_entry_for_tests(1001, kit::Entry{kit::Entry::Ready{idle_kit("a"), 1}});
  kit::put_entry_for_tests(1002, kit::Entry{kit::Entry::Ready{idle_kit("b"), 2}});
  ask({kit_folder(dir.path, "other"), {}, {}, 48000});
  EXPECT_FALSE(kit::has_entry_for_tests(key));
  EXPECT_TRUE(ask(spec).loading());
  // One start is for "other" and one for the broken kit, which is read afresh now that its failure
  // has been dropped.
  EXPECT_EQ(kit::loader_starts(), starts + 2);
}

TEST_F(Loader, TheCollectionKeepsTwoIdleKitsAndEverythingInUse) {
  auto pcm = dsp::tamblo::pcm::Pcm::encode(std::vector<std::vector<float>>{std::vector<float>(512, 0.5f)}, 48000);
  // Watches the sample without keeping it alive. The pointer itself is moved into the kit for key
  // 11, so the sample expires when that kit is freed.
  std::weak_ptr<const dsp::tamblo::pcm::Pcm> sample = pcm;
  kit::put_entry_for_tests(11, kit::Entry{kit::Entry::Ready{idle_kit("tick 5", std::move(pcm)), 5}});
  kit::put_entry_for_tests(12, kit::Entry{kit::Entry::Ready{idle_kit("tick 9"), 9}});
  kit::put_entry_for_tests(13, kit::Entry{kit::Entry::Ready{idle_kit("tick 7"), 7}});
  kit::put_entry_for_tests(14, kit::Entry{kit::Entry::Failed{"bad"}});
  auto word = std::make_shared<std::atomic<uint32_t>>(0);
  // Put in by hand with no thread behind it, so it would stay loading for good. Its key is not in
  // "started", or TearDown would wait the full 30 seconds for it.
  kit::put_entry_for_tests(15, kit::Entry{kit::Entry::Loading{{}, "busy", word}});
  auto held = idle_kit("held");
  // The lowest tick among the ready kits, yet it must survive: "held" still points to the kit, so
  // it is in use and does not take one of the two idle places.
  kit::put_entry_for_tests(16, kit::Entry{kit::Entry::Ready{held, 1}});

  // A request for a new key sets off the collection. Of the idle kits with ticks 5, 9 and 7 the
  // two most recently used stay, keys 12 and 13, so it is the tick that decides and not the order
  // of insertion. Key 11 and the failure at 14 go.
  ask({kit_folder(dir.path, "new"), {}, {}, 48000});
  for (uint64_t k : {12, 13, 15, 16}) EXPECT_TRUE(kit::has_entry_for_tests(k)) << k;
  for (uint64_t k : {11, 14}) EXPECT_FALSE(kit::has_entry_for_tests(k)) << k;
  EXPECT_TRUE(sample.expired());
}

TEST_F(Loader, ALoaderThreadThatCannotStartFailsTheKey) {
  const kit::LoadSpec spec{kit_folder(dir.path, "demo"), {}, {}, 48000};
  // Makes just the next start fail, so the second key further down loads normally.
  kit::fail_loader_starts_for_tests(1);
  const kit::Status answer = ask(spec);
  ASSERT_TRUE(answer.failed());
  const std::string reason = std::make_error_code(std::errc::resource_unavailable_try_again).message();
  // The request answers with the bare system message, while the entry left in the cache, read by
  // status and wait, puts "could not start the kit loader: " in front of it.
  EXPECT_EQ(answer.text(), reason);
  EXPECT_EQ(kit::status(spec.key()).text(), "could not start the kit loader: " + reason);
  EXPECT_EQ(kit::wait(spec.key(), 0s).text(), "could not start the kit loader: " + reason);

  // Another key loads.
  const kit::LoadSpec other{kit_folder(dir.path, "other"), {}, {}, 48000};
  EXPECT_TRUE(ask(other).loading());
  EXPECT_TRUE(kit::wait(other.key(), 30s).ready());
}

TEST_F(Loader, Waiting) {
  EXPECT_TRUE(kit::wait(0x1234, 10s).unknown());  // at once
  const kit::LoadSpec spec{kit_folder(dir.path, "demo"), {}, {}, 48000};
  g_decode_gate.close();
  ask(spec);
  const auto before = std::chrono::steady_clock::now();
  const kit::Status timed_out = kit::wait(spec.key(), 0s);
  EXPECT_TRUE(timed_out.loading());
  // The gate holds the first and only file, so no progress can have been made yet.
  EXPECT_EQ(timed_out.progress(), 0.0f);
  EXPECT_TRUE(kit::wait(spec.key(), 20ms).loading());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  std::thread opener([] {
    std::this_thread::sleep_for(50ms);
    g_decode_gate.release();
  });
  // An EXPECT and not an ASSERT, so that a failure still reaches the join: destroying a thread
  // that is still joinable ends the program.
  EXPECT_TRUE(kit::wait(spec.key(), 30s).ready());
  opener.join();
}

TEST_F(Loader, TheReportListsLoadingAndReadyKits) {
  using Rows = std::vector<kit::ReportRow>;
  const kit::LoadSpec spec{kit_folder(dir.path, "demo"), {}, {}, 48000};
  const uint64_t key = spec.key();
  kit::put_entry_for_tests(21, kit::Entry{kit::Entry::Failed{"bad"}});  // never listed
  g_decode_gate.close();
  auto a = slot_for(key), b = slot_for(key);
  ask(spec, a);
  ask(spec, b);
  // While loading, the row has only the folder's name to show, with no bytes and no users. Once
  // the kit is ready its manifest name, "Kit demo", takes over.
  EXPECT_EQ(kit::report(), (Rows{{"demo (loading)", 0, 0}}));
  g_decode_gate.release();
  ASSERT_TRUE(kit::wait(key, 30s).ready());
  // The pointer from latest() is gone at the end of this statement. Kept in a variable, it would
  // be one more holder of the kit and could raise the user count expected below.
  const size_t bytes = a->kit.latest()->bytes;
  EXPECT_GT(bytes, 4800u);
  EXPECT_EQ(kit::report(), (Rows{{"Kit demo", bytes, 2}}));  // the two slots
  a->kit.publish(nullptr);
  b->kit.publish(nullptr);
  // The cache's own reference is not counted as a user, so the count drops to 0 while the kit
  // stays listed.
  EXPECT_EQ(kit::report(), (Rows{{"Kit demo", bytes, 0}}));
}

TEST_F(Loader, ACollectedKitIsFreedWithoutTheLockHeld) {
  // A kit whose freeing blocks until the test lets it go.
  std::promise<void> entered;
  Gate free_gate;
  free_gate.close();
  {
    // The deleter reports that freeing has begun and then blocks. The pointer is moved into the
    // cache, so removing the entry drops the last reference and runs the deleter on the thread
    // that does it.
    std::shared_ptr<const kit::Kit> slow(new kit::Kit, [&](const kit::Kit* k) {
      entered.set_value();
      free_gate.pass();
      delete k;
    });
    kit::put_entry_for_tests(31, kit::Entry{kit::Entry::Ready{std::move(slow), 1}});
  }
  // Two idle kits with later ticks fill both idle places, so the request for a new key has to drop
  // key 31 with its tick of 1.
  kit::put_entry_for_tests(32, kit::Entry{kit::Entry::Ready{idle_kit("b"), 8}});
  kit::put_entry_for_tests(33, kit::Entry{kit::Entry::Ready{idle_kit("c"), 9}});
  const kit::LoadSpec spec{kit_folder(dir.path, "new"), {}, {}, 48000};
  // Added here and not through ask, so that the asking thread does not touch the vector.
  started.push_back(spec.key());
  std::thread asker([&] { kit::request(spec); });
  entered.get_future().wait();
  // The kit is being freed on the asking thread; other callers go on meanwhile.
  auto other = std::async(std::launch::async, [] {
    kit::status(32);
    return kit::report().size();
  });
  // status and report need the cache's lock, so they would hang if it were held during the
  // freeing. The launch policy is async because a deferred task would not run until asked for its
  // result. A failed check does not leave the test, so the gate below is still opened and the join
  // can return.
  EXPECT_EQ(other.wait_for(5s), std::future_status::ready);
  free_gate.release();
  asker.join();
  EXPECT_FALSE(kit::has_entry_for_tests(31));
}

TEST_F(Loader, ManyThreadsOnTwentyKeys) {
  const fs::path folder = kit_folder(dir.path, "demo");
  std::vector<kit::LoadSpec> specs;
  // The rates run from 44100 to 46000 in steps of 100. The rate is part of the key, so one folder
  // gives 20 different keys.
  for (int i = 0; i < 20; ++i) specs.push_back({folder, {}, {}, 44100.0 + 100.0 * i});
  for (const auto& s : specs) started.push_back(s.key());
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<kit::Slot>> slots;
  for (int t = 0; t < 8; ++t) slots.push_back(std::make_shared<kit::Slot>());
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      kit::Slot& slot = *slots[size_t(t)];
      for (int j = 0; j < 12; ++j) {
        // Steps of 3 through 20 entries give each thread 12 different keys, and the offset of 7
        // makes the threads overlap: thread 0 reaches entry 7 at j = 9 (27 % 20), where thread 1
        // starts.
        const kit::LoadSpec& spec = specs[size_t((t * 7 + j * 3) % 20)];
        const uint64_t key = spec.key();
        slot.want.store(key, std::memory_order_release);
        const kit::Status s = kit::request(spec, slots[size_t(t)]);
        // A kit that is already in the cache comes back in the answer, and the caller publishes it
        // to its own slot.
        if (s.ready()) slot.kit.publish(s.kit());
        if (s.failed()) slot.kit.publish(nullptr);
        if (j % 3 == 0) kit::wait(key, 10ms);
        kit::report();
        kit::status(key);
      }
      const uint64_t want = slot.want.load(std::memory_order_acquire);
      // The last request may have been answered with "loading", so the thread waits for that kit
      // before the slots are checked.
      const kit::Status last = kit::wait(want, 30s);
      if (last.ready() && slot.want.load(std::memory_order_acquire) == want) slot.kit.publish(last.kit());
    });
  for (auto& t : threads) t.join();
  for (const auto& slot : slots) {
    auto k = slot->kit.latest();
    ASSERT_TRUE(k);
    // Loads of earlier keys may finish late. This fails if one of them was handed to the slot
    // after it had moved on to another key.
    EXPECT_EQ(k->key, slot->want.load());
    EXPECT_EQ(k->pads.size(), 1u);
  }
}

}  // namespace

namespace {

util::Result<assets::Decoded> out_of_memory_decoder(const fs::path& path) {
  // Throws by folder name, so the "light" and "heavy" kits can share one decoder, and the
  // exception has to be turned into a failed status on the loader's side.
  if (path.parent_path().filename() == "heavy") throw std::bad_alloc();
  return assets::decode(path);
}

// A kit whose decoding runs out of memory fails with its text; the slot keeps the kit it played.
TEST_F(Loader, AKitThatRunsOutOfMemoryFailsWithItsTextAndTheSlotKeepsItsKit) {
  kit::set_decoder_for_tests(&out_of_memory_decoder);
  const kit::LoadSpec first{kit_folder(dir.path, "light"), {}, {}, 48000};
  auto slot = slot_for(first.key());
  ask(first, slot);
  ASSERT_TRUE(kit::wait(first.key(), 30s).ready());
  const auto playing = slot->kit.latest();
  ASSERT_TRUE(playing);

  const kit::LoadSpec heavy{kit_folder(dir.path, "heavy"), {}, {}, 48000};
  // The slot now wants the heavy kit but still holds the light one. A failed load publishes
  // nothing, so the same pointer must still be there afterwards.
  slot->want.store(heavy.key(), std::memory_order_release);
  ask(heavy, slot);
  const kit::Status s = kit::wait(heavy.key(), 30s);
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(s.text(), "cannot load the kit: " + (dir.path / "heavy" / "kick.wav").string() +
                          ": not enough memory to decode the file");
  EXPECT_EQ(slot->kit.latest(), playing) << "the earlier kit keeps playing";
}

}  // namespace
