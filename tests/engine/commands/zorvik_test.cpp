// The analog synth's commands, driven with a stand-in synth of two parameters and one factory
// preset: user presets first, the full default map under a user preset, only changed
// parameters saved, and refusals leaving the model as it was.
#include "engine/commands/zorvik.h"

#include <gtest/gtest.h>

#include "engine/fx_presets/store.h"
#include "engine/util/text.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

using commands::Json;
using commands::Outcome;

const dsp::ParamMap kDefaults = {{"cutoff", 0.5}, {"res", 0.0}};

commands::zorvik::Synth fake() {
  commands::zorvik::Synth s;
  s.state_preset = [](const std::optional<std::string>& text) -> std::optional<std::string> {
    if (!text) return std::nullopt;
    // Parsing with exceptions off turns bad text into a discarded value, which is not an object,
    // so it ends as "no preset" instead of a throw.
    const Json j = Json::parse(*text, nullptr, false);
    if (!j.is_object() || !j.contains("preset") || !j["preset"].is_string()) return std::nullopt;
    return j["preset"].get<std::string>();
  };
  s.state_text = [](const std::optional<std::string>& preset) -> std::optional<std::string> {
    if (!preset) return std::nullopt;
    return Json{{"preset", *preset}}.dump();
  };
  s.defaults = [] { return kDefaults; };
  // Edits are written one by one, so those ahead of an unknown name are already in the map when
  // the refusal is returned.
  s.merge = [](dsp::ParamMap& map, const dsp::ParamMap& edits) -> std::optional<std::string> {
    for (const auto& [k, v] : edits) {
      if (!kDefaults.count(k)) return "Zorvik has no parameter '" + k + "'. Close: cutoff";
      map[k] = v;
    }
    return std::nullopt;
  };
  // Drops values equal to their default as well as names the synth does not know.
  s.sparse = [](const dsp::ParamMap& map) {
    dsp::ParamMap out;
    for (const auto& [k, v] : map)
      if (kDefaults.count(k) && kDefaults.at(k) != v) out[k] = v;
    return out;
  };
  // Changes the map while it works: with preset "Acid" and a text for "res", the map already holds
  // 0.2 and 0.8 when the error comes. The refusal test depends on this, as the model stays intact
  // only if the command keeps such a half-done map away from it.
  s.apply = [](dsp::ParamMap& map, const Json& args) -> util::Result<std::optional<std::string>> {
    std::optional<std::string> loaded;
    if (args.contains("preset")) {
      if (args["preset"] != "Acid") return util::err("no preset named 'x'");
      map = {{"cutoff", 0.2}, {"res", 0.8}};
      loaded = "Acid";
    }
    if (args.contains("params")) {
      for (const auto& [k, v] : args["params"].items()) {
        if (!v.is_number()) return util::err(k + " must be a number or a name");
        map[k] = v.get<double>();
      }
    }
    return loaded;
  };
  s.describe = [](const dsp::ParamMap& map, const std::optional<std::string>& preset) {
    return Json{{"preset", preset ? Json(*preset) : Json(nullptr)}, {"rows", map.size()}};
  };
  s.is_factory = [](std::string_view name) { return util::eq_ignore_ascii_case(name, "Acid"); };
  return s;
}

struct ZorvikCommands : ::testing::Test {
  fixtures::TempDir tmp;
  EnvGuard env;
  commands::zorvik::Synth synth = fake();
  // Sends saved presets to the temporary directory; it has to be set before a test saves or looks
  // one up.
  void SetUp() override { env.set("KESTRUNE_SETTINGS_DIR", (tmp / "settings").string()); }
  static model::Plugin zorvik() {
    model::Plugin m;
    m.device_id = "zorvik";
    // Differs from the default 0.5 and leaves out "res", so a test can tell a kept map from one
    // rebuilt from the defaults.
    m.params = {{"cutoff", 0.9}};
    return m;
  }
  Outcome run(std::string_view name, const Json& args, model::Plugin& m) {
    return commands::zorvik::plugin_command(name, args, m, synth);
  }
};

