// CPU time of one editor frame of the carried plug-in's panel: the toolkit frame, the panel's
// widgets with their host lookups, and the draw lists, without rasterising. Pictures are made
// once by a texture maker that touches no GPU, as the first frame of a real editor does.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "clap-plugins/community/panel_parts.h"
#include "community/shim/lorvex_api.h"
#include "engine/dsp/registry.h"
#include "panels/community/panel_entry.h"
#include "panels/host/test_host.h"
#include "panels/ui/headless.h"
#include "clap-plugins/plugin/description.h"

namespace {

void BM_LorvexPanelFrame(benchmark::State& state) {
  // Read straight from the module, so that the benchmark does not depend on which device holds
  // the process's one community slot (other benchmarks publish test devices there).
  const KstApi& api = *lorvex_api();
  void* inst = nullptr;
  const char* text = nullptr;
  uint32_t len = 0;
  if (api.create(&inst) != 0 || api.prepare(inst, 64, 48000.0f) != 0 || api.describe(inst, &text, &len) != 0) {
    state.SkipWithError("the carried module did not describe itself");
    return;
  }
  const plugin::DescriptionResult desc = plugin::parse_description(std::string_view(text, len));
  api.destroy(inst);
  if (!desc.desc) {
    state.SkipWithError(desc.error.c_str());
    return;
  }
  std::vector<dsp::ParamSpec> rows;
  for (const auto& r : desc.desc->rows) rows.push_back({r.name, r.unit, r.help, r.min, r.max, r.def});
  community::PanelSource src;
  src.name = desc.desc->name;
  host::TestHost host;
  host.rows = rows;
  for (const auto& r : rows) src.params.emplace_back(r.name);
  community::PanelParts parts = community::read_panel_parts(api);
  src.panel_json = parts.panel_json;
  src.assets = parts.assets;
  auto panel = community::open_panel(src);
  const ui::Vec2 size = community::panel_size(*panel);
  ui::Headless hl(size);
  ui::HeadlessTextures gpu;
  hl.set_textures(&gpu);
  const ui::Rect rect{{0, 0}, size};
  ui::FrameInput in;
  in.pointer = ui::Vec2{size.x * 0.6f, size.y * 0.4f};  // hovering over the knobs
  size_t vertices = 0;
  for (auto _ : state) {
    ui::Ui u = hl.begin_frame(in);
    community::draw_panel(host, u, rect, *panel);
    const ImDrawData& dd = hl.end_frame();
    benchmark::DoNotOptimize(&dd);
    vertices = size_t(dd.TotalVtxCount);
  }
  state.counters["vertices"] = double(vertices);
  state.counters["textures"] = double(gpu.made());
  // The share of a 60 Hz frame's 16.7 ms spent here, per frame.
  state.counters["frame_fraction"] =
      benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LorvexPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
