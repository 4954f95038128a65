/*
 * Computes the header's geometry, draws parts of it that take no input, and turns the synth's tap
 * into the frame's live values. `ondril_panel` runs `read_tap` before it draws, since the meters
 * and readouts show what that call stored. The header is then filled inwards from both ends, and
 * `info_area` gets what is left between them. `end_drags` comes after the page and the overlay,
 * which still need the drag state.
 */
#include "panels/ondril/ondril.h"

#include <fmt/format.h>

#include "engine/dsp/ondril/presets.h"
#include "panels/widgets/text.h"

namespace ondril {

namespace meter = dsp::ondril::synth::meter;

// The margins come off before the width test, so a full-size header counts as wide only in a
// rectangle over 1200 points. A low but broad view can be compact and wide at once, so callers
// must test `compact` first.
HeaderGeom header_geom(ui::Rect r) {
  HeaderGeom g;
  g.compact = r.height() < 430 || r.width() < 780;
  g.m = g.compact ? 6.0f : 10.0f;
  g.hh = g.compact ? 30.0f : 36.0f;
  g.ht = r.min.y + g.m;
  g.hb = g.ht + g.hh;
  g.cy = (g.ht + g.hb) / 2;
  g.L = r.min.x + g.m;
  g.R = r.max.x - g.m;
  g.W = g.R - g.L;
  g.wide = g.W > 1180;
  return g;
}

float separator_y(const HeaderGeom& g) { return std::round(g.hb + (g.compact ? 3.0f : 6.0f)) + 0.5f; }

ui::Rect body_rect(const HeaderGeom& g, ui::Rect r) {
  return {{g.L, g.hb + (g.compact ? 7.0f : 12.0f)}, {g.R, r.max.y - g.m}};
}

float meter_fill(float peak) {
  // Written as a comparison so that a peak that is not a number reads as silence.
  const float p = peak > 1e-7f ? peak : 1e-7f;
  // A peak of 0.5 is about -6 dB, which gives 42 / 48 of the bar, some 40 points. The 1e-7 floor
  // above keeps log10 away from zero.
  return kMeterWidth * std::clamp((20.0f * std::log10(p) + 48.0f) / 48.0f, 0.0f, 1.0f);
}

ui::Color meter_colour(float peak) {
  if (peak > 0.9f) return palette::kOndrilMeterHot;
  if (peak > 0.5f) return style::HIGHLIGHT;
  return style::ACCENT;
}

void level_meters(ui::Painter& p, const HeaderGeom& g, std::span<const float, 2> peaks) {
  const float x0 = g.R - kMeterWidth;
  const float tops[2] = {g.cy - 9, g.cy + 1};
  for (size_t i = 0; i < 2; ++i) {
    const ui::Rect bar{{x0, tops[i]}, {g.R, tops[i] + 7}};
    p.rect_filled(bar, 2, style::WELL);
    const float w = meter_fill(peaks[i]);
    if (w > 0) p.rect_filled({bar.min, {x0 + w, bar.max.y}}, 2, meter_colour(peaks[i]));
  }
}

// The finite test and the clamp come before the cast because converting a NaN or an out-of-range
// value to int is undefined. 0 gives 1 dot, 3.7 gives 3.
int voice_dots(double voices) {
  if (!std::isfinite(voices)) return 1;
  return int(std::clamp(std::trunc(voices), 1.0, 16.0));
}

void read_tap(dsp::tap::FxTap* tap, std::span<float, 2> peaks, std::span<const float, 4> macros, Live& live) {
  live.vals.fill(0.0f);
  if (tap) {
    live.voices = tap->load(meter::kSounding);
    live.cpu = tap->load(meter::kLoad);
    const int words[2] = {meter::kPeakLeft, meter::kPeakRight};
    // `peaks` outlives the frame, so its old value decays here: after 0.8, a new reading of 0.5
    // shows 0.72.
    for (size_t i = 0; i < 2; ++i) peaks[i] = std::max(tap->take(words[i]), peaks[i] * 0.9f);
    for (size_t s = 0; s < kSources; ++s) live.vals[s] = tap->load(meter::kFirstSource + int(s));
    return;
  }
  live.voices = live.cpu = 0.0f;
  for (float& p : peaks) p *= 0.85f;
  // Entries 15 to 18 take the macros; the others stay at the 0 filled in above.
  for (size_t k = 0; k < 4; ++k) live.vals[15 + k] = macros[k];
}

void drag_overlay(ui::Painter& top, const SrcDrag& drag, ui::Vec2 pointer) {
  const ui::Color c = style::src_col(int(drag.source));
  top.line(drag.start, pointer, style::at_alpha(c, 204), 1.5f);
  top.circle_filled(pointer, 9, style::at_alpha(c, 45));
  style::spaced(top, ui::Anchor::left_center(), src_short(drag.source), c, {pointer.x + 12, pointer.y - 10}, 8.8f, 1.0f);
}

void end_drags(OndrilUi& st, const ui::Input& in) {
  const bool up = in.released || !(in.primary_down || in.secondary_down);
  if (!up) return;
  // A drag whose start is still (0, 0) survives the release, and `ondril_panel` draws no overlay
  // for it.
  if (st.src_drag && (st.src_drag->start.x != 0 || st.src_drag->start.y != 0)) st.src_drag.reset();
  st.rack_drag.reset();
}

namespace detail {

float name_box_width(const HeaderGeom& g, float x, float n_reserve, float wm) {
  if (g.compact) return std::clamp(g.R - (x + 54) - 100, 90.0f, 260.0f);
  const float r = g.wide ? 300.0f : 70.0f;
  // The sum in brackets keeps room for the header's right part. In an 800-point view with x = 48,
  // g.R is 790 and 790 - 102 - 470 - 80 leaves a box of 138 points.
  return std::clamp(g.R - (x + 54) - (r + wm + 20 + n_reserve + 18) - 80, 120.0f, 250.0f);
}

void name_box(ui::Painter& p, ui::Rect box, std::string_view name, bool open, bool hovered, bool compact) {
  p.rect_filled(box, 5, open ? style::at_alpha(style::ACCENT, 30) : hovered ? style::FILL_HOT : style::FILL);
  p.rect(box, 5, open ? style::at_alpha(style::ACCENT, 153) : style::LINE, 1);
  widgets::text_clipped(p, {{box.min.x + 10, box.min.y}, {box.max.x - 18, box.max.y}}, name, style::TEXT,
                        compact ? 12.0f : 13.5f);
  const float c = box.centre().y, right = box.max.x;
  const ui::Vec2 chevron[3] = {{right - 13.5f, c - 1.5f}, {right - 10, c + 2}, {right - 6.5f, c - 1.5f}};
  p.polyline(chevron, false, style::TEXT_DIM, 1);
}

float readouts(ui::Painter& p, const HeaderGeom& g, float e, const Live& live, double voices) {
  const float cy = g.cy;
  char buf[32];
  const auto end = fmt::format_to_n(buf, sizeof buf, "{:.1f}%", live.cpu * 100.0f);
  const ui::Rect cpu = widgets::num(p, {e, cy}, ui::Anchor::right_center(), std::string_view(buf, end.out), 10,
                                    style::TEXT_DIM);
  const ui::Rect cpu_label =
      style::spaced(p, ui::Anchor::right_center(), "CPU", style::TEXT_FAINT, {cpu.min.x - 5, cy}, 8.8f, 1.6f);
  const float c = cpu_label.min.x - 14;
  const int d = voice_dots(voices);
  // `voices` sets how many dots there are, `live.voices` how many are lit: 8 and 3 light the
  // leftmost three of eight.
  for (int k = 0; k < d; ++k)
    p.circle_filled({c - 6.0f * float(d) + 6.0f * float(k) + 3, cy}, 2,
                    float(k) < live.voices ? style::HIGHLIGHT : style::LINE_HOT);
  const ui::Rect label = style::spaced(p, ui::Anchor::right_center(), "VOICES", style::TEXT_FAINT,
                                       {c - 6.0f * float(d) - 6, cy}, 8.8f, 1.6f);
  return label.min.x - 16;
}

void info_area(ui::Painter& p, const HeaderGeom& g, float a, float e, std::string_view preset) {
  const std::optional<size_t> k = factory_index(preset);
  if (k) {
    // A factory preset with too little room draws nothing; it must not fall through to the label
    // for user presets.
    if (e - a <= 70) return;
    const dsp::ondril::presets::Preset& pr = dsp::ondril::presets::all()[*k];
    std::string caps(pr.category);  // category names are short: no allocation
    for (char& ch : caps)
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    const ui::Rect cat = style::spaced(p, ui::Anchor::left_center(), caps, style::ACCENT, {a, g.cy}, 8.8f, 1.6f);
    if (e - cat.max.x > 80)
      widgets::text_clipped(p, {{cat.max.x + 10, g.ht}, {e, g.hb}}, pr.description, style::TEXT_DIM, 11);
    return;
  }
  if (e - a > 90 && preset != "Init")
    style::spaced(p, ui::Anchor::left_center(), "YOUR PRESET", style::MACRO, {a, g.cy}, 8.8f, 1.6f);
}

}  // namespace detail

}  // namespace ondril
