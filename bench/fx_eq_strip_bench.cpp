// The EQ panel with its band menu open, and with a dynamic bell selected (header, strip and its
// fields): one headless frame (draw-list building only) through the dispatcher with 24 bands on,
// the pointer resting. "budget_fraction" is the CPU time as a share of 1 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/commands/outcome.h"
#include "engine/dsp/eq/band.h"
#include "panels/fx/eq/panel.h"
#include "panels/ui/headless.h"

namespace {

// A host keeping live values in a name-ordered map with the EQ's rows.
struct StripHost {
  std::map<std::string, double, std::less<>> values;
  std::map<std::string, dsp::ParamSpec, std::less<>> rows;
  double t = 1.0;
  double now() const { return t; }
  double value(std::string_view name) const {
    const auto it = values.find(name);
    return it != values.end() ? it->second : 0.0;
  }
  double model(std::string_view name) const { return value(name); }
  std::optional<dsp::ParamSpec> spec(std::string_view name) const {
    const auto it = rows.find(name);
    if (it == rows.end()) return std::nullopt;
    return it->second;
  }
  void send(std::span<const std::pair<std::string_view, double>> pairs, std::optional<std::string_view>) {
    for (const auto& [name, v] : pairs)
      if (auto it = values.find(name); it != values.end()) it->second = v;
  }
  void end(std::string_view) {}
  void request(std::string_view, std::string_view, const nlohmann::json&) {}
  std::optional<commands::Outcome> reply(std::string_view) { return std::nullopt; }
  void status(std::string_view, bool) {}
};

void BM_FxEqStripFrame(benchmark::State& state) {
  const float width = float(state.range(0));
  const bool menu = state.range(1) != 0;
  StripHost host;
  for (const dsp::ParamSpec& row : dsp::eq::rows()) {
    host.values.emplace(std::string(row.name), row.def);
    host.rows.emplace(std::string(row.name), row);
  }
  for (int b = 0; b < dsp::eq::kBands; ++b) {
    using namespace dsp::eq::field;
    auto set = [&](int f, double v) { host.values[std::string(dsp::eq::band_name(b, f))] = v; };
    set(on, 1);
    set(type, b % 8 == 3 ? 3 : b % 8 == 4 ? 4 : b % 3 == 0 ? 1 : 0);
    set(freq, 30.0 * std::pow(1.33, b));
    set(gain, b % 2 ? 5 : -5);
  }
  host.values["b12_type"] = 0.0;  // band 12: a dynamic bell at about 700 Hz
  host.values["b12_gain"] = 0.0;
  host.values["b12_dyn_range"] = -6.0;
  model::Plugin model{"plugin", "eq", "EQ", std::nullopt, "", {}};
  fx::FxMeters meters;
  fx::FxUi ui;
  fx::eq::EqPanel eq;
  auto project = std::make_shared<model::Project>();
  ui::Headless frame({width, 480});
  ImGuiContext* was = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(frame.context());
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImGui::SetCurrentContext(was);
  const ui::Rect rect{{0, 0}, {width, 480}};
  const fx::eq::Layout l = fx::eq::layout(rect);
  const kitx::FreqAxis axis = fx::eq::freq_axis(l.graph);
  const fx::eq::GainAxis gain(l.graph, 12.0f);
  const ui::Vec2 handle{fx::eq::freq_x(axis, host.values["b12_freq"]), gain.y(0)};
  auto draw = [&](const ui::FrameInput& in) {
    ui::Ui u = frame.begin_frame(in);
    fx::draw_panel(eq, host, u, rect, "plugin", model, meters, ui, 0.0, true, project);
    benchmark::DoNotOptimize(frame.end_frame().TotalVtxCount);
    host.t += 1.0 / 60.0;
  };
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
