// The EQ panel while a band is dragged: one headless frame (draw-list building only) through the
// dispatcher with 24 bands on, the pointer moving a band handle every frame, its sends at the
// drag's pace reaching a host that stores every value as the editor's host does, and the next
// frame's snapshot reading them back. "budget_fraction" is the CPU time as a share of 2 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/commands/outcome.h"
#include "engine/dsp/eq/band.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/eq/panel.h"
#include "panels/ui/headless.h"

namespace {

// A host keeping live values in a name-ordered map; sends store into it (clamped to the row's
// range) and count the gestures they open.
struct DragHost {
  std::map<std::string, double, std::less<>> values;
  std::map<std::string, std::pair<double, double>, std::less<>> ranges;
  double t = 1.0;
  size_t sent = 0, ended = 0;
  double now() const { return t; }
  double value(std::string_view name) const {
    const auto it = values.find(name);
    return it != values.end() ? it->second : 0.0;
  }
  double model(std::string_view name) const { return value(name); }
  // The rows of the header's and the strip's bound controls.
  std::optional<dsp::ParamSpec> spec(std::string_view name) const {
    for (const dsp::ParamSpec& row : dsp::eq::rows())
      if (row.name == name) return row;
    return std::nullopt;
  }
  void send(std::span<const std::pair<std::string_view, double>> pairs, std::optional<std::string_view>) {
    for (const auto& [name, v] : pairs) {
      const auto it = values.find(name);
      if (it == values.end()) continue;
      const auto& [lo, hi] = ranges.find(name)->second;
      it->second = std::clamp(v, lo, hi);
      ++sent;
    }
  }
  void end(std::string_view) { ++ended; }
  void request(std::string_view, std::string_view, const nlohmann::json&) {}
  std::optional<commands::Outcome> reply(std::string_view) { return std::nullopt; }
  void status(std::string_view, bool) {}
};

void BM_FxEqDragFrame(benchmark::State& state) {
  const float width = float(state.range(0));
  DragHost host;
  for (const dsp::ParamSpec& row : dsp::eq::rows()) {
    host.values.emplace(std::string(row.name), row.def);
    host.ranges.emplace(std::string(row.name), std::pair{row.min, row.max});
  }
  for (int b = 0; b < dsp::eq::kBands; ++b) {
    using namespace dsp::eq::field;
    auto set = [&](int f, double v) { host.values[std::string(dsp::eq::band_name(b, f))] = v; };
    set(on, 1);
    set(type, b % 8 == 3 ? 3 : b % 8 == 4 ? 4 : b % 3 == 0 ? 1 : 0);
    set(freq, 30.0 * std::pow(1.33, b));
    set(gain, b % 2 ? 5 : -5);
  }
  host.values["b12_gain"] = 0.0;  // the dragged band: a bell at about 700 Hz on the 0 dB line
  host.values["b12_type"] = 0.0;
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
