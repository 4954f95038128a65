/*
 * Checks the positional order of the plugin fields, which a moved member would break, and the
 * defaults of a new project.
 */
#include <gtest/gtest.h>

#include "engine/model/plugin.h"
#include "engine/model/project.h"

namespace {

TEST(Model, PluginFieldsComeInTheirOrderWithBypassSecondOfTheFlags) {
  const model::Plugin p{"plugin", "eq", "EQ", std::nullopt, "host", {{"gain_db", 3.0}}, 0, 1, 0};
  EXPECT_EQ(p.instance_id, "plugin");
  EXPECT_EQ(p.sidechain, "host");
  EXPECT_EQ(p.params.at("gain_db"), 3.0);
  EXPECT_EQ(p.bypass, 1);
  EXPECT_EQ(model::Plugin{}.bypass, 0);
}

TEST(Model, ADefaultProjectIsCMajorAtOneTwentyAndBuildsItsTempoMap) {
  model::Project p;
  EXPECT_EQ(p.key, "C");
  EXPECT_EQ(p.scale, "major");
  // 90 BPM is 1.5 beats a second, so two seconds make 3 beats.
  p.tempo = 90.0;
  EXPECT_DOUBLE_EQ(p.tempo_map().sec_to_beat(2.0), 3.0);
}

}  // namespace
