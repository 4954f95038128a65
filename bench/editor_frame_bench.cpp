// The editor's frame without rasterising: host bookkeeping, the panel's draw lists (a test panel
// of the community stand-in knobs over the de-esser's rows), the footer and the gesture sweep.
// "frame_fraction" is the CPU time of one frame as a fraction of the 1/60 s frame budget.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "clap-plugins/gui/editor.h"
#include "engine/dsp/builtin/compressor.h"
#include "panels/community/panel_entry.h"
#include "tests/support/knobs_panel.h"

namespace {

std::unique_ptr<gui::editor::Panel> make_knobs(const gui::editor::PlugHost&) {
  community::PanelSource src{"Compressor", {}, std::nullopt, {}};
  for (const auto& r : dsp::builtin::kCompressorParams) src.params.emplace_back(r.name);
  return testing_support::knobs_panel(src);
}

void BM_EditorFrameTestPanel(benchmark::State& state) {
  gui::editor::register_panel("compressor", &make_knobs);
  params::Table table = params::Table::build("compressor", dsp::builtin::kCompressorParams, false);
  auto shared = std::make_shared<rt::Shared>(table);
  for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
  gui::editor::Editor ed({shared, "bench.compressor", "compressor", "Compressor", {}});
  gui::editor::ViewInput in;
  in.pointer = ui::Vec2{90, 110};  // hovering the first knob
  double t = 0;
  size_t vertices = 0;
  for (auto _ : state) {
    t += 1.0 / 60;
    const ImDrawData& dd = ed.frame(t, in);
    vertices = size_t(dd.TotalVtxCount);
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = double(vertices);
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EditorFrameTestPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
