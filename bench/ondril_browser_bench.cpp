// The wavetable synth panel's preset browser: `refilter` over the 332 factory presets and 500
// user presets for a two-word query (each iteration changes the query, so the filter runs);
// the PRESETS page at 1300 x 760 scrolled to the middle of the list; and the recents tracking on
// frames without a change (no disk touched) and on a recorded load (one 30-name write).
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/panel_frames.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/fx_presets/store.h"
#include "panels/ondril/ondril.h"

namespace {

namespace fs = std::filesystem;

// A settings folder of its own holding `users` user presets, removed with the object.
struct Settings {
  fs::path path;
  std::string old;
  bool had = false;
  explicit Settings(int users) {
    std::string t = (fs::temp_directory_path() / "kst-bench-ondril-XXXXXX").string();
    path = ::mkdtemp(t.data()) ? fs::path(t) : fs::temp_directory_path();
    if (const char* o = std::getenv("KESTRUNE_SETTINGS_DIR")) old = o, had = true;
    ::setenv("KESTRUNE_SETTINGS_DIR", path.c_str(), 1);
    for (int i = 0; i < users; ++i) {
      fx_presets::UserPreset u{.name = "User Sound " + std::to_string(i), .type = "ondril", .category = i % 3 ? "pad" : "",
                               .about = "A saved sound number " + std::to_string(i), .tags = {"warm", "mine"}};
      (void)fx_presets::save(u);
    }
  }
  ~Settings() {
    if (had) ::setenv("KESTRUNE_SETTINGS_DIR", old.c_str(), 1);
    else ::unsetenv("KESTRUNE_SETTINGS_DIR");
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void BM_OndrilBrowserRefilter(benchmark::State& state) {
  Settings s(500);
  ondril::browser::Browser b;
  b.build();
  const std::string queries[2] = {"warm pad", "pad warm"};
  size_t k = 0;
  for (auto _ : state) {
    b.query = queries[k++ & 1];
    b.refilter();
    benchmark::DoNotOptimize(b.shown.size());
  }
  state.counters["entries"] = double(b.entries.size());
  state.counters["shown"] = double(b.shown.size());
}
BENCHMARK(BM_OndrilBrowserRefilter)->Unit(benchmark::kMicrosecond);

struct Host : host::TestHost {
  Host() { rows.assign(dsp::ondril::PARAMS.begin(), dsp::ondril::PARAMS.end()); }
};

void BM_OndrilBrowserPage(benchmark::State& state) {
  Settings s(0);
  Host host;
  ondril::OndrilUi ui;
  ui.view = ondril::kViewPresets;
  std::array<float, 2> peaks{};
  model::Plugin m{.instance_id = "plugin", .device_id = "ondril"};
  const auto all = dsp::ondril::presets::all();
  if (!all.empty()) m.state = "{\"preset\":\"" + std::string(all[all.size() / 2].name) + "\"}";
  int step = 0;
  bench_panels::panel_frames(
      state, [&] { host.time = ++step / 60.0; },
      [&](const ui::Ui& u) {
        ondril::ondril_panel(host, u, {{0, 0}, {1300, 760}}, "plugin", m, std::span<float, 2>(peaks), ui);
      },
      {1300, 760});
  state.counters["scroll"] = ui.browser.scroll;
}
BENCHMARK(BM_OndrilBrowserPage)->Unit(benchmark::kMicrosecond);

// The recents hook answers the folder's file.
struct RecentHost : Host {
  std::string file;
  std::optional<host::Json> hook(std::string_view name, const host::Json&) {
    if (name != "ondril_recent_path") return std::nullopt;
    return host::Json(file);
  }
};

void BM_OndrilRecentTrackUnchanged(benchmark::State& state) {
  Settings s(0);
  RecentHost host;
  host.file = (s.path / "ondril-recent.json").string();
  ondril::OndrilUi ui;
  ui.derived.preset = "Warm Pad";
  ondril::ondril_recent_track(host, ui);
  for (auto _ : state) {
    ondril::ondril_recent_track(host, ui);
    benchmark::DoNotOptimize(ui.browser.recents.size());
  }
}
BENCHMARK(BM_OndrilRecentTrackUnchanged)->Unit(benchmark::kMicrosecond);

void BM_OndrilRecentTrackRecordedLoad(benchmark::State& state) {
  Settings s(0);
  RecentHost host;
  host.file = (s.path / "ondril-recent.json").string();
  ondril::OndrilUi ui;
  ui.derived.preset = "Start";
  ondril::ondril_recent_track(host, ui);
  for (int i = 0; i < 30; ++i) {
    ui.derived.preset = "Preset " + std::to_string(i);
    ondril::ondril_recent_track(host, ui);
  }
  const std::string names[2] = {"Warm Pad", "Glass Pad"};
  size_t k = 0;
  for (auto _ : state) {
    ui.derived.preset = names[k++ & 1];
    ondril::ondril_recent_track(host, ui);
  }
  state.counters["recents"] = double(ui.browser.recents.size());
}
BENCHMARK(BM_OndrilRecentTrackRecordedLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