// Both the command name and the device id must fit. A mismatch in either is reported as not mine,
// which is distinct from an error.
TEST_F(ZorvikCommands, OnlyItsOwnCommandsOnZorvikModels) {
  model::Plugin other = zorvik();
  other.device_id = "ondril";
  EXPECT_TRUE(run("zorvik_patch", Json::object(), other).is_not_mine());
  model::Plugin m = zorvik();
  EXPECT_TRUE(run("synth_patch", Json::object(), m).is_not_mine());
}

TEST_F(ZorvikCommands, AUserPresetStartsFromTheFullDefaultMap) {
  fx_presets::UserPreset user;
  user.name = "Acid";  // also a factory name: the user's comes first
  user.type = "zorvik";
  user.params = {{"res", 0.3}};
  // This stored state must not reach the model: the command writes a new one from the preset's
  // name.
  user.state = R"({"preset":"ignored"})";
  ASSERT_TRUE(fx_presets::save(user));

  model::Plugin m = zorvik();
  Outcome out = run("zorvik_patch", {{"preset", "acid"}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  // The cutoff is the default 0.5, not the model's earlier 0.9, and the preset then lays its 0.3
  // over "res".
  EXPECT_EQ(m.params, (dsp::ParamMap{{"cutoff", 0.5}, {"res", 0.3}}));
  EXPECT_EQ(m.state, R"({"preset":"Acid"})");
  EXPECT_EQ(out.value["rows"], 2);

  // With a category given, the same name skips the user's preset and loads the factory one.
  out = run("zorvik_patch", {{"preset", "Acid"}, {"category", "bass"}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(m.params, (dsp::ParamMap{{"cutoff", 0.2}, {"res", 0.8}}));

  out = run("zorvik_patch", {{"init", true}}, m);
  ASSERT_TRUE(out.is_value());
  EXPECT_FALSE(m.state);
  EXPECT_TRUE(out.value["preset"].is_null());
}

TEST_F(ZorvikCommands, ARefusedEditLeavesTheModelAsItWas) {
  model::Plugin m = zorvik();
  m.state = R"({"preset":"Acid"})";
  const model::Plugin before = m;
  // The first case fails late, after its preset has loaded; the second fails on the preset name
  // itself.
  for (const Json& args : {Json{{"preset", "Acid"}, {"params", {{"res", "x"}}}}, Json{{"preset", "nope"}}}) {
    const Outcome out = run("zorvik_patch", args, m);
    ASSERT_TRUE(out.is_error()) << args.dump();
    EXPECT_EQ(m.params, before.params);
    EXPECT_EQ(m.state, before.state);
  }
}

TEST_F(ZorvikCommands, SavingStoresOnlyChangedParametersAndNoState) {
  model::Plugin m = zorvik();
  m.params = {{"cutoff", 0.9}, {"res", 0.0}};
  // The factory check trims the name and ignores case, while the error quotes it as typed.
  Outcome out = run("zorvik_preset_save", {{"name", " acid "}}, m);
  ASSERT_TRUE(out.is_error());
  EXPECT_EQ(out.error, "' acid ' is a factory preset; save yours under another name");

  out = run("zorvik_preset_save", {{"name", "Mine "}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(out.value["saved"], "Mine");
  EXPECT_EQ(out.value["type"], "zorvik");
  EXPECT_EQ(out.value.begin().key(), "file");  // keys in byte order
  const auto stored = fx_presets::find("zorvik", "mine");
  ASSERT_TRUE(stored);
  // "res" equals its default 0.0 and is left out, so loading the preset later takes it from the
  // defaults.
  EXPECT_EQ(stored->params, (dsp::ParamMap{{"cutoff", 0.9}}));
  EXPECT_FALSE(stored->state);
  // Saving also renames the model's current preset, though the stored preset carries no state.
  EXPECT_EQ(m.state, R"({"preset":"Mine"})");
}

}  // namespace
