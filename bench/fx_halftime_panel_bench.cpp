// The halftime panel: one headless frame painted into a recording painter at 1200 x 600 points,
// with a live tap whose window runs through a stutter of 1/32 slices (the 241-point path a
// sawtooth of 32 teeth over 33 grid columns) and whose input history holds the most the panel
// draws, 1023 values, the playhead wet. "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "engine/dsp/vocal_rhythm/halftime.h"
#include "panels/fx/vocal_rhythm/halftime_panel.h"

namespace {

void BM_FxHalftimePanelFrame(benchmark::State& state) {
  namespace meter = dsp::vocal_rhythm::halftime::meter;
  bench_panels::DevicePanel d("halftime", 2);
  d.tap->set_rates(48000, 120);
  d.host.values["mode"] = 1;
  d.host.values["length_beats"] = 8;
  d.host.values["slice_beats"] = 0.25;
  fx::vocal_rhythm::HalftimePanel panel;
  const model::Plugin m{.instance_id = "plugin", .device_id = "halftime"};
  for (int i = 0; i < 600; ++i) d.push();
  double phase = 0;
  auto feed = [&] {
    d.push();
    // An 8.6 s window at 120 values a second: 1023 values of history from 0.99 of it on.
    phase = std::fmod(phase + 1.0 / 60.0 / 8.6, 1.0);
    d.tap->store(meter::kPhase, float(0.9 + 0.1 * phase));
    d.tap->store(meter::kRead, float(std::fmod(phase * 32, 1.0) / 32));
    d.tap->store(meter::kWindow, 5);
    d.tap->store(meter::kWet, 1);
    d.tap->store(meter::kWindowLength, 8.6f);
    d.tap->store(meter::kCapped, 0);
  };
  double now = 0;
  bench_panels::panel_frames(state, feed, [&](const ui::Ui& u) {
    d.drawer.now = (now += 1.0 / 60.0);
    fx::vocal_rhythm::halftime_panel(d.drawer, u, bench_panels::kPanel, m, d.tap.get(), panel);
  });
}
BENCHMARK(BM_FxHalftimePanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
