/*
 * Divides a panel into a display, a side box and a knob row, frames the display, lends out history
 * vectors, and turns beats, notes and drags into texts and indexes. `layout` paints first, as its
 * boxes lie under the controls; a display's marks then go between `display_open` and
 * `display_close`. What lasts between calls is the scratch record in the toolkit's memory, empty
 * while a caller holds its vectors.
 */
#include "panels/fx/vocal_rhythm/kit.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "engine/util/pitch_classes.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace fx::vocal_rhythm {

namespace {

// Code points of UTF-8 text: the bytes that do not continue a sequence.
float chars(std::string_view t) {
  return float(std::count_if(t.begin(), t.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

void raised(ui::Painter& p, ui::Rect r) {
  p.rect_filled(r, 4, palette::kRaised);
  p.rect(r, 4, palette::kOutline, 1);
}

// Whole within a millionth: the nearest whole number, else none.
bool whole(double x, double& n) {
  // `n` is written even when the answer is no. An infinite or NaN `x` fails the comparison, so a
  // division by zero beats is no match.
  n = std::round(x);
  return std::fabs(x - n) < 1e-6;
}

}  // namespace

float caps_width(ui::Painter& p, std::string_view t) {
  return widgets::text_width(p, t, widgets::kCapsSize) + widgets::kCapsSpacing * chars(t);
}

VocalAreas layout(ui::Painter& p, ui::Rect r, float side_width) {
  VocalAreas a;
  a.wide = r.width() >= kWideWidth;
  const float pad = a.wide ? 12 : 8;
  a.row_h = a.wide ? 40 : 30;
  // The row comes first because the side box and view end 8 points above it. An 800 x 400 panel at
  // the origin with a 170 side box gives row y 306..388, side x 618..788, view x 12..610.
  a.row = {{r.min.x + pad, r.max.y - pad - (a.row_h + 42)}, {r.max.x - pad, r.max.y - pad}};
  const float w = a.wide ? side_width : 0.72f * side_width;
  a.side = {{r.max.x - pad - w, r.min.y + pad}, {r.max.x - pad, a.row.min.y - 8}};
  a.view = {{r.min.x + pad, r.min.y + pad}, {a.side.min.x - 8, a.row.min.y - 8}};
  a.knob = std::min(std::max(0.52f * a.side.width(), 46.0f), a.wide ? 112.0f : 64.0f);
  raised(p, a.row);
  raised(p, a.side);
  return a;
}

void display_open(ui::Painter& p, ui::Rect r) {
  kitx::well(p, r);
  p.push_clip(r.inset(1));
  p.line({r.min.x, r.min.y + 20.5f}, {r.max.x, r.min.y + 20.5f}, palette::kLine, 1);
}

void display_close(ui::Painter& p, ui::Rect r) {
  // The clip is inset by 1 and would cut into outlines at the edge, so it ends before they are
  // painted.
  p.pop_clip();
  kitx::well_frame(p, r);
}

void title_key(ui::Painter& p, ui::Rect r, std::string_view title, std::string_view short_title,
               std::initializer_list<LegendItem> legend) {
  float L = 0;
  for (const LegendItem& it : legend) L += caps_width(p, it.name) + 18;
  const float room = r.width() - 16;
  // The legend shows whole or not at all, and only when more than 60 points stay for the title.
  const bool keyed = room > L + 60;
  const float title_room = keyed ? room - L : room;
  const float y = r.min.y + 10;
  auto fits = [&](std::string_view t) { return caps_width(p, t) + 10 <= title_room; };
  const std::string_view shown = fits(title) ? title : fits(short_title) ? short_title : std::string_view{};
  if (!shown.empty()) widgets::caps(p, {r.min.x + 8, y}, ui::Anchor::left_center(), shown, palette::kTextFaint);
  if (!keyed) return;
  float x = r.max.x - 8;
  for (auto it = std::rbegin(legend); it != std::rend(legend); ++it) {
    const ui::Rect name = widgets::caps(p, {x, y}, ui::Anchor::right_center(), it->name, palette::kTextDim);
    p.rect_filled({{name.min.x - 3 - 8, y - 1.5f}, {name.min.x - 3, y + 1.5f}}, 1, it->color);
    x = name.min.x - 18;
  }
}

ui::Id scratch_id(const ui::Ui& ui, std::string_view tag, std::string_view instance_id) {
  return ui.make_id(tag, instance_id);
}

Scratch scratch_take(const ui::Ui& ui, ui::Id id) {
  // The emptied record stays for the later put. A second take of the same id before that gets
  // empty vectors.
  if (Scratch* s = ui.memory().get<Scratch>(id)) return std::exchange(*s, Scratch{});
  return {};
}

void scratch_put(const ui::Ui& ui, ui::Id id, Scratch s) {
  // Moved into the record already there: storing a new record would allocate its holder.
  if (Scratch* held = ui.memory().get<Scratch>(id)) *held = std::move(s);
  else ui.memory().insert(id, std::move(s));
}

void hist_into(const dsp::tap::TapRing& ring, size_t n, std::vector<float>& out) {
  out.resize(n);
  kitx::read_hist(ring, out);
}

std::string beats_label(double beats) {
  double n = 0;
  if (beats >= 4 && whole(beats / 4, n)) return n == 1 ? std::string("1 bar") : fmt::format("{} bars", int64_t(n));
  // Plain values are tried before dotted ones, since 2 beats would also pass the dotted test (6 /
  // 2 = 3). 0.75 beats fails here and gives "1/8." from 6 / 0.75 = 8.
  if (whole(4 / beats, n)) return fmt::format("1/{}", int64_t(n));
  if (whole(6 / beats, n)) return fmt::format("1/{}.", int64_t(n));
  return fmt::format("{:.2f} beats", beats);
}

std::string note_name(float note) {
  // Held far outside MIDI's range first, so that no value reaches an integer conversion it
  // does not fit.
  const int64_t n = std::isfinite(note) ? int64_t(std::round(std::clamp(note, -1e6f, 1e6f))) : 0;
  // C++ remainders keep the sign, so negatives are shifted into 0..11: note -1 gives 11 and octave
  // (-1 - 11) / 12 - 1 = -2.
  const int64_t pc = ((n % 12) + 12) % 12;
  const int64_t octave = (n - pc) / 12 - 1;
  return fmt::format("{}{}", util::pitch::kSharpNames[size_t(pc)], octave);
}

int self_robot_note(const model::Plugin& model) {
  const auto it = model.params.find(std::string_view("robot_note"));
  if (it == model.params.end()) return 9;
  const double v = it->second;
  if (std::isnan(v)) return 0;
  return int(std::clamp(std::round(v), 0.0, 11.0));
}

size_t step_index(size_t start, size_t count, float dy, bool fine) {
  if (count == 0) return 0;
  // A negative dy raises the index: from 3, dy = -44 gives 5, or 4 with `fine`. The clamp precedes
  // the conversion because size_t cannot hold a negative result.
  const double i = std::round(double(start) - double(dy) / (fine ? 60.0 : 22.0));
  return size_t(std::clamp(i, 0.0, double(count - 1)));
}

std::string step_hover(std::string_view help) { return fmt::format("{}\nDrag up/down to step", help); }

}  // namespace fx::vocal_rhythm
