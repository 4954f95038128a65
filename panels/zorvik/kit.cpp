/*
 * Holds the parts that the synth's cards are built from: parameter row lookup, the mapping between
 * a value and its 0..1 position, value text, and the painting of knobs, keyboard, waveforms,
 * choices, lamps and card frames. norm and denorm are inverses, and knob_draw works in positions,
 * which angle turns into places on the dial. seg_at and lamp_at sense the pointer and paint in one
 * call, but only report what happened; applying a change is left to the caller. No state is kept
 * here between calls.
 */
#include "panels/zorvik/kit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/zorvik/choices.h"
#include "engine/dsp/zorvik/params.h"
#include "panels/kit/fmt.h"
#include "panels/param/units.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/widgets/text.h"
#include "panels/zorvik_mark/mark.h"

namespace zorvik {

namespace {

using ui::Color;
using ui::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;

// The knob's own colours.
constexpr Color kKnobBody = Color::rgb(43, 36, 32), kKnobBodyHot = Color::rgb(58, 49, 43);
constexpr Color kKnobGrip = Color::rgb(26, 21, 18);
constexpr Color kKnobCap = Color::rgb(37, 31, 27), kKnobCapHot = Color::rgb(51, 43, 38);
constexpr Color kKnobCapEdge = Color::rgb(63, 53, 46);
constexpr Color kKnobShadow{0, 0, 0, 150};
// The keyboard's keys.
constexpr Color kWhiteKey = Color::rgb(207, 195, 182), kBlackKey = Color::rgb(28, 23, 20);
// The unbound choice's selected segment.
constexpr SegLook kSegLook{Color::rgb(103, 81, 46), Color::rgb(187, 144, 73), Color::rgb(250, 219, 164)};

// With y growing downward, a rising angle turns clockwise and 1.5 pi points straight up, which is
// where angle(0.5) lands. The dial runs from 0.75 pi at lower left to 2.25 pi at lower right.
Vec2 polar(Vec2 c, float angle, float r) { return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)}; }

// An opaque rectangle with only its top (or bottom) corners rounded: the rounded rectangle with
// its other half covered square.
void rect_round_top(ui::Painter& p, ui::Rect r, float radius, Color c) {
  p.rect_filled(r, radius, c);
  // The min keeps this cover from turning inside out when the rectangle is lower than the radius.
  // The two fills overlap, so a translucent colour would come out darker or denser where they
  // meet.
  p.rect_filled({{r.min.x, std::min(r.min.y + radius, r.max.y)}, r.max}, 0, c);
}
void rect_round_bottom(ui::Painter& p, ui::Rect r, float radius, Color c) {
  p.rect_filled(r, radius, c);
  p.rect_filled({r.min, {r.max.x, std::max(r.max.y - radius, r.min.y)}}, 0, c);
}

bool black(int note) {
  // In C++ the remainder keeps the sign of the note, so 12 is added before the second one: note -2
  // gives 10, a black key, instead of -2.
  const int pc = (note % 12 + 12) % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// "{}" of a value rounded to its row's drag quantum, and "{:+}" of it.
std::string shortest_q(const dsp::ParamSpec& row, double v, double scale, bool sign) {
  // The quantum applies to the value in the row's own units, so rounding has to come before the
  // scale, for instance the 100 of a percentage.
  const std::string t = kit::shortest(kit::Fmt::quant(param::quant_kind(row), v) * scale);
  return sign && t.front() != '-' ? "+" + t : t;
}

}  // namespace

// ---- colours ----

Color lighten(Color c, float f) { return ui::mix(c, palette::kWhite, f); }

// The opacity o replaces whatever alpha c had. It is rounded down, so 0.5 becomes 127, and
// anything below 1/255, as well as NaN or infinity, gives the default Color.
Color alpha(Color c, float o) {
  if (!std::isfinite(o)) o = 0;
  const int a = int(std::floor(std::clamp(o, 0.0f, 1.0f) * 255));
  if (a == 0) return Color{};
  return ui::at_opacity(Color::rgb(c.r, c.g, c.b), uint8_t(a));
}

// ---- rows ----

const dsp::ParamSpec* spec(std::string_view name) {
  // The pointer leads into the shared PARAMS table and is not the caller's to free. An unknown
  // name gives null, which callers have to check, as qw_mixer does.
  const std::optional<size_t> i = dsp::zorvik::index(name);
  return i ? &dsp::zorvik::PARAMS[*i] : nullptr;
}

