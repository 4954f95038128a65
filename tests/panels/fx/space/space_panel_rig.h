#pragma once
// One time or modulation panel in a test: a fake host over the device's rows, its model, the
// drawer (at 120 BPM), a tap to fill or leave out, and a recording rig whose frames draw the
// panel and note every control's rectangle under its name.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/fx.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace testing_host {

// `Draw(fx, ui, rect, model, tap)` draws the panel.
template <class Draw>
struct SpacePanel {
  FakeHost host;
  model::Plugin model;
  fx::FxUi state;
  fx::Fx<FakeHost> fx;
  std::shared_ptr<dsp::tap::FxTap> tap;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  std::map<std::string, ui::Rect> exposed;
  Draw draw;

  SpacePanel(std::string_view id, Draw d)
      : host([&] {
          const dsp::BuiltinInfo* info = dsp::builtin_info(id);
          return std::vector<dsp::ParamSpec>(info->params.begin(), info->params.end());
        }()),
        fx{0.0, host, nullptr, state, 0.0, true},
        draw(d) {
    model.instance_id = "plugin";
    model.device_id = std::string(id);
    rig.record = true;
    auto song = std::make_shared<model::Project>();
    song->tempo = 120;
    fx.project = song;
  }
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    rig.frame(at, down, [&](const ui::Ui& u) {
      ui::Ui e = u;
      exposed.clear();
      e.set_exposer([](void* to, std::string_view name, ui::Rect r) {
        (*static_cast<std::map<std::string, ui::Rect>*>(to))[std::string(name)] = r;
      }, &exposed);
      draw(fx, e, rect, model, tap.get());
    });
  }
  // A click after frames without a pointer longer than a double-click takes.
  void click(ui::Vec2 at) {
    for (int i = 0; i < 25; ++i) frame();
    frame(at);
    frame(at, true);
    frame(at);
  }
  const ui::Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The level bars' backings: 6 points wide, rounded 2, in the control fill.
  size_t meters() const {
    size_t n = 0;
    for (const ui::Shape& s : rig.shapes_of(ui::Shape::Kind::RectFilled))
      n += s.color == palette::kControl && s.radius == 2.0f && s.points[1].x - s.points[0].x == 6.0f;
    return n;
  }
  // The values sent, in order.
  std::vector<std::pair<std::string, double>> sent() const {
    std::vector<std::pair<std::string, double>> out;
    for (const Event& e : host.log)
      if (e.kind == Event::Value) out.emplace_back(e.name, e.value);
    return out;
  }
};

}  // namespace testing_host
