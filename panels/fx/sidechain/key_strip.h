#pragma once
// The one-line strip of sidechain key controls at the bottom of a dynamics panel: the KEY
// caption, optionally the compressor's key controls (range, listen, key high-pass), and the
// switch that takes the key from the host's sidechain input.
#include <algorithm>
#include <memory>

#include "engine/model/project.h"
#include "panels/kit/fmt.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/widgets/text.h"

namespace fx::sidechain {

inline constexpr ui::Color kKeyPurple = palette::kKey;

// `project` is held for the call only. The host-input caption follows `sc_external` as read
// before its toggle is drawn, so a click shows it from the next frame on.
template <class H>
void key_strip(H& host, std::shared_ptr<const model::Project> project, const ui::Ui& ui, ui::Rect s, bool keyed,
               bool controls) {
  ui::Painter& p = ui.painter();
  const float cy = (s.min.y + s.max.y) / 2;
  const ui::Rect k =
      widgets::caps(p, {s.min.x + 2, cy}, ui::Anchor::left_center(), "KEY", keyed ? kKeyPurple : palette::kTextFaint);
  float limit = std::min(s.max.x, k.max.x + 282);
  if (controls) {
    ui::Rect range{{s.max.x - 58, s.min.y}, {s.max.x - 2, s.max.y}};
    param::field_param(host, ui, range, "range_db", "", kit::Fmt::Db);
    const float a = widgets::caps(p, {s.max.x - 63, cy}, ui::Anchor::right_center(), "RANGE", palette::kTextFaint).min.x;
    param::toggle_param(host, ui, {{a - 60, s.min.y}, {a - 10, s.max.y}}, "key_listen", "Listen", kKeyPurple);
    ui::Rect hpf{{a - 122, s.min.y}, {a - 68, s.max.y}};
    param::field_param(host, ui, hpf, "key_hpf_hz", "", kit::Fmt::Hz);
    limit = widgets::caps(p, {a - 127, cy}, ui::Anchor::right_center(), "HPF", palette::kTextFaint).min.x - 10;
  }
  const bool external = host.model("sc_external") > 0.5;
  const ui::Rect sw{{k.max.x + 8, s.min.y}, {std::min(k.max.x + 158, limit), s.max.y}};
  param::toggle_param(host, ui, sw, "sc_external", "External sidechain", kKeyPurple);
  if (external)
    widgets::caps(p, {sw.max.x + 10, cy}, ui::Anchor::left_center(), "FROM THE HOST'S SIDECHAIN INPUT", palette::kTextFaint);
  project.reset();
}

}  // namespace fx::sidechain
