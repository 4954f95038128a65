// The transient shaper panel: one headless frame at 1200 x 600 points painted into a recording
// painter, over the device's rows and a live three-ring tap that a writer keeps filling.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include "bench/panel_frames.h"
#include "panels/fx/dynamics/transient_panel.h"

namespace {

void BM_FxTransientPanelFrame(benchmark::State& state) {
  bench_panels::DevicePanel d("transient", 3);
  d.host.values["attack_db"] = 6;
  d.host.values["sustain_db"] = -4;
  model::Plugin m{.instance_id = "plugin", .device_id = "transient"};
  bench_panels::panel_frames(
      state,
      [&] {
        d.push();
        d.tap->store(0, 2.0f);
      },
      [&](const ui::Ui& u) { fx::dynamics::transient_panel(d.drawer, u, bench_panels::kPanel, m, d.tap.get()); });
}
BENCHMARK(BM_FxTransientPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
