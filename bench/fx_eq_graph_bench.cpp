// The EQ panel's graph: one headless frame (draw-list building only) through the dispatcher, at
// 820 and 1600 points wide, with no band on and with the heaviest setting: 24 bands on, all
// dynamic (range -6) with their live words set, the cuts at 96 dB/oct, and both spectra fed by a
// tap that a writer keeps filling; "heavy:2" moves every live word each frame, as a playing
// signal does, so that every band's live curve is made again. "budget_fraction" is the CPU time as a share of 2 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <memory>

#include "bench/eq_panel_rig.h"
#include "engine/dsp/eq/eq.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/eq/panel.h"

namespace {

void BM_FxEqGraphFrame(benchmark::State& state) {
  const float width = float(state.range(0));
  const bool heavy = state.range(1) != 0, moving = state.range(1) == 2;
  bench_eq::Host host;
  model::Plugin model{"plugin", "eq", "EQ", std::nullopt, "", {}};
  fx::FxMeters meters;
  meters.tap = dsp::tap::FxTap::make(2, 16384);
  meters.tap->set_rates(48000, 0);
  if (heavy) {
    host.all_bands_on();
    for (int b = 0; b < dsp::eq::kBands; ++b) {
      host.set(b, dsp::eq::field::slope, 96);
      host.set(b, dsp::eq::field::dyn_range, -6);
      meters.tap->store(b, -1.5f);
    }
  }
  fx::FxUi ui;
  fx::eq::EqPanel eq;
  auto project = std::make_shared<model::Project>();
  ui::Headless frame({width, 480});
  bench_eq::allow_vertex_offsets(frame);
  uint32_t noise = 1;
  for (auto _ : state) {
    if (heavy)  // 800 samples a frame: 48 kHz at 60 frames a second
      for (int i = 0; i < 800; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float x = float(int32_t(noise)) / 2147483648.0f * 0.3f;
        meters.tap->rings[dsp::eq::trace::kInput]->push(x);
        meters.tap->rings[dsp::eq::trace::kOutput]->push(0.7f * x);
      }
    if (moving)
      for (int b = 0; b < dsp::eq::kBands; ++b) meters.tap->store(b, -1.5f - 0.5f * float(std::sin(host.t * 7.0 + b)));
    ui::Ui u = frame.begin_frame({});
    fx::draw_panel(eq, host, u, {{0, 0}, {width, 480}}, "plugin", model, meters, ui, 0.0, true, project);
    const ImDrawData& dd = frame.end_frame();
    state.counters["vtx"] = dd.TotalVtxCount;
    state.counters["idx"] = dd.TotalIdxCount;
    host.t += 1.0 / 60.0;
  }
  state.counters["budget_fraction"] =
      benchmark::Counter(0.002, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FxEqGraphFrame)
    ->ArgNames({"width", "heavy"})
    ->Args({820, 0})
    ->Args({820, 1})
    ->Args({1600, 0})
    ->Args({1600, 1})
    ->Args({1600, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
