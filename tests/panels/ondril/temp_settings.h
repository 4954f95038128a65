#pragma once
// A settings folder of the test's own: a fresh folder under the system's temporary folder
// (removed afterwards) and KESTRUNE_SETTINGS_DIR pointing below it for the test's life, so that
// the browser's user presets, favourites and recents never read or write the user's own files.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/env_guard.h"

namespace testing_ondril {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "kst-ondril-XXXXXX").string();
    path = ::mkdtemp(t.data()) ? std::filesystem::path(t) : std::filesystem::path();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The settings folder is "<tmp>/settings", not made until something writes there.
struct TempSettings {
  TempDir tmp;
  EnvGuard env;
  TempSettings() { env.set("KESTRUNE_SETTINGS_DIR", settings().string()); }
  std::filesystem::path settings() const { return tmp.path / "settings"; }
};

}  // namespace testing_ondril
