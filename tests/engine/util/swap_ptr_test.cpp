// The swappable shared pointer: values in and out, ownership of what is replaced, no allocation
// when reading, and readers racing writers (run under the thread checker too).
#include "engine/util/swap_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

struct Value {
  int a = 0;
  int b = 0;  // always -a: a torn or freed value shows
};

TEST(SwapPtr, LoadsExchangesAndHandsBackTheOldValue) {
  util::SwapPtr<const Value> p;
  EXPECT_FALSE(p.load());
  auto one = std::make_shared<const Value>(Value{1, -1});
  EXPECT_FALSE(p.exchange(one));
  EXPECT_EQ(p.load(), one);
  EXPECT_EQ(one.use_count(), 2);
  auto two = std::make_shared<const Value>(Value{2, -2});
  const auto old = p.exchange(two);
  EXPECT_EQ(old, one);
  EXPECT_EQ(one.use_count(), 2);  // `one` and `old`: the pointer keeps nothing of it
  p.store(nullptr);
  EXPECT_FALSE(p.load());
  EXPECT_EQ(two.use_count(), 1);
  util::SwapPtr<const Value> start(one);
  EXPECT_EQ(start.load(), one);
}

TEST(SwapPtr, ReadingAllocatesNothing) {
  util::SwapPtr<const Value> p(std::make_shared<const Value>(Value{3, -3}));
  testing_support::AllocCounter count;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p.load()->a, 3);
  EXPECT_EQ(count.allocations(), 0u);
}

TEST(SwapPtr, ReadersRacingWritersSeeWholeLiveValues) {
  util::SwapPtr<const Value> p(std::make_shared<const Value>(Value{0, 0}));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        const auto v = p.load();
        if (!v || v->a != -v->b) bad.fetch_add(1);
      }
    });
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([&, w] {
      for (int i = 1; i < 20000; ++i) {
        const int a = i * 2 + w;
        p.exchange(std::make_shared<const Value>(Value{a, -a}));
      }
    });
  for (auto& t : writers) t.join();
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
