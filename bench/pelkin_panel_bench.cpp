// The slicer panel: one headless frame at 1000 x 660 points into a recording painter with 48
// cuts over a 1200-column overview, every pad that can flash struck anew each frame (the hit
// words of cuts 0 to 39) and the play position moving; and making the 1200-column overview of a
// 120 s stereo source held in the source cache (the scan the overview thread runs once per
// source). "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/panel_frames.h"
#include "engine/dsp/pelkin/source.h"
#include "engine/dsp/pelkin/state.h"
#include "panels/pelkin/panel.h"

namespace {

namespace meter = dsp::pelkin::engine::meter;

void BM_PelkinPanelFrame48Cuts(benchmark::State& state) {
  bench_panels::DevicePanel d("pelkin", 0);
  dsp::pelkin::State s;
  s.source = "/bench/take.wav";
  s.from = "take";
  s.how = "notes";
  for (int i = 0; i < 48; ++i)
    s.slices.push_back({.s = 2.5 * i, .e = 2.5 * i + 2.4, .pitch = 48.0f + float(i % 24), .rev = i % 5 == 0});
  const model::Plugin m{.instance_id = "plugin", .device_id = "pelkin", .state = dsp::pelkin::State::encode(s)};
  panels::pelkin::PelkinUi st;
  st.shown_id = "plugin";
  st.overview = panels::pelkin::Overview{*s.source, {}, 120.0};
  for (size_t c = 0; c < panels::pelkin::kOverviewColumns; ++c) {
    const float v = 0.8f * float(std::fabs(std::sin(double(c) * 0.031)));
    st.overview->peaks.emplace_back(-v, v * 0.9f);
  }
  double pos = 0;
  auto feed = [&] {
    for (int i = 0; i < meter::kHitCuts; ++i) d.tap->store(meter::kHitFirst + i, 0.5f);
    pos = std::fmod(pos + 1.0 / 60.0, 120.0);
    d.tap->store(meter::kPosition, float(pos));
    d.tap->store(meter::kSelected, 7);
  };
  bench_panels::panel_frames(
      state, feed, [&](const ui::Ui& u) { panels::pelkin::panel(d.host, u, {{0, 0}, {1000, 660}}, "plugin", m, st, d.tap.get()); },
      {1000, 660});
}
BENCHMARK(BM_PelkinPanelFrame48Cuts)->Unit(benchmark::kMicrosecond);

void BM_PelkinOverview120sStereo(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kst-pelkin-panel-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "take.wav").string();
  {
    SF_INFO si{};
    si.samplerate = 48000;
    si.channels = 2;
    si.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &si);
    std::vector<float> block(2 * 48000);
    for (int sec = 0; sec < 120; ++sec) {
      for (int i = 0; i < 48000; ++i) {
        const double t = sec + i / 48000.0;
        const float v = float(0.5 * std::sin(2 * M_PI * 220 * t) * std::exp(-std::fmod(t, 0.5) * 4));
        block[2 * size_t(i)] = v;
        block[2 * size_t(i) + 1] = -0.5f * v;
      }
      sf_writef_float(f, block.data(), 48000);
    }
    sf_close(f);
  }
  auto held = dsp::pelkin::engine::load_source(file);  // in the cache, as the processor holds it
  for (auto _ : state) benchmark::DoNotOptimize(dsp::pelkin::engine::overview(file, panels::pelkin::kOverviewColumns));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_PelkinOverview120sStereo)->Unit(benchmark::kMillisecond);

}  // namespace
