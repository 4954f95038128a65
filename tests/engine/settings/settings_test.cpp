/*
 * Checks the order in which environment variables settle the settings folder, with empty ones
 * passed over, and that settings::env itself keeps empty apart from unset. HOME gets .config
 * added, which XDG_CONFIG_HOME does not.
 */
#include "engine/settings/settings.h"

#include <gtest/gtest.h>

#include "tests/support/env_guard.h"

namespace {

TEST(SettingsFolder, VariableThenConfigHomeThenHome) {
  struct Case {
    std::optional<std::string> settings, xdg, home;
    std::string want;
  };
  const Case cases[] = {
      {"/s/dir", "/x", "/h", "/s/dir"},
      {"", "/x", "/h", "/x/Kestrune"},  // empty counts as unset: never the working folder
      {std::nullopt, "/x", "/h", "/x/Kestrune"},
      {std::nullopt, "", "/h", "/h/.config/Kestrune"},
      {std::nullopt, std::nullopt, "/h", "/h/.config/Kestrune"},
      {"", "", "/home/me", "/home/me/.config/Kestrune"},
  };
  for (const auto& c : cases) {
    // All three variables are set in each case, and nullopt removes one, so nothing from the
    // machine's own environment gets in.
    EnvGuard env;
    env.set("KESTRUNE_SETTINGS_DIR", c.settings);
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(settings::settings_dir(), std::filesystem::path(c.want)) << c.want;
    EXPECT_EQ(settings::settings_file("ondril-recent.json"), std::filesystem::path(c.want) / "ondril-recent.json");
  }
}

TEST(SettingsFolder, EnvTellsUnsetFromEmpty) {
  EnvGuard env;
  env.set("KST_TEST_VARIABLE", "");
  EXPECT_EQ(settings::env("KST_TEST_VARIABLE"), std::optional<std::string>(""));
  env.set("KST_TEST_VARIABLE", std::nullopt);
  EXPECT_EQ(settings::env("KST_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
