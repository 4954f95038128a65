/*
 * Checks the order in which the folder is chosen: the variable first, then the music folder under
 * the home folder, then the temporary folder. Asking for the path does not create it.
 */
#include "engine/dsp/pelkin/root.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;

TEST(PelkinsRoot, VariableHomeAndTemporaryFolder) {
  {
    EnvGuard env;
    env.set("KESTRUNE_PELKINS_DIR", "/nowhere/yet/pelkins");
    EXPECT_EQ(dsp::pelkin::pelkins_root(), fs::path("/nowhere/yet/pelkins"));
    EXPECT_FALSE(fs::exists(dsp::pelkin::pelkins_root()));
  }
  {
    EnvGuard env;
    // An empty variable still counts as set: it gives an empty path and does not fall through to
    // the home folder.
    env.set("KESTRUNE_PELKINS_DIR", "");
    EXPECT_EQ(dsp::pelkin::pelkins_root(), fs::path(""));
  }
  {
    EnvGuard env;
    env.set("KESTRUNE_PELKINS_DIR", std::nullopt);
    env.set("HOME", "/home/ana");
    EXPECT_EQ(dsp::pelkin::pelkins_root(), fs::path("/home/ana/Music/Kestrune/Pelkins"));
  }
  // Without a home folder: the temporary folder.
  EXPECT_EQ(dsp::pelkin::pelkins_root(nullptr, std::nullopt, "/var/tmp"), fs::path("/var/tmp/Kestrune/Pelkins"));
  // This form takes all three candidates as arguments, so the order can be tested without touching
  // the environment.
  EXPECT_EQ(dsp::pelkin::pelkins_root("x", fs::path("/home/ana"), "/tmp"), fs::path("x"));
}

}  // namespace