// Frequencies are spaced by ratio and times by cube root, giving the low end more travel. In a 20
// to 20000 Hz row, 632 Hz sits at about 0.5; in a 0 to 1000 ms row, 125 ms does. A Hz row whose
// minimum is not positive falls back to linear, since the logarithm needs a positive ratio.
double norm(const dsp::ParamSpec& row, double x) {
  x = std::min(std::max(x, row.min), row.max);
  if (row.unit == "Hz" && row.min > 0) return std::log(x / row.min) / std::log(row.max / row.min);
  // The floor on the span gives position 0, not a division by zero, for a row whose minimum equals
  // its maximum.
  const double f = (x - row.min) / std::max(row.max - row.min, 1e-12);
  return row.unit == "ms" ? std::cbrt(f) : f;
}

// Each branch undoes the one in norm and must change along with it, or a value would shift on its
// way to a position and back. With the rows above, 0.5 returns 632 Hz and 125 ms.
double denorm(const dsp::ParamSpec& row, double p) {
  p = std::min(std::max(p, 0.0), 1.0);
  if (row.unit == "Hz" && row.min > 0) return row.min * std::pow(row.max / row.min, p);
  if (row.unit == "ms") return row.min + p * p * p * (row.max - row.min);
  return row.min + p * (row.max - row.min);
}

// The unit picks the format, and large values move to the next unit: 1500 Hz reads in kHz with two
// decimals, 1500 ms in seconds.
std::string fmt_val(const dsp::ParamSpec& row, double v) {
  const std::string_view u = row.unit;
  if (u == "Hz") return v < 1000 ? shortest_q(row, v, 1, false) + " Hz" : kit::fixed(v / 1000, 2) + " kHz";
  if (u == "ms") {
    if (v < 10) return kit::fixed(v, 1) + " ms";
    if (v < 1000) return shortest_q(row, v, 1, false) + " ms";
    return kit::fixed(v / 1000, 2) + " s";
  }
  if (u == "dB") return kit::fixed(v, 1, true) + " dB";
  if (u == "st") return shortest_q(row, v, 1, true) + " st";
  if (u == "cents") return shortest_q(row, v, 1, true) + " ct";
  if (u == "enum") {
    // enum_text wants the row's place in the table, so the row is looked up again by name. A value
    // without a text yields an empty string.
    const std::optional<size_t> i = dsp::zorvik::index(row.name);
    const std::optional<std::string_view> t = i ? dsp::zorvik::enum_text(*i, v) : std::nullopt;
    return t ? std::string(*t) : std::string();
  }
  // Rows without a unit are fractions shown as percentages, so 0.57 reads 57%. Those that reach
  // below zero also carry a plus sign.
  if (u.empty()) return shortest_q(row, v, 100, row.min < 0) + "%";
  return kit::fixed(v, 2);
}

// ---- pictures ----

float angle(float p) { return std::clamp(p, 0.0f, 1.0f) * 1.5f * kPi + 0.75f * kPi; }

// Returns n + 1 points with both ends included. n has to be at least 1, because it is the divisor.
std::vector<Vec2> arc_pts(Vec2 c, float r, float a0, float a1, int n) {
  std::vector<Vec2> pts;
  pts.reserve(size_t(std::max(n, 0)) + 1);
  for (int i = 0; i <= n; ++i) pts.push_back(polar(c, a0 + (a1 - a0) * float(i) / float(n), r));
  return pts;
}

// v is the position shown, f the position the coloured arc starts from and d the place of the
// optional dot. The layers go from back to front: track, arc, dot, shadow, body, grip, cap,
// pointer.
void knob_draw(ui::Painter& p, Color colour, bool hot, bool show_dot, Vec2 c, float size, float v, float f, float d) {
  const float w = std::clamp(0.085f * size, 2.2f, 4.0f);
  const float R = size / 2 - w / 2;
  p.polyline(arc_pts(c, R, 0.75f * kPi, 2.25f * kPi, 68), false, palette::kZorvikWell, w);

  // Ordering the two ends lets the arc grow either way: with f = 0.5, a v of 0.3 fills from 0.3 up
  // to 0.5.
  const float lo = angle(std::min(v, f)), hi = angle(std::max(v, f));
  if (hi - lo > 0.02f) {
    // One segment per 0.07 radians at most, so a full sweep of 4.71 takes 68, as many as the track
    // beneath it.
    const std::vector<Vec2> arc = arc_pts(c, R, lo, hi, std::max(int(std::ceil((hi - lo) / 0.07f)), 2));
    p.polyline(arc, false, zorvik::at_opacity(colour, 40), w + 2.5f);
    p.polyline(arc, false, hot ? zorvik::lighten(colour, 0.2f) : colour, w - 0.6f);
  }
  if (show_dot) p.circle_filled(polar(c, angle(d), R), 0.55f * w, palette::kZorvikAmber);

  // The body stops 3 points inside the track's inner edge. For size 46, w is 3.91, R about 21 and
  // B about 16, which gives 25 grip lines.
  const float B = R - w / 2 - 3;
  p.circle_filled({c.x, c.y + 2}, B + 1, kKnobShadow);
  p.circle_filled(c, B, hot ? kKnobBodyHot : kKnobBody);
  const int m = std::clamp(int(std::floor(1.6f * B)), 14, 40);
  for (int i = 0; i < m; ++i) {
    const float a = 2 * kPi * float(i) / float(m);
    p.line(polar(c, a, B - 2.4f), polar(c, a, B - 0.6f), kKnobGrip, 1.0f);
  }
  p.circle_filled(c, B - 3.2f, hot ? kKnobCapHot : kKnobCap);
  p.circle(c, B - 3.2f, kKnobCapEdge, 1.0f);

  const float a = angle(v);
  const Vec2 tip = polar(c, a, B - 4.5f);
  p.line(polar(c, a, 0.2f * B), tip, hot ? palette::kWhite : palette::kZorvikBright, std::clamp(0.05f * size, 1.6f, 2.6f));
  p.circle_filled(tip, std::clamp(0.045f * size, 1.5f, 2.8f), colour);
}

