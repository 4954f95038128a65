// The EQ panel while a band is dragged: one headless frame (draw-list building only) through the
// dispatcher with 24 bands on, the pointer moving a band handle every frame, its sends at the
// drag's pace reaching a host that stores every value as the editor's host does, and the next
// frame's snapshot reading them back. "budget_fraction" is the CPU time as a share of 2 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <memory>

#include "bench/eq_panel_rig.h"
#include "panels/fx/eq/panel.h"

namespace {

void BM_FxEqDragFrame(benchmark::State& state) {
  const float width = float(state.range(0));
  bench_eq::Host host;
  host.all_bands_on();
  host.values["b12_gain"] = 0.0;  // the dragged band: a bell at about 700 Hz on the 0 dB line
  host.values["b12_type"] = 0.0;
  bench_eq::PanelRun run(host, width);
  fx::eq::EqPanel& eq = run.eq;
  const ui::Vec2 handle = run.handle;
  auto draw = [&](const ui::FrameInput& in) { run.draw(in); };
  ui::FrameInput in;
  in.pointer = handle;
  draw(in);
  in.primary = true;
  draw(in);
  int k = 0;
  for (auto _ : state) {
    // Back and forth over 120 points and 6 dB, never releasing.
    const float phase = float(k++ % 120) / 120.0f * 6.2831853f;
    in.pointer = ui::Vec2{handle.x + 60.0f * std::sin(phase) + 10.0f, handle.y - 60.0f * std::cos(phase) + 60.0f};
    draw(in);
  }
  if (!eq.drag || host.sent == 0) state.SkipWithError("the drag did not run");
  state.counters["budget_fraction"] =
      benchmark::Counter(0.002, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FxEqDragFrame)->ArgNames({"width"})->Arg(820)->Arg(1600)->Unit(benchmark::kMillisecond);

}  // namespace
