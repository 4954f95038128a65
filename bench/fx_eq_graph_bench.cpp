// The EQ panel's graph: one headless frame (draw-list building only) through the dispatcher, at
// 820 and 1600 points wide, with no band on and with the heaviest setting: 24 bands on, all
// dynamic (range -6) with their live words set, the cuts at 96 dB/oct, and both spectra fed by a
// tap that a writer keeps filling. "budget_fraction" is the CPU time as a share of 2 ms.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/eq/panel.h"
#include "panels/ui/headless.h"

namespace {

// A host answering live values from a name-ordered map (no string built per call).
struct BenchHost {
  std::map<std::string, double, std::less<>> values;
  double t = 1.0;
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
  // The graph's editing reaches these; nothing edits in this benchmark.
  void send(std::span<const std::pair<std::string_view, double>>, std::optional<std::string_view>) {}
  void end(std::string_view) {}
  void request(std::string_view, std::string_view, const nlohmann::json&) {}
  std::optional<commands::Outcome> reply(std::string_view) { return std::nullopt; }
  void status(std::string_view, bool) {}
};

void BM_FxEqGraphFrame(benchmark::State& state) {
  const float width = float(state.range(0));
  const bool heavy = state.range(1) != 0;
  BenchHost host;
  for (const dsp::ParamSpec& row : dsp::eq::rows()) host.values.emplace(std::string(row.name), row.def);
  model::Plugin model{"plugin", "eq", "EQ", std::nullopt, "", {}};
  fx::FxMeters meters;
  meters.tap = dsp::tap::FxTap::make(2, 16384);
  meters.tap->set_rates(48000, 0);
  if (heavy)
    for (int b = 0; b < dsp::eq::kBands; ++b) {
      using namespace dsp::eq::field;
      auto set = [&](int f, double v) { host.values[std::string(dsp::eq::band_name(b, f))] = v; };
      set(on, 1);
      set(type, b % 8 == 3 ? 3 : b % 8 == 4 ? 4 : b % 3 == 0 ? 1 : 0);
      set(freq, 30.0 * std::pow(1.33, b));
      set(gain, b % 2 ? 5 : -5);
      set(slope, 96);
      set(dyn_range, -6);
      meters.tap->store(b, -1.5f);
    }
  fx::FxUi ui;
  fx::eq::EqPanel eq;
  auto project = std::make_shared<model::Project>();
  ui::Headless frame({width, 480});
  // The editor's OpenGL 3.3 renderer draws with vertex offsets, so a draw list may pass 65536
  // vertices; the headless context has no renderer to say so.
  ImGuiContext* was = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(frame.context());
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImGui::SetCurrentContext(was);
  uint32_t noise = 1;
  for (auto _ : state) {
    if (heavy)  // 800 samples a frame: 48 kHz at 60 frames a second
      for (int i = 0; i < 800; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float x = float(int32_t(noise)) / 2147483648.0f * 0.3f;
        meters.tap->rings[0]->push(x);
        meters.tap->rings[1]->push(0.7f * x);
      }
    ui::Ui u = frame.begin_frame({});
    fx::draw_panel(eq, host, u, {{0, 0}, {width, 480}}, "plugin", model, meters, ui, 0.0, true, project);
    benchmark::DoNotOptimize(frame.end_frame().TotalVtxCount);
    host.t += 1.0 / 60.0;
  }
  state.counters["budget_fraction"] =
      benchmark::Counter(0.002, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FxEqGraphFrame)
    ->ArgNames({"width", "heavy"})
    ->Args({820, 0})
    ->Args({820, 1})
    ->Args({1600, 0})
    ->Args({1600, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
