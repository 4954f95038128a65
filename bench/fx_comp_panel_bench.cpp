// The compressor panel: one headless frame at 1200 x 600 points painted into a recording painter,
// over the device's rows and a full four-ring tap that a writer keeps filling. "frame_fraction"
// is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include "bench/panel_frames.h"
#include "panels/fx/dynamics/comp_panel.h"

namespace {

void BM_FxCompressorPanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("compressor", 4);
  model::Plugin m{.instance_id = "plugin", .device_id = "compressor", .sidechain = "host"};
  bench_panels::panel_frames(
      state,
      [&] {
        d.push();
        d.tap->store(0, 3.0f);
      },
      [&](const ui::Ui& u) { fx::dynamics::comp_panel(d.drawer, u, bench_panels::kPanel, m, d.tap.get()); });
}
BENCHMARK(BM_FxCompressorPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
