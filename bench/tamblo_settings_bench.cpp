// The drum pad editor's settings card and its EQ graph: the EQ curve of four active sections over
// the widest graph's 151 points (300 points wide), designed and evaluated as a frame does it;
// and one whole frame of the card with every group drawn (the pad plays gated, so the envelope
// has all five knobs, all four EQ bands are active, the compressor is on with a reading), into
// a recording painter, in microseconds. "frame_fraction" is the CPU time as a share of the
// 1/60 s frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/panel_frames.h"
#include "panels/tamblo/settings.h"

namespace {

namespace fs = std::filesystem;
namespace tb = panels::tamblo;
namespace r = dsp::tamblo::pad_row;
using Json = nlohmann::json;

// The kick's settings with every EQ band, the compressor and the saturation at work.
Json shaped() {
  return Json{{"eq_low_db", 4.5},  {"eq_mid1_db", -3.0}, {"eq_mid1_q", 1.4},  {"eq_mid2_db", 2.5}, {"eq_high_db", 3.0},
              {"comp_ratio", 4.0}, {"gated", 1},         {"drive", 0.3},      {"sat_type", 2},     {"choke", 12}};
}

void BM_TambloEqCurveWidest(benchmark::State& state) {
  dsp::tamblo::PadValues v;
  const Json set = shaped();
  for (const auto& [k, x] : set.items())
    for (size_t i = 0; i < dsp::tamblo::kPadRows; ++i)
      if (dsp::tamblo::PAD_PARAMS[i].name == k) v[i] = x.get<double>();
  const tb::EqScale scale({{0, 0}, {300, 120}});
  const size_t n = tb::eq_intervals(300);  // 150 intervals, 151 points
  std::array<ui::Vec2, 151> pts{};
  for (auto _ : state) {
    const tb::EqSections s = tb::eq_sections(v);
    benchmark::DoNotOptimize(tb::eq_curve(scale, s, n, pts));
    benchmark::DoNotOptimize(pts.data());
  }
  state.counters["points"] = double(n + 1);
}
BENCHMARK(BM_TambloEqCurveWidest)->Unit(benchmark::kMicrosecond);

void BM_TambloSettingsCardFrame(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("kst-tamblo-settings-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Json pad{{"note", 36}, {"name", "Kick"}, {"choke", 1}, {"layers", {{{"vel", {1, 127}}, {"rr", {{{"files", {{"main", "k.wav"}}}}}}}}}};
  std::ofstream(dir / "kit.json") << Json{{"id", "k"}, {"name", "K"}, {"mics", {"main"}}, {"pads", {pad}}}.dump();
  model::Plugin model;
  model.instance_id = "plugin";
  model.device_id = "tamblo";
  model.state = Json{{"kit", dir.string()}, {"pads", {{"36", shaped()}}}}.dump();
  bench_panels::DevicePanel d("tamblo", 0);
  tb::TambloUi s;
  tb::tb_derive(s, model, 48000.0, 0.0);
  s.pad_gr.assign(128, 0.0f);
  s.pad_gr[36] = 4.0f;
  const dsp::tamblo::PadValues eff = tb::pad_effective(s.derived, 36), base = tb::pad_base(s.derived, 36);
  auto feed = [&] { d.host.time += 1.0 / 60.0; };
  bench_panels::panel_frames(
      state, feed,
      [&](const ui::Ui& u) {
        tb::tb_settings(d.host, u, s, {{449.6f, 342.88f}, {1092, 732}}, "plugin", 36, eff, base, false);
      },
      {1100, 740});
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_TambloSettingsCardFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
