// The opto and FET panels: one headless frame at 1200 x 600 points painted into a recording
// painter, over the device's rows and a three-ring tap that a writer keeps filling, with every
// meter word the panel reads set. "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench/panel_frames.h"
#include "panels/fx/classic/fet_panel.h"
#include "panels/fx/classic/opto_panel.h"
#include "panels/host/test_host.h"

namespace {

using Draw = void (*)(fx::Fx<host::TestHost>&, const ui::Ui&, ui::Rect, const model::Plugin&, const dsp::tap::FxTap*);

void run_frames(benchmark::State& state, std::string_view id, Draw draw) {
  bench_panels::DevicePanel d(id, 3);
  model::Plugin m{.instance_id = "plugin", .device_id = std::string(id)};
  bench_panels::panel_frames(
      state,
      [&] {
        d.push();
        d.tap->store(0, 3.0f);
        d.tap->store(1, 0.5f);
        d.tap->store(2, 2.5f);
        d.tap->store(3, 1.0f);
      },
      [&](const ui::Ui& u) { draw(d.drawer, u, bench_panels::kPanel, m, d.tap.get()); });
}

void BM_FxOptoPanelFrame(benchmark::State& state) {
  run_frames(state, "opto", &fx::classic::opto_panel<host::TestHost>);
}
BENCHMARK(BM_FxOptoPanelFrame)->Unit(benchmark::kMicrosecond);

void BM_FxFetPanelFrame(benchmark::State& state) { run_frames(state, "fet", &fx::classic::fet_panel<host::TestHost>); }
BENCHMARK(BM_FxFetPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
