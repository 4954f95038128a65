// The compressor panel: one headless frame at 1200 x 600 points painted into a recording painter,
// over the device's rows and a full four-ring tap that a writer keeps filling. "frame_fraction"
// is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/comp_panel.h"
#include "panels/host/test_host.h"

namespace {

void BM_FxCompressorPanelFrame(benchmark::State& state) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("compressor");
  host::TestHost h;
  h.rows.assign(info->params.begin(), info->params.end());
  model::Plugin m{.instance_id = "plugin", .device_id = "compressor", .sidechain = "host"};
  fx::FxUi fx_ui;
  fx::Fx<host::TestHost> drawer{0.0, h, nullptr, fx_ui, 0.0, true};
  auto tap = dsp::tap::FxTap::make(4, 1024);
  int step = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        for (int k = 0; k < 2; ++k, ++step)
          for (auto& r : tap->rings) r->push(0.4f + 0.3f * float(std::sin(step * 0.05)));
        tap->store(0, 3.0f);
      },
      [&](const ui::Ui& u) { fx::dynamics::comp_panel(drawer, u, bench_panels::kPanel, m, tap.get()); });
}
BENCHMARK(BM_FxCompressorPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
