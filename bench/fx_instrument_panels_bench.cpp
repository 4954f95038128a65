// The basic synth and drum kit panels: one headless frame at 1200 x 600 points painted into a
// recording painter. The synth's frame shows the live scope (a 2048-sample copy of its output
// ring, a 960-point trace) and the filter response; the drum kit's has all twelve pads lit.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "panels/fx/drums/drums_panel.h"
#include "panels/fx/dynamics/synth_panel.h"

namespace {

void BM_FxSynthPanelLiveFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("synth", 0);
  d.tap = dsp::tap::FxTap::make(1, 8192);
  d.tap->store(dsp::synth::meter::kSounding, 3.0f);
  d.tap->store(dsp::synth::meter::kPeak, 0.7f);
  d.host.values["resonance"] = 3.0;
  model::Plugin m{.instance_id = "plugin", .device_id = "synth"};
  int step = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        // One 1/60 s block of a 220 Hz saw at 48 kHz.
        for (int i = 0; i < 800; ++i, ++step) {
          const double ph = double(step) * 220.0 / 48000.0;
          d.tap->rings[0]->push(float(0.5 * (2 * (ph - std::floor(ph)) - 1)));
        }
      },
      [&](const ui::Ui& u) { fx::dynamics::synth_panel(d.drawer, u, bench_panels::kPanel, m, d.tap.get()); });
}
BENCHMARK(BM_FxSynthPanelLiveFrame)->Unit(benchmark::kMicrosecond);

void BM_FxDrumsPanelLitFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("drums", 1);
  fx::drums::Glow glow{};
  bench_panels::panel_frames(
      state,
      [&] {
        for (int i = 0; i < 12; ++i) d.tap->store(i, 0.2f + 0.05f * float(i));
      },
      [&](const ui::Ui& u) { fx::drums::drums_panel(d.host, u, bench_panels::kPanel, false, glow, d.tap.get()); });
}
BENCHMARK(BM_FxDrumsPanelLitFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