void keyboard(ui::Painter& p, ui::Rect r, int low, int high, bool show, int active, Color colour) {
  std::vector<int> whites;
  for (int n = low; n <= high; ++n)
    if (!black(n)) whites.push_back(n);
  // Without this, a range holding no white key would divide the width by zero below.
  if (whites.empty()) return;
  const float k = r.width() / float(whites.size());
  for (size_t j = 0; j < whites.size(); ++j) {
    const int n = whites[j];
    const bool lit = show && n == active;
    const ui::Rect key{{r.min.x + float(j) * k, r.min.y}, {r.min.x + float(j) * k + k - 1, r.max.y}};
    rect_round_bottom(p, key, 3, lit ? colour : kWhiteKey);
    if (lit) p.rect_filled({{key.min.x - 2, key.min.y - 2}, {key.max.x + 2, key.max.y + 2}}, 4, zorvik::at_opacity(colour, 63));
    // Each C is labelled with its octave: note 60 gives 60 / 12 - 1, so C4.
    if ((n % 12 + 12) % 12 == 0)
      widgets::num(p, {(key.min.x + key.max.x) / 2, r.max.y - 7}, ui::Anchor::center(), "C" + std::to_string(n / 12 - 1),
                   8, lit ? palette::kZorvikGround : palette::kZorvikDim);
  }
  // Black keys need a second pass so that they lie over the white ones. Each is found through the
  // white key a semitone below and centred on that key's right edge, so the range should start on
  // a white key.
  for (size_t j = 0; j < whites.size(); ++j) {
    const int t = whites[j] + 1;
    if (t > high || !black(t)) continue;
    const float x = r.min.x + k * float(j + 1) - 0.3f * k;
    rect_round_bottom(p, {{x, r.min.y}, {x + 0.6f * k, r.min.y + 0.6f * r.height()}}, 2,
                      show && t == active ? colour : kBlackKey);
  }
}

void wave_line(ui::Painter& p, ui::Rect r, const Wave& wv, Color colour, bool glow) {
  std::vector<Vec2> pts;
  pts.reserve(97);
  const float cy = r.centre().y;
  for (int i = 0; i <= 96; ++i) {
    const float c = float(i) / 96;
    // The picture spans one and a half cycles and starts a quarter of the way into one; ps is the
    // phase within the cycle.
    const float ph = 1.5f * c + 0.25f, ps = ph - std::floor(ph);
    float v = wv.saw > 0 ? wv.saw * (2 * ps - 1) : 0.0f;
    // Subtracting 2 * pw - 1, the mean of the pulse, centres it on zero: at pw = 0.25 it swings
    // between 1.5 and -0.5.
    if (wv.pulse > 0) v += wv.pulse * ((ps < wv.pw ? 1.0f : -1.0f) - (2 * wv.pw - 1));
    if (wv.tri > 0) v += wv.tri * (1 - 4 * std::fabs(ps - 0.5f));
    // At the limit the curve reaches 1.3 * 0.36, about 0.47 of the height from the centre, so its
    // points stay inside the rectangle even when several shapes add up.
    v = std::clamp(v, -1.3f, 1.3f);
    pts.push_back({r.min.x + c * r.width(), cy - v * 0.36f * r.height()});
  }
  if (glow) p.polyline(pts, false, ui::at_opacity(colour, 45), 4.0f);
  p.polyline(pts, false, colour, colour.a == 0 ? 0.0f : 1.6f);
}

// ---- unbound controls and frames ----

