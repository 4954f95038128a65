// The device parameters an instrument asks for: every row present, "play" entries clamped to
// their rows, other names ignored.
#include "engine/dsp/sampled/rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ParamsFor, RowDefaultsOverriddenByPlayClampedToTheRows) {
  dsp::sampled::format::Manifest m;
  m.play = {{"release_ms", 5000.0}, {"tone", -3.0}, {"volume", 1.0}, {"humanize", 0.25}, {"slide_ms", NAN}};
  const dsp::ParamMap p = dsp::sampled::params_for(m);
  const dsp::ParamMap want = {{"level_db", 0.0},     {"tone", -1.0},         {"release_ms", 2000.0},
                              {"legato", 1.0},       {"slide_ms", 0.0},      {"release_noise", 0.5},
                              {"fret_noise", 0.4},   {"humanize", 0.25},     {"vel_curve", 0.0},
                              {"string_lock", 0.0},  {"chan_strings", 0.0},  {"blend", 0.0}};
  EXPECT_EQ(p, want);
  EXPECT_EQ(p.size(), 12u);

  EXPECT_EQ(dsp::sampled::params_for(dsp::sampled::format::Manifest{}), dsp::defaults_of(dsp::sampled::kSampledParams));
}

}  // namespace
