// The tap ring's readers: the newest values, and the values before a count taken earlier, with
// zeros in front for places before the first value and for those the ring has overwritten.
#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
