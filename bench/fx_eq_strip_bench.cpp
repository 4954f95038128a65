// The EQ panel with its band menu open, and with a dynamic bell selected (header, strip and its
// fields): one headless frame (draw-list building only) through the dispatcher with 24 bands on,
// the pointer resting. "budget_fraction" is the CPU time as a share of 1 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>

#include "bench/eq_panel_rig.h"
#include "panels/fx/eq/panel.h"

namespace {

void BM_FxEqStripFrame(benchmark::State& state) {
  const float width = float(state.range(0));
  const bool menu = state.range(1) != 0;
  bench_eq::Host host;
  host.all_bands_on();
  host.values["b12_type"] = 0.0;  // band 12: a dynamic bell at about 700 Hz
  host.values["b12_gain"] = 0.0;
  host.values["b12_dyn_range"] = -6.0;
  bench_eq::PanelRun run(host, width);
  fx::eq::EqPanel& eq = run.eq;
  const fx::eq::Layout& l = run.l;
  const ui::Vec2 handle = run.handle;
  auto draw = [&](const ui::FrameInput& in) { run.draw(in); };
  ui::FrameInput in;
  in.pointer = handle;
  draw(in);
  in.secondary = true;  // a right-click on band 12 selects it and opens the menu over it
  draw(in);
  in.secondary = false;
  draw(in);
  if (!menu) {
    in.pointer = ui::Vec2{width / 2, 20};  // a click on the header row closes the menu
    in.primary = true;
    draw(in);
    in.primary = false;
    draw(in);
    in.pointer = ui::Vec2{width / 2, l.graph.max.y - 40};
  }
  for (auto _ : state) draw(in);
  if (eq.selected != 11u) state.SkipWithError("band 12 is not selected");
  state.counters["budget_fraction"] =
      benchmark::Counter(0.001, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FxEqStripFrame)
    ->ArgNames({"width", "menu"})
    ->Args({820, 1})
    ->Args({1600, 1})
    ->Args({820, 0})
    ->Args({1600, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
