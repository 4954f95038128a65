#pragma once
// The EQ panel's benchmarks share this: a host over the EQ's rows, the 24-band setting they
// draw and the headless frame set up as the editor's renderer is.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/commands/outcome.h"
#include "engine/dsp/eq/band.h"
#include "panels/fx/eq/panel.h"
#include "panels/ui/headless.h"

namespace bench_eq {

// A host keeping live values in a name-ordered map (no string built per call) with the EQ's
// rows; sends store into it, held to the row's range, and are counted with the gestures ended.
struct Host {
  std::map<std::string, double, std::less<>> values;
  std::map<std::string, dsp::ParamSpec, std::less<>> rows;
  double t = 1.0;
  size_t sent = 0, ended = 0;
  Host() {
    for (const dsp::ParamSpec& row : dsp::eq::rows()) {
      values.emplace(std::string(row.name), row.def);
      rows.emplace(std::string(row.name), row);
    }
  }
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
    for (const auto& [name, v] : pairs) {
      const auto it = values.find(name);
      if (it == values.end()) continue;
      const dsp::ParamSpec& row = rows.find(name)->second;
      it->second = std::clamp(v, row.min, row.max);
      ++sent;
    }
  }
  void end(std::string_view) { ++ended; }
  void request(std::string_view, std::string_view, const nlohmann::json&) {}
  std::optional<commands::Outcome> reply(std::string_view) { return std::nullopt; }
  void status(std::string_view, bool) {}

  // All 24 bands on: bells, shelves and cuts spread from 30 Hz up, gains of +-5 dB.
  void all_bands_on() {
    for (int b = 0; b < dsp::eq::kBands; ++b) {
      using namespace dsp::eq::field;
      set(b, on, 1);
      set(b, type, b % 8 == 3 ? 3 : b % 8 == 4 ? 4 : b % 3 == 0 ? 1 : 0);
      set(b, freq, 30.0 * std::pow(1.33, b));
      set(b, gain, b % 2 ? 5 : -5);
    }
  }
  void set(int band, int field, double v) { values[std::string(dsp::eq::band_name(band, field))] = v; }
};

// The editor's OpenGL 3.3 renderer draws with vertex offsets, so a draw list may pass 65536
// vertices; the headless context has no renderer to say so.
inline void allow_vertex_offsets(ui::Headless& frame) {
  ImGuiContext* was = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(frame.context());
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImGui::SetCurrentContext(was);
}

// One EQ panel in a headless frame `width` points wide and 480 high, drawn through the
// dispatcher as the editor draws it; `handle` is band 12's handle on the 0 dB line.
struct PanelRun {
  Host& host;
  model::Plugin model{"plugin", "eq", "EQ", std::nullopt, "", {}};
  fx::FxMeters meters;
  fx::FxUi ui;
  fx::eq::EqPanel eq;
  std::shared_ptr<model::Project> project = std::make_shared<model::Project>();
  ui::Headless frame;
  ui::Rect rect;
  fx::eq::Layout l;
  ui::Vec2 handle;

  PanelRun(Host& h, float width) : host(h), frame({width, 480}), rect{{0, 0}, {width, 480}}, l(fx::eq::layout(rect)) {
    allow_vertex_offsets(frame);
    const kitx::FreqAxis axis = fx::eq::freq_axis(l.graph);
    const fx::eq::GainAxis gain(l.graph, 12.0f);
    handle = {fx::eq::freq_x(axis, host.values["b12_freq"]), gain.y(0)};
  }
  void draw(const ui::FrameInput& in) {
    ui::Ui u = frame.begin_frame(in);
    fx::draw_panel(eq, host, u, rect, "plugin", model, meters, ui, 0.0, true, project);
    benchmark::DoNotOptimize(frame.end_frame().TotalVtxCount);
    host.t += 1.0 / 60.0;
  }
};

}  // namespace bench_eq
