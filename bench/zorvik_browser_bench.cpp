// The Zorvik preset browser: one headless frame at 1200 x 600 recording the whole browser with
// the 138 factory presets and 200 user presets in a settings folder of its own, listed from disk
// every frame; once with no search and once with a two-word search, which lower-cases every user
// row's search text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "bench/panel_frames.h"
#include "engine/fx_presets/store.h"
#include "panels/zorvik/browser.h"

namespace {

namespace fs = std::filesystem;

struct Library {
  fs::path settings = fs::temp_directory_path() / fmt::format("kst-bench-zorvik-browser-{}", ::getpid());
  Library() {
    ::setenv("KESTRUNE_SETTINGS_DIR", settings.c_str(), 1);
    for (int i = 0; i < 200; ++i) {
      fx_presets::UserPreset p;
      p.name = fmt::format("User Sound {:03}", i);
      p.type = "zorvik";
      p.about = i % 3 ? fmt::format("a warm bass number {}", i) : "";
      p.tags = {"mine", i % 2 ? "fat" : "thin", fmt::format("set{}", i % 7)};
      p.params = {{"cutoff", 400.0 + i}, {"res", 0.3}, {"osc2_detune", 7.0}};
      (void)fx_presets::save(p);
    }
  }
  ~Library() {
    ::unsetenv("KESTRUNE_SETTINGS_DIR");
    std::error_code ec;
    fs::remove_all(settings, ec);
  }
};

void BM_ZorvikBrowserFrame(benchmark::State& state, const char* search) {
  const Library lib;
  host::TestHost host;
  zorvik::ZorvikUi st;
  st.browser_open = true;
  st.search = search;
  bench_panels::panel_frames(state, [] {}, [&](const ui::Ui& u) {
    zorvik::zorvik_browser(host, u, {{0, 0}, {1200, 600}}, "plugin", st, "Fat Fingers");
  });
}
BENCHMARK_CAPTURE(BM_ZorvikBrowserFrame, all, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ZorvikBrowserFrame, search, "BASS fat")->Unit(benchmark::kMicrosecond);

}  // namespace
