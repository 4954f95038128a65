// The tap ring's readers: the newest values, and the values before a count taken earlier, with
// zeros in front for places before the first value and for those the ring has overwritten; its
// block pushes against single ones, and a reader on another thread while blocks are pushed.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "engine/dsp/tap/tap_ring.h"

namespace {

using dsp::tap::TapRing;

// A ring of 8 holding `written` values 1, 2, 3 ...
std::unique_ptr<TapRing> counted(int written) {
  auto r = std::make_unique<TapRing>(8);
  for (int i = 1; i <= written; ++i) r->push(float(i));
  return r;
}

TEST(TapRing, ReadsTheValuesBeforeACountWithZerosWhereItHoldsNone) {
  struct Case {
    int written;
    uint64_t end;
    size_t n;  // the values read
    std::vector<float> want;
  };
  const Case cases[] = {
      {5, 5, 3, {3, 4, 5}},                       // the newest
      {5, 4, 3, {2, 3, 4}},                       // one before the newest: paired with a ring one behind
      {5, 9, 3, {3, 4, 5}},                       // a count past the written one reads the newest
      {3, 3, 5, {0, 0, 1, 2, 3}},                 // fewer written than asked
      {20, 20, 10, {0, 0, 13, 14, 15, 16, 17, 18, 19, 20}},  // more asked than the ring holds
      {20, 15, 5, {0, 0, 13, 14, 15}},            // the two before 13 are overwritten
      {20, 12, 4, {0, 0, 0, 0}},                  // all of them overwritten
      {0, 0, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.written << " " << c.end << " " << c.n);
    const auto r = counted(c.written);
    std::vector<float> out(c.want.size(), -1.0f);
    r->read_until(c.end, out);
    EXPECT_EQ(out, c.want);
    if (c.end >= uint64_t(c.written)) {
      std::vector<float> newest(c.want.size(), -1.0f);
      r->read_newest(newest);
      EXPECT_EQ(newest, c.want);
    }
  }
}

// Blocks of 1, 64, 333 and 1024 values (wrapping a ring of 512 many times) leave the same words
// and count as single pushes of each value, and (left + right) / 2 as single pushes of
// 0.5f * (left + right): signed zeros, subnormals, infinities and NaNs included.
TEST(TapRing, BlockPushesLeaveTheWordsOfSinglePushes) {
  constexpr uint32_t kCap = 512, kTotal = 5000;
  std::vector<float> left(kTotal), right(kTotal);
  uint32_t seed = 7;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(int32_t(seed)) / 2147483648.0f;
  };
  for (uint32_t i = 0; i < kTotal; ++i) left[i] = noise(), right[i] = noise();
  left[3] = -0.0f, right[3] = -0.0f;
  left[700] = 1e-39f, right[700] = 3e-39f;
  left[1300] = std::numeric_limits<float>::infinity();
  left[2222] = std::numeric_limits<float>::quiet_NaN();
  left[4000] = 3e38f, right[4000] = 3e38f;  // overflows to infinity, as the single sum does

  TapRing single_span(kCap), single_mono(kCap);
  for (uint32_t i = 0; i < kTotal; ++i) {
    single_span.push(left[i]);
    single_mono.push(0.5f * (left[i] + right[i]));
  }
  auto words = [](const TapRing& r) {
    std::vector<uint32_t> w(r.capacity());
    for (uint32_t i = 0; i < r.capacity(); ++i) w[i] = std::bit_cast<uint32_t>(r.at(i));
    return w;
  };
  for (uint32_t block : {1u, 64u, 333u, 1024u}) {
    SCOPED_TRACE(block);
    TapRing span(kCap), mono(kCap);
    for (uint32_t at = 0; at < kTotal; at += block) {
      const uint32_t n = std::min(block, kTotal - at);
      span.push_span(left.data() + at, n);
      mono.push_mono(left.data() + at, right.data() + at, n);
    }
    EXPECT_EQ(span.written(), kTotal);
    EXPECT_EQ(mono.written(), kTotal);
    EXPECT_EQ(words(span), words(single_span));
    EXPECT_EQ(words(mono), words(single_mono));
  }
}

// A reader on another thread never sees a value of a block before the count that publishes it:
// value number k (counted from 1) reads as k, or as a later one in the same slot (k + a multiple
// of the capacity) where the writer overwrote it during the read, never as an older one; zeros
// only in front, for values the ring had already overwritten when the read began.
TEST(TapRing, AReaderOnAnotherThreadSeesWholeBlocks) {
  constexpr uint32_t kCap = 1024, kTotal = 1u << 21, kRead = 300;
  TapRing ring(kCap);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    const uint32_t blocks[] = {1, 64, 333, 1024, 7};
    std::vector<float> v(1024);
    uint32_t next = 1, b = 0;
    while (next <= kTotal) {
      const uint32_t n = std::min(blocks[b++ % 5], kTotal + 1 - next);
      for (uint32_t i = 0; i < n; ++i) v[i] = float(next + i);
      // The mono push gets k and k: their mean is exactly k.
      if (b % 2) ring.push_span(v.data(), n);
      else ring.push_mono(v.data(), v.data(), n);
      next += n;
    }
    done.store(true, std::memory_order_release);
  });
  std::vector<float> out(kRead);
  uint64_t reads = 0, bad = 0;
  while (!done.load(std::memory_order_acquire) || reads == 0) {
    const uint64_t end = ring.written();
    ring.read_until(end, out);
    ++reads;
    // Zeros in front where the writer had moved on so far that the ring no longer held them.
    const uint64_t avail = std::min<uint64_t>(end, kRead);
    uint64_t i = 0;
    while (i < avail && out[kRead - avail + i] == 0.0f) ++i;
    for (; i < avail; ++i) {
      const double want = double(end - avail + i + 1);
      const double got = double(out[kRead - avail + i]);
      if (got < want || std::fmod(got - want, double(kCap)) != 0.0) ++bad;
    }
  }
  writer.join();
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(ring.written(), kTotal);
  std::vector<float> last(kRead);
  ring.read_newest(last);
  for (uint32_t i = 0; i < kRead; ++i) EXPECT_EQ(last[i], float(kTotal - kRead + 1 + i));
}

}  // namespace