SegLook seg_look() { return kSegLook; }

// Reports a segment only when it is clicked and not already selected, so a result always means a
// change. The drawing still shows the old choice in that call; the caller stores the new index and
// passes it in next time.
std::optional<size_t> seg_at(const ui::Ui& ui, ui::Rect r, ui::Id id, std::span<const std::string_view> options,
                             size_t selected, const SegLook& look) {
  ui::Painter& p = ui.painter();
  p.rect_filled(r, 4, palette::kZorvikWell);
  std::optional<size_t> clicked;
  if (options.empty()) return clicked;
  const float w = r.width() / float(options.size());
  const float size = std::clamp(r.height() / 2, 9.0f, 11.5f);
  for (size_t i = 0; i < options.size(); ++i) {
    // The inset of 1.5 on each side leaves 3 points of well between neighbours, where a click hits
    // no segment.
    const ui::Rect s{{r.min.x + float(i) * w + 1.5f, r.min.y + 1.5f}, {r.min.x + float(i + 1) * w - 1.5f, r.max.y - 1.5f}};
    const ui::Response resp = ui::sense(ui, s, id.with(i), ui::Focus::Take);
    Color text = palette::kZorvikQuiet;
    if (i == selected) {
      p.rect_filled(s, 3, look.fill);
      p.rect(s, 3, look.outline, 1.0f);
      text = look.label;
    } else if (resp.hovered) {
      p.rect_filled(s, 3, palette::kZorvikRaised);
      text = palette::kZorvikBright;
    }
    widgets::text(p, s.centre(), ui::Anchor::center(), options[i], size, text);
    if (resp.clicked && i != selected) clicked = i;
  }
  return clicked;
}

// The lamp does not flip itself: `on` is only read, and the caller acts on the returned response.
// Sensing comes first because the fill depends on hovering.
ui::Response lamp_at(const ui::Ui& ui, ui::Rect r, ui::Id id, std::string_view label, bool on, Color colour) {
  const ui::Response resp = ui::sense(ui, r, id, ui::Focus::Take);
  ui::Painter& p = ui.painter();
  p.rect_filled(r, 4, resp.hovered ? palette::kZorvikRaised : palette::kZorvikWell);
  p.rect(r, 4, on ? zorvik::mix(palette::kZorvikBorder, colour, 0.7f) : palette::kZorvikBorder, 1.0f);
  const Vec2 dot{r.min.x + 9, r.centre().y};
  if (on) {
    p.circle_filled(dot, 5, zorvik::at_opacity(colour, 63));
    p.circle_filled(dot, 2.8f, colour);
  } else {
    p.circle_filled(dot, 2.8f, palette::kZorvikUnlit);
  }
  if (!label.empty()) {
    // A label longer than the lamp's room is set smaller, down to 8 points, so that it ends
    // inside the lamp's edge.
    const float room = r.max.x - 3 - (r.min.x + 17);
    // The size falls in half point steps, exact in binary, so the loop ends at 8 precisely even if
    // the label is still too wide.
    float size = 10.5f;
    while (size > 8.0f && widgets::text_width(p, label, size) > room) size -= 0.5f;
    widgets::text(p, {r.min.x + 17, r.centre().y}, ui::Anchor::left_center(), label, size,
                  on ? palette::kZorvikBright : palette::kZorvikQuiet);
  }
  return resp;
}

ui::Rect card(ui::Painter& p, ui::Rect r, std::string_view title, Color colour) {
  p.rect_filled(r, 7, palette::kZorvikCard);
  rect_round_top(p, {r.min, {r.max.x, r.min.y + 26}}, 7, palette::kZorvikRaised);
  // This outline lies one point outside r, so neighbouring cards need a gap between them.
  p.rect({{r.min.x - 1, r.min.y - 1}, {r.max.x + 1, r.max.y + 1}}, 7, palette::kZorvikOutline, 1.0f);
  p.rect(r, 7, palette::kZorvikBorder, 1.0f);
  p.rect_filled({{r.min.x + 10, r.min.y + 9}, {r.min.x + 13, r.min.y + 18}}, 1, colour);
  widgets::caps(p, {r.min.x + 19, r.min.y + 13.5f}, ui::Anchor::left_center(), title, palette::kZorvikQuiet);
  // The content starts 2 points below the 26 point title band. A card of 300 by 200 leaves 280 by
  // 164, and the card templates place their controls relative to this rectangle.
  return {{r.min.x + 10, r.min.y + 28}, {r.max.x - 10, r.max.y - 8}};
}

void mark(const ui::Ui& ui, ui::Rect rect) { zorvik_mark::paint(ui, rect); }

}  // namespace zorvik
