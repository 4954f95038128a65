// The lo-fi colour box panel: one headless frame at 1200 x 600 points painted into a recording
// painter, over the device's rows and a live tap (the deviation ring fed every frame, a noise
// peak and a dropout). Steady (argument 0) every cached picture is a hit; while `magnitude` is
// dragged (argument 1) every amount moves, so the five cached pictures are rebuilt each frame,
// the magnetic response at one frequency per picture column the heaviest of them.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include "bench/panel_frames.h"
#include "engine/dsp/color/retro.h"
#include "panels/fx/color/retro_panel.h"

namespace {

void BM_FxRetroPanelFrame(benchmark::State& state) {
  namespace meter = dsp::color::retro::meter;
  bench_panels::DevicePanel d("retro", 4);
  model::Plugin m{.instance_id = "plugin", .device_id = "retro"};
  m.params = dsp::defaults_of(d.host.rows);
  d.tap->store(meter::kNoisePeak, 0.05f);
  d.tap->store(meter::kDrop, 0.6f);
  const bool dragging = state.range(0) != 0;
  int frame = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        d.push();
        d.tap->store(meter::kDeviation, float(frame % 40) - 20.0f);
        if (dragging) d.host.values["magnitude"] = 0.3 + 0.6 * double(frame % 100) / 100.0;
        ++frame;
      },
      [&](const ui::Ui& u) { fx::color::retro_panel(d.host, true, u, bench_panels::kPanel, m, d.tap.get()); });
}
BENCHMARK(BM_FxRetroPanelFrame)->Arg(0)->Arg(1)->ArgName("dragging")->Unit(benchmark::kMicrosecond);

}  // namespace
