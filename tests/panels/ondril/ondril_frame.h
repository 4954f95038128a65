#pragma once
// Recording frames for the wavetable synth panel's view tests: the rectangles the controls
// report by name, collected into a map, and whole panel frames (host, panel state, peaks and
// model) of a given size.
#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "panels/ondril/ondril.h"
#include "tests/panels/ondril/ondril_host.h"
#include "tests/panels/panel_rig.h"

namespace testing_ondril {

using Exposed = std::map<std::string, ui::Rect>;

// The context reporting every control's rectangle into `to` (emptied first).
inline ui::Ui exposing(const ui::Ui& base, Exposed& to) {
  ui::Ui u = base;
  to.clear();
  u.set_exposer([](void* m, std::string_view n, ui::Rect r) { (*static_cast<Exposed*>(m))[std::string(n)] = r; }, &to);
  return u;
}

// The whole panel in a recording frame.
template <class H = Host>
struct PanelFrame {
  H host;
  ondril::OndrilUi ui;
  std::array<float, 2> peaks{};
  model::Plugin model{.instance_id = "plugin", .device_id = "ondril"};
  ui::Vec2 size;
  testing_host::Rig rig;
  Exposed exposed;

  explicit PanelFrame(ui::Vec2 s = {1300, 760}) : size(s), rig(s) { rig.record = true; }
  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool down = false) {
    rig.frame(pointer, down, [&](const ui::Ui& base) {
      ondril::ondril_panel(host, exposing(base, exposed), {{0, 0}, size}, "plugin", model, std::span<float, 2>(peaks), ui);
    });
  }
  // Hover, press and release at the centre of a control found on a first frame.
  void click(const std::string& id) {
    frame();
    ASSERT_TRUE(exposed.count(id)) << id;
    const ui::Vec2 c = exposed.at(id).centre();
    frame(c);
    frame(c, true);
    frame(c);
  }
  bool has(std::string_view t) const { return rig.text_shape(t) != nullptr; }
  // The text drawn at exactly this size, if any.
  const ui::Shape* text_at(std::string_view t, float size) const {
    for (const ui::Shape& s : rig.rec.shapes())
      if (s.kind == ui::Shape::Kind::Text && s.text == t && s.size == size) return &s;
    return nullptr;
  }
};

}  // namespace testing_ondril
