// The rack-unit panel: one headless frame at 1200 x 600 points painted into a recording painter,
// over the unit's rows and a live tap whose meter words a writer keeps moving. The pump and the
// gater recompute their 601-point bar every frame, the auto-wah its three 141-point filter
// responses. "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "panels/fx/rack/panel.h"

namespace {

void rack_frames(benchmark::State& state, const char* id, fx::rack::View view) {
  bench_panels::DevicePanel d(id, 2);
  model::Plugin m{.instance_id = "plugin", .device_id = id};
  d.drawer.position = 0.0;
  bench_panels::panel_frames(
      state,
      [&] {
        d.push();
        d.drawer.position += 1.0 / 60;
        const float s = 0.5f + 0.4f * float(std::sin(d.step * 0.01));
        d.tap->store(0, view == fx::rack::View::autowah ? 300.0f + 2000.0f * s : s);
        d.tap->store(1, s > 0.8f ? 1.0f : 0.0f);
      },
      [&](const ui::Ui& u) { fx::rack::rack_fx_panel(d.drawer, u, bench_panels::kPanel, m, d.tap.get(), view); });
}

void BM_FxRackPanelFramePump(benchmark::State& state) { rack_frames(state, "pump", fx::rack::View::pump); }
void BM_FxRackPanelFrameGater(benchmark::State& state) { rack_frames(state, "gater", fx::rack::View::gater); }
void BM_FxRackPanelFrameAutowah(benchmark::State& state) { rack_frames(state, "autowah", fx::rack::View::autowah); }
BENCHMARK(BM_FxRackPanelFramePump)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FxRackPanelFrameGater)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FxRackPanelFrameAutowah)->Unit(benchmark::kMicrosecond);

}  // namespace
