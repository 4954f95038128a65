// The level controls of every device glide over 20 ms, so that automating them does not click:
// after a 6 dB step of the control the output level has covered 63 % of the way (in linear gain)
// 20 ms later, 22 % after 5 ms and all of it after 150 ms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::params;
namespace ts = testing_support;

struct Row {
  const char* id;
  const char* control;
  double from, to;       // dB
  dsp::ParamMap others;  // settings that keep the device linear for a quiet tone
};

TEST(GlideContract, LevelControlsGlideOverTwentyMilliseconds) {
  const Row rows[] = {
      {"compressor", "makeup_db", 0, 6, params({{"threshold_db", 0}})},
      {"limiter", "gain_db", 0, 6, {}},
      {"multiband", "mid_gain_db", 0, 6, params({{"mid_threshold_db", 0}})},
      {"imager", "output_db", 0, 6, {}},
      {"utility", "gain_db", 0, 6, {}},
      {"amp", "level_db", -10, -4, params({{"model", 0}, {"gain_db", 0}, {"cab", 0}})},
      {"buscomp", "makeup_db", 0, 6, params({{"threshold_db", 0}})},
      {"fet", "output_db", 0, 6, params({{"input_db", -12}})},
      {"clipper", "output_db", 0, 6, params({{"input_db", -12}})},
  };
  const size_t before = 24000, after = 24000, period = 48;  // a 1 kHz tone: one period per ms
  for (const Row& row : rows) {
    auto p = dsp::create(row.id);
    ASSERT_NE(p, nullptr) << row.id;
    p->prepare(512, 48000);
    dsp::ParamMap m = row.others;
    m[row.control] = row.from;
    p->set_params(m);
    const auto x = ts::sine(1000, 48000, before + after, 0.003);
    auto head = testing_support::both(std::vector<float>(x.begin(), x.begin() + before));
    auto tail = testing_support::both(std::vector<float>(x.begin() + before, x.end()));
    head = testing_support::run(*p, head, 480);
    m[row.control] = row.to;
    p->set_params(m);
    tail = testing_support::run(*p, tail, 480);
    std::vector<float> y = head.l;
    y.insert(y.end(), tail.l.begin(), tail.l.end());
    // Level over one period centred `ms` after the step (the latency added), relative to the
    // input's.
    const size_t late = p->latency();
    const auto gain_at = [&](double ms) {
      const size_t at = size_t(double(before + late) + ms * 48.0);
      return ts::rms(y, at - period / 2, at + period / 2) / ts::rms(x, at - late - period / 2, at - late + period / 2);
    };
    const double g0 = gain_at(-10), g1 = gain_at(300);
    ASSERT_NEAR(ts::to_db(g1 / g0), row.to - row.from, 0.2) << row.id;
    const auto covered = [&](double ms) { return (gain_at(ms) - g0) / (g1 - g0); };
    EXPECT_NEAR(covered(5), 1 - std::exp(-5.0 / 20.0), 0.05) << row.id << " " << row.control;
    EXPECT_NEAR(covered(20), 1 - std::exp(-1.0), 0.05) << row.id << " " << row.control;
    EXPECT_NEAR(covered(150), 1.0, 0.01) << row.id << " " << row.control;
  }
}

}  // namespace
