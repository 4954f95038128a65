// The stereo imager and de-esser panels: one headless frame painted into a recording painter at
// 820 x 480 and 1600 x 900 points, over each device's rows and a tap that a writer keeps
// filling with a frame's worth of audio (800 samples at 48 kHz): the imager's left and right
// output rings, so its scope moves all 1536 dots every frame; the de-esser's input and output
// rings, so both analysers run every frame. "frame_fraction" is the CPU time as a share of the
// 1/60 s frame.
#include <benchmark/benchmark.h>

#include "bench/panel_frames.h"
#include "panels/fx/dynamics/deesser_panel.h"
#include "panels/fx/dynamics/imager_panel.h"

namespace {

ui::Rect panel_of(const benchmark::State& state) {
  const float w = float(state.range(0));
  return {{0, 0}, {w, w > 1000 ? 900.0f : 480.0f}};
}

void BM_FxImagerPanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("imager", 0);
  d.host.values["width"] = 1.4;
  d.host.values["mono_below"] = 120;
  model::Plugin m{.instance_id = "plugin", .device_id = "imager"};
  const uint32_t caps[] = {8192, 8192};
  auto tap = dsp::tap::FxTap::make(caps);
  fx::dynamics::ImagerScope scope;
  const ui::Rect r = panel_of(state);
  uint64_t n = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        for (int i = 0; i < 800; ++i, ++n) {
          const float mid = 0.4f * float(std::sin(double(n) * 0.029)), side = 0.2f * float(std::sin(double(n) * 0.043));
          tap->rings[0]->push(mid + side);
          tap->rings[1]->push(mid - side);
        }
        tap->store(0, 0.6f);
        tap->store(1, -4.0f);
      },
      [&](const ui::Ui& u) { fx::dynamics::imager_panel(d.drawer, u, r, m, tap.get(), scope); }, r.max);
}
BENCHMARK(BM_FxImagerPanelFrame)->Arg(820)->Arg(1600)->Unit(benchmark::kMicrosecond);

void BM_FxDeesserPanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("deesser", 0);
  model::Plugin m{.instance_id = "plugin", .device_id = "deesser"};
  fx::FxMeters meters;
  const uint32_t caps[] = {1024, 1024, 8192, 8192};
  meters.tap = dsp::tap::FxTap::make(caps);
  meters.tap->set_rates(48000, 120);
  const ui::Rect r = panel_of(state);
  uint64_t n = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        for (int i = 0; i < 800; ++i, ++n) {
          const float v = 0.3f * float(std::sin(double(n) * 0.91)) + 0.1f * float(std::sin(double(n) * 0.031));
          meters.tap->rings[2]->push(v);
          meters.tap->rings[3]->push(0.7f * v);
        }
        meters.tap->store(0, 3.0f);
        meters.tap->store(1, -18.0f);
        d.drawer.now += 1.0 / 60;
      },
      [&](const ui::Ui& u) { fx::dynamics::deesser_panel(d.drawer, u, r, m, meters); }, r.max);
}
BENCHMARK(BM_FxDeesserPanelFrame)->Arg(820)->Arg(1600)->Unit(benchmark::kMicrosecond);

}  // namespace
