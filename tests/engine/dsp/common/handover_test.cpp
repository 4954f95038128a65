// The hand-over between the main side and the audio thread: what is taken, what is freed where,
// nothing allocated or freed on the audio side, and publishers racing an audio thread (run under
// the thread checker too).
#include "engine/dsp/common/handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

using dsp::common::Handover;

struct Value {
  int a = 0;
  int b = 0;  // always -a: a torn or freed value shows
};
using Hand = Handover<const Value>;

std::shared_ptr<const Value> value(int a) { return std::make_shared<const Value>(Value{a, -a}); }

TEST(Handover, TakesTheNewestValueAndFreesTheReplacedOnesOnTheMainSide) {
  Hand h;
  Hand::Held live;
  EXPECT_FALSE(h.pending());
  EXPECT_FALSE(h.take(live));
  auto one = value(1), two = value(2);
  EXPECT_FALSE(h.publish(one));
  EXPECT_EQ(h.latest(), one);
  // Replaced before the audio thread took it: handed back to the publisher.
  EXPECT_EQ(h.publish(two), one);
  EXPECT_EQ(one.use_count(), 1);
  ASSERT_TRUE(h.take(live));
  EXPECT_EQ(live.get(), two.get());
  Hand::Held again;
  EXPECT_FALSE(h.take(again));  // nothing new waits
  h.retire(live);
  EXPECT_FALSE(live);
  h.collect();
  EXPECT_EQ(two.use_count(), 1);
  // An empty value is handed over like any other.
  EXPECT_FALSE(h.publish(nullptr));
  Hand::Held none;
  EXPECT_TRUE(h.take(none));
  EXPECT_FALSE(none);
  h.retire(none);
  EXPECT_FALSE(h.latest());
}

TEST(Handover, TheAudioSideAllocatesAndFreesNothing) {
  Hand h;
  auto one = value(1), two = value(2);
  h.publish(one);
  Hand::Held live;
  {
    testing_support::AllocCounter count;
    ASSERT_TRUE(h.take(live));
    EXPECT_EQ(live->a, 1);
    h.retire(live);
    EXPECT_FALSE(h.take(live));
    EXPECT_EQ(count.allocations(), 0u);
    EXPECT_EQ(count.frees(), 0u);
  }
  // What the audio thread let go lives until the main side collects it.
  EXPECT_EQ(h.retired(), 1u);
  EXPECT_EQ(one.use_count(), 2);
  h.collect();
  EXPECT_EQ(h.retired(), 0u);
  EXPECT_EQ(one.use_count(), 1);
  // The destructor frees what is pending and what is retired.
  h.publish(two);
  EXPECT_EQ(two.use_count(), 2);
}

// Two publishers and an audio thread that takes, plays and retires, while the main side collects:
// every value the audio thread plays is whole, it sees the publishers' values in their order, and
// every value is freed on a main-side thread.
TEST(Handover, PublishersRacingTheAudioThreadPlayWholeValues) {
  struct Tracked {
    int a = 0, b = 0;
    std::thread::id* audio = nullptr;
    std::atomic<int>* freed_on_audio = nullptr;
    ~Tracked() {
      if (std::this_thread::get_id() == *audio) freed_on_audio->fetch_add(1);
    }
  };
  std::thread::id audio_id;
  std::atomic<int> freed_on_audio{0};
  std::atomic<int> bad{0};
  std::atomic<bool> stop{false};
  {
    Handover<const Tracked> h;
    std::thread audio([&] {
      Handover<const Tracked>::Held live, prev;
      int last[2] = {0, 0};
      while (!stop.load(std::memory_order_relaxed)) {
        Handover<const Tracked>::Held next;
        if (!h.take(next)) continue;
        if (next && next->a != -next->b) bad.fetch_add(1);
        if (next) {
          const int w = next->a & 1, i = next->a >> 1;
          if (i <= last[w]) bad.fetch_add(1);  // a publisher's values arrive in its order
          last[w] = i;
        }
        h.retire(prev);
        prev = std::move(live);
        live = std::move(next);
        if (live && live->a != -live->b) bad.fetch_add(1);
      }
      h.retire(prev);
      h.retire(live);
    });
    audio_id = audio.get_id();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
      writers.emplace_back([&, w] {
        for (int i = 1; std::chrono::steady_clock::now() < until; ++i) {
          const int a = i * 2 + w;
          h.publish(std::make_shared<const Tracked>(Tracked{a, -a, &audio_id, &freed_on_audio}));
          if (i % 8 == 0) h.collect();
        }
      });
    for (auto& t : writers) t.join();
    stop = true;
    audio.join();
    h.collect();
    EXPECT_EQ(h.retired(), 0u);
  }
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(freed_on_audio.load(), 0);
}

}  // namespace
