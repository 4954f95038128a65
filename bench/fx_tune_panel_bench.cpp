// The pitch corrector's panel: one headless frame painted into a recording painter at 820 and
// 1600 points wide, with a live tap holding 900 voiced values of a voice with vibrato gliding
// between notes (many target bars, a long band and two long traces: the heaviest frame).
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "panels/fx/tune/tune_panel.h"

namespace {

void BM_FxTunePanelLiveFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("tune", 3);
  d.tap->set_rates(48000, 120);
  fx::tune::TunePanel panel;
  model::Plugin m{.instance_id = "plugin", .device_id = "tune"};
  const ui::Rect rect{{0, 0}, {float(state.range(0)), 560}};
  int step = 0;
  // Two 1/120 s values a frame: a glide of a fifth and back every 6 s, vibrato of 5.5 Hz, the
  // target the nearest note, moving by a few cents within a note so bars split.
  auto feed = [&] {
    for (int k = 0; k < 2; ++k, ++step) {
      const double t = double(step) / 120.0;
      const double sung = 62 + 3.5 * std::sin(t * 2 * M_PI / 6) + 0.35 * std::sin(t * 2 * M_PI * 5.5);
      const double target = std::round(sung) + 0.02 * std::sin(t * 7);
      d.tap->rings[0]->push(float(sung));
      d.tap->rings[1]->push(float(target + (sung - target) * 0.2));
      d.tap->rings[2]->push(float(target));
    }
    d.tap->store(dsp::tune::meter::kSung, float(62.2));
    d.tap->store(dsp::tune::meter::kTarget, 62.0f);
    d.tap->store(dsp::tune::meter::kSounding, 1.0f);
    d.tap->store(dsp::tune::meter::kCorrection, -16.0f);
  };
  for (int i = 0; i < 450; ++i) feed();
  double now = 0;
  bench_panels::panel_frames(state, feed, [&](const ui::Ui& u) {
    d.drawer.now = (now += 1.0 / 60.0);
    fx::tune::tune_panel(d.drawer, u, rect, m, d.tap.get(), panel);
  });
}
BENCHMARK(BM_FxTunePanelLiveFrame)->Arg(820)->Arg(1600)->Unit(benchmark::kMicrosecond);

}  // namespace
