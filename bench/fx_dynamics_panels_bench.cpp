// The gate, limiter, amp and multiband panels: one headless frame at 1200 x 600 points painted into a
// recording painter, over each device's rows and a tap that a writer keeps filling (the amp's
// ring with a frame's worth of audio, 800 samples at 48 kHz, so its analyser runs every frame,
// with the tone-stack and cabinet responses). "frame_fraction" is the CPU time as a share of the
// 1/60 s frame.
#include <benchmark/benchmark.h>

#include "bench/panel_frames.h"
#include "panels/fx/dynamics/amp_panel.h"
#include "panels/fx/dynamics/gate_panel.h"
#include "panels/fx/dynamics/limiter_panel.h"
#include "panels/fx/dynamics/multiband_panel.h"

namespace {

void BM_FxGatePanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("gate", 3);
  model::Plugin m{.instance_id = "plugin", .device_id = "gate", .sidechain = "host"};
  bench_panels::panel_frames(
      state,
      [&] {
        d.push();
        d.tap->store(0, 6.0f);
      },
      [&](const ui::Ui& u) { fx::dynamics::gate_panel(d.drawer, u, bench_panels::kPanel, m, d.tap.get()); });
}
BENCHMARK(BM_FxGatePanelFrame)->Unit(benchmark::kMicrosecond);

void BM_FxLimiterPanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("limiter", 3);
  model::Plugin m{.instance_id = "plugin", .device_id = "limiter"};
  bench_panels::panel_frames(
      state,
      [&] {
        d.push();
        const float w[] = {2.0f, -1.2f, -9.0f, -10.0f, -0.9f};
        for (int i = 0; i < 5; ++i) d.tap->store(i, w[i]);
      },
      [&](const ui::Ui& u) { fx::dynamics::limiter_panel(d.drawer, u, bench_panels::kPanel, m, d.tap.get()); });
}
BENCHMARK(BM_FxLimiterPanelFrame)->Unit(benchmark::kMicrosecond);

void BM_FxAmpPanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("amp", 1);
  d.host.values["model"] = 2;
  model::Plugin m{.instance_id = "plugin", .device_id = "amp"};
  fx::FxMeters meters;
  meters.tap = dsp::tap::FxTap::make(1, 16384);
  meters.tap->set_rates(48000, 120);
  float amp_drive = 0.0f;
  fx::dynamics::AmpCurves curves;
  uint64_t n = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        for (int i = 0; i < 800; ++i, ++n) meters.tap->rings[0]->push(0.3f * float(std::sin(double(n) * 0.031)));
        meters.tap->store(0, 0.4f);
        meters.tap->store(1, 0.7f);
        meters.tap->store(2, 0.8f);
        d.drawer.now += 1.0 / 60;
      },
      [&](const ui::Ui& u) { fx::dynamics::amp_panel(d.drawer, u, bench_panels::kPanel, m, meters, amp_drive, curves); });
}
BENCHMARK(BM_FxAmpPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The multiband panel with both analysers updated from a frame's worth of audio in rings 6 and 7.
void BM_FxMultibandPanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("multiband", 8);
  model::Plugin m{.instance_id = "plugin", .device_id = "multiband"};
  fx::FxMeters meters;
  meters.tap = dsp::tap::FxTap::make(8, 16384);
  meters.tap->set_rates(48000, 120);
  uint64_t n = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        for (int i = 0; i < 800; ++i, ++n) {
          meters.tap->rings[6]->push(0.3f * float(std::sin(double(n) * 0.031)));
          meters.tap->rings[7]->push(0.2f * float(std::sin(double(n) * 0.031)));
        }
        for (int w = 0; w < 3; ++w) {
          meters.tap->store(w, 3.0f);
          meters.tap->store(3 + w, -18.0f);
        }
        d.drawer.now += 1.0 / 60;
      },
      [&](const ui::Ui& u) { fx::dynamics::multiband_panel(d.drawer, u, bench_panels::kPanel, m, meters); });
}
BENCHMARK(BM_FxMultibandPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
