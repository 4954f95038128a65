// The Zorvik device's commands through the engine's dispatcher, as a panel sends them: a patch
// edit loading a factory preset and changing it, the state text it leaves, the description it
// answers, and a save refused under a factory name.
#include "engine/dsp/zorvik/command.h"

#include <gtest/gtest.h>

#include "engine/commands/dispatcher.h"
#include "engine/dsp/zorvik/params.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

using commands::Json;

struct ZorvikDeviceCommands : ::testing::Test {
  fixtures::TempDir tmp;
  EnvGuard env;
  model::Plugin model;
  void SetUp() override {
    env.set("KESTRUNE_SETTINGS_DIR", (tmp / "settings").string());
    model.device_id = "zorvik";
    model.params = dsp::zorvik::defaults();
  }
};

TEST_F(ZorvikDeviceCommands, APatchEditThroughTheDispatcher) {
  const auto out = commands::plugin_command(
      "zorvik_patch", Json{{"preset", "Acid Wire"}, {"params", {{"cutoff", 600}}}, {"from", "panel"}}, model);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(model.params.at("cutoff"), 600);
  EXPECT_EQ(model.params.at("resonance"), 0.78);  // the preset's own value
  EXPECT_EQ(model.state, R"({"preset":"Acid Wire"})");
  EXPECT_EQ(out.value["preset"], "Acid Wire");
  EXPECT_EQ(out.value["instrument"], "Zorvik");
  EXPECT_EQ(out.value["changed"]["cutoff"], 600);

  // A failing edit leaves the model as it was.
  const model::Plugin before = model;
  const auto bad = commands::plugin_command("zorvik_patch", Json{{"pattern", "0 x"}}, model);
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(model.params, before.params);
  EXPECT_EQ(model.state, before.state);

  // A reset drops the preset from the state.
  ASSERT_TRUE(commands::plugin_command("zorvik_patch", Json{{"init", true}}, model).is_value());
  EXPECT_EQ(model.state, std::nullopt);
  EXPECT_EQ(model.params, dsp::zorvik::defaults());
}

TEST_F(ZorvikDeviceCommands, ASaveUnderAFactoryNameIsRefused) {
  const auto out = commands::plugin_command("zorvik_preset_save", Json{{"name", "ACID WIRE"}}, model);
  ASSERT_TRUE(out.is_error());
  EXPECT_EQ(out.error, "'ACID WIRE' is a factory preset; save yours under another name");
}

}  // namespace
