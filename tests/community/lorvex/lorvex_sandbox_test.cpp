// The sandbox changes what Lorvex Vazevad costs, never what it sounds like: the module translated
// from WebAssembly and the same C compiled natively render the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "community/lorvex/native_api.h"
#include "community/shim/lorvex_api.h"
#include "tests/community/lorvex_support.h"
#include "tests/support/signals.h"

namespace {

using namespace testing_support;

struct Move {
  size_t frame;
  uint32_t index;
  float value;
};

// Renders clicks over quiet noise in 1024-frame calls, applying each parameter move at the start
// of the call that contains its frame.
lorvex_test::Stereo render(const KstApi* api, const std::vector<Move>& moves) {
  constexpr size_t kFrames = 48000 * 2;
  constexpr uint32_t kBlock = 1024;
  std::vector<float> left = noise(kFrames, 5, 0.01), right = noise(kFrames, 6, 0.01);
  const std::vector<float> clicks = click_train(kFrames, 9000, 0.9f, 300);
  for (size_t i = 0; i < kFrames; ++i) {
    left[i] += clicks[i];
    right[i] -= 0.7f * clicks[i];
  }
  void* h = nullptr;
  EXPECT_EQ(api->create(&h), 0);
  EXPECT_EQ(api->prepare(h, kBlock, 48000.0f), 0);
  for (size_t at = 0; at < kFrames; at += kBlock) {
    for (const Move& m : moves)
      if (m.frame >= at && m.frame < at + kBlock) {
        EXPECT_EQ(api->set_param(h, m.index, m.value), 0);
      }
    const uint32_t n = uint32_t(std::min<size_t>(kBlock, kFrames - at));
    EXPECT_EQ(api->process(h, left.data() + at, right.data() + at, left.data() + at, right.data() + at, n), 0);
  }
  api->destroy(h);
  return {std::move(left), std::move(right)};
}

TEST(LorvexSandbox, TheTranslatedModuleRendersWhatTheNativeBuildRenders) {
  const lorvex_test::Description d = lorvex_test::describe(lorvex_api());
  ASSERT_TRUE(d.ok);
  const auto idx = [&](const char* name) { return uint32_t(d.index_of(name)); };
  // Resonance, a full sweep, a wide spread and then a fast decay with more gain: the smoothers,
  // the detector and every coefficient path are exercised while the notches move.
  const std::vector<Move> moves = {
      {20000, idx("feedback"), 0.85f}, {20000, idx("zap"), 1.0f},        {20000, idx("spread_oct"), 1.5f},
      {20000, idx("mix"), 1.0f},       {50000, idx("feedback"), -0.8f},  {50000, idx("center_hz"), 3000.0f},
      {50000, idx("decay_ms"), 50.0f}, {50000, idx("output_db"), 6.0f},
  };
  const lorvex_test::Stereo sandboxed = render(lorvex_api(), moves);
  const lorvex_test::Stereo native = render(lorvex_native_api(), moves);
  ASSERT_TRUE(all_clean(sandboxed.left) && all_clean(sandboxed.right));
  float worst = 0;
  for (size_t i = 0; i < native.left.size(); ++i) {
    worst = std::max(worst, std::abs(sandboxed.left[i] - native.left[i]));
    worst = std::max(worst, std::abs(sandboxed.right[i] - native.right[i]));
  }
  // Both builds do the same float operations in the same order; only libm may round its last
  // bit differently, so allow a hair above that.
  EXPECT_LT(worst, 1e-5f);
  EXPECT_GT(peak(sandboxed.left), 0.1f);
}

}  // namespace
