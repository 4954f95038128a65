#pragma once
// The EQ panel's header row (gain range, analyser toggles, output trim, scale, auto gain) and
// its control strip below the graph (usage hints without a selected band, else every control of
// the selected band). Bound fields and toggles send their own edits; the band controls use the
// band operations of edit.h, each a one-shot edit.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/eq/edit.h"
#include "panels/fx/eq/graph.h"
#include "panels/fx/eq/menu.h"
#include "panels/fx/eq/state.h"
#include "panels/fx/fx.h"
#include "panels/kit/choice.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"

namespace fx::eq {

// The header row's controls.
struct HeaderLayout {
  float cy = 0.0f;
  std::optional<ui::Vec2> range_caption, analyzer_caption;  // left-centre points, wide only
  ui::Rect range, pre, post;
  ui::Rect out, scale, autogain;
  ui::Vec2 out_caption, scale_caption;  // right-centre points
};
HeaderLayout header_layout(const Layout& l, const ui::FontSet* fonts);

// The lit option of the range selector: 0 for 3 dB, 1 for 6, 3 for 30, 2 for anything else.
size_t range_index(float range_db);
// The auto-gain toggle's label: "Auto -2.3" when `wide`, on and a tap is present, else "Auto".
std::string auto_label(bool wide, bool on, const dsp::tap::FxTap* tap);

// The strip's controls for a selected band; columns the band does not show are empty.
struct StripLayout {
  float row = 0.0f;  // the top of the first row
  ui::Rect bar;
  ui::Vec2 disc;
  ui::Rect type, freq, gain, slope, q;  // fields include their 12-point caption on top
  std::optional<ui::Vec2> note;          // the note name's left-centre point (wide)
  std::optional<ui::Vec2> note_right;    // the note name's right-centre point (narrow, no dynamics)
  ui::Rect del, listen, bypass;
  std::optional<ui::Rect> place;         // the segmented control (its caption above it)
  std::optional<ui::Rect> dyn;           // the dynamic toggle
  std::optional<ui::Rect> thresh, range;  // the dynamic fields, caption included
  std::optional<ui::Vec2> now;           // the NOW caption's left point
};
StripLayout strip_layout(const Layout& l, const dsp::eq::BandCfg& b);

// The drop-down's entry for a slope: its index among the eight, or that of 12 dB/oct.
size_t slope_index(double slope);
// The usage hints and the band count of the strip without a selected band.
inline constexpr std::string_view kHint =
    "Double-click the graph to add a band  \xC2\xB7  drag to move  \xC2\xB7  scroll or Ctrl-drag for Q";
inline constexpr std::string_view kHint2 =
    "Right-click for type, slope, placement, dynamics  \xC2\xB7  Alt-drag to listen  \xC2\xB7  Delete removes";
std::string band_count(const Snapshot& s);

// Paints the delete button's look (its fill, outline and cross).
void delete_look(ui::Painter& p, ui::Rect r, bool hot);
// Paints the strip's ground and, without a band, its hints.
void strip_ground(ui::Painter& p, ui::Rect strip);
void strip_hints(ui::Painter& p, const Layout& l, const Snapshot& s);
// Paints the colour bar, the numbered disc, the captions and the note names of a band's strip.
void strip_marks(ui::Painter& p, const StripLayout& sl, const dsp::eq::BandCfg& b, uint32_t k, double live);

template <class H>
void header(Fx<H>& fx, EqPanel& st, const ui::Ui& u, const Layout& l, const dsp::tap::FxTap* tap) {
  ui::Painter& p = u.painter();
  const HeaderLayout h = header_layout(l, p.fonts());
  if (h.range_caption) widgets::caps(p, *h.range_caption, ui::Anchor::left_center(), "RANGE", palette::kTextFaint);
  u.expose("eq_range", h.range);
  static constexpr float kRanges[4] = {3, 6, 12, 30};
  if (auto pick = kit::segmented(u, h.range, "eq_range",
                                 {"\xC2\xB1" "3", "\xC2\xB1" "6", "\xC2\xB1" "12", "\xC2\xB1" "30"},
                                 range_index(st.range_db), palette::kAccent))
    st.range_db = kRanges[*pick];
  if (h.analyzer_caption) widgets::caps(p, *h.analyzer_caption, ui::Anchor::left_center(), "ANALYZER", palette::kTextFaint);
  u.expose("eq_pre", h.pre);
  const ui::Response pre = kit::toggle(u, h.pre, "eq_pre", "Pre", st.show_pre, palette::kTraceIn);
  if (pre.clicked) st.show_pre = !st.show_pre;
  ui::hover_text(u, pre, "Show the spectrum going in");
  u.expose("eq_post", h.post);
  const ui::Response post = kit::toggle(u, h.post, "eq_post", "Post", st.show_post, palette::kRight);
  if (post.clicked) st.show_post = !st.show_post;
  ui::hover_text(u, post, "Show the spectrum coming out");

  ui::Rect out = h.out, scale = h.scale;
  param::field_param(fx.host, u, out, "output_db", "", kit::Fmt::Db);
  widgets::caps(p, h.out_caption, ui::Anchor::right_center(), "OUT", palette::kTextFaint);
  param::field_param(fx.host, u, scale, "scale", "", kit::Fmt::Pct);
  widgets::caps(p, h.scale_caption, ui::Anchor::right_center(), "SCALE", palette::kTextFaint);
  param::toggle_param(fx.host, u, h.autogain, "auto_gain", auto_label(l.wide, fx.pv("auto_gain") > 0.5, tap),
                      palette::kGateAccent);
}

template <class H>
void strip(Fx<H>& fx, EqPanel& st, const ui::Ui& u, const Layout& l, const Snapshot& s) {
  namespace f = dsp::eq::field;
  ui::Painter& p = u.painter();
  strip_ground(p, l.strip);
  if (!st.selected || *st.selected >= uint32_t(dsp::eq::kBands) || !s.bands[*st.selected].on) {
    strip_hints(p, l, s);
    return;
  }
  const uint32_t k = *st.selected;
  const dsp::eq::BandCfg& b = s.bands[k];
  const ui::Color c = kPalette[k % 8];
  const StripLayout sl = strip_layout(l, b);
  strip_marks(p, sl, b, k, b.bypass ? 0.0 : s.live[k]);

  const ui::Rect type_box{{sl.type.min.x, sl.type.min.y + 12}, sl.type.max};
  u.expose("eq_type", type_box);
  if (auto pick = kit::dropdown(u, type_box, std::tuple("eq_type", k), kTypeLabels, b.type.index()))
    eq_set_type(fx, k, b, dsp::eq::BandType(dsp::eq::BandType::Value(*pick)));
  ui::Rect freq = sl.freq;
  param::field_param(fx.host, u, freq, dsp::eq::band_name(int(k), f::freq), "FREQ", kit::Fmt::Hz);
  if (!b.type.gainless()) {
    ui::Rect gain = sl.gain;
    param::field_param(fx.host, u, gain, dsp::eq::band_name(int(k), f::gain), "GAIN", kit::Fmt::Db);
  } else if (is_cut(b.type)) {
    // The parameter as it is: the band's configuration holds it snapped to the nearest slope.
    const ui::Rect slope_box{{sl.slope.min.x, sl.slope.min.y + 12}, sl.slope.max};
    u.expose("eq_slope", slope_box);
    if (auto pick = kit::dropdown(u, slope_box, std::tuple("eq_slope", k), kSlopeLabels,
                                   slope_index(fx.pv(dsp::eq::band_name(int(k), f::slope)))))
      eq_set(fx, k, {{f::slope, kSlopes[*pick]}});
  }
  ui::Rect q = sl.q;
  param::field_param(fx.host, u, q, dsp::eq::band_name(int(k), f::q), "Q", kit::Fmt::Num);

  u.expose("eq_del", sl.del);
  const ui::Response del = ui::sense(u, sl.del, u.make_id("eq_del", k));
  delete_look(p, sl.del, del.hovered);
  ui::hover_text(u, del, "Delete this band (Delete key)");

  const bool listened = solo_of(fx.pv("solo_band")) == long(k) + 1;
  u.expose("eq_solo", sl.listen);
  const ui::Response solo = kit::toggle(u, sl.listen, std::tuple("eq_solo", k), l.wide ? "Listen" : "S", listened,
                                        palette::kListen);
  if (solo.clicked) fx.fx_send(nlohmann::json{{"solo_band", listened ? 0.0 : double(k + 1)}});
  ui::hover_text(u, solo, "Hear only what this band works on (or Alt-drag the band)");

  u.expose("eq_byp", sl.bypass);
  const ui::Response byp = kit::toggle(u, sl.bypass, std::tuple("eq_byp", k), l.wide ? "Bypass" : "Byp", b.bypass,
                                       palette::kBandBypass);
  if (byp.clicked) eq_set(fx, k, {{f::bypass, b.bypass ? 0.0 : 1.0}, {f::on, 1.0}});
  ui::hover_text(u, byp, "Keep the band but take it out of the signal");

  if (sl.place) {
    u.expose("eq_place", *sl.place);
    if (auto pick = kit::segmented(u, *sl.place, std::tuple("eq_place", k), {"ST", "L", "R", "M", "S"},
                                   b.place.index(), c))
      eq_set(fx, k, {{f::place, double(*pick)}});
  }
  if (sl.dyn) {
    const bool dynamic = std::fabs(b.dyn_range) > 0.05;
    u.expose("eq_dyn", *sl.dyn);
    const ui::Response dyn = kit::toggle(u, *sl.dyn, std::tuple("eq_dyn", k), dynamic ? "On" : "Off", dynamic, c);
    if (dyn.clicked) eq_set(fx, k, {{f::dyn_range, dynamic ? 0.0 : -6.0}});
    ui::hover_text(u, dyn, "Let this band's gain move with the level inside it");
    if (sl.thresh) {
      ui::Rect th = *sl.thresh, rg = *sl.range;
      param::field_param(fx.host, u, th, dsp::eq::band_name(int(k), f::dyn_thresh), "THRESHOLD", kit::Fmt::Db);
      param::field_param(fx.host, u, rg, dsp::eq::band_name(int(k), f::dyn_range), "RANGE", kit::Fmt::Db);
    }
  }
  // The delete button acts last: the band's other controls were drawn from the values it had.
  if (del.clicked) eq_remove_band(fx, st, k);
}

}  // namespace fx::eq
