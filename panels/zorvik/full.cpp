/*
 * Computes the rectangles of the full view's two bands and supplies the arithmetic and painting
 * behind its mod wheel, mixer faders and envelope meters. The upper band is laid out first,
 * because its y1 is where full_lower starts. For the wheel and the faders, the card templates turn
 * a drag into a value with wheel_map or fader_map, then pass that value to the matching draw
 * function. Nothing is kept between frames: places come from the rectangle passed in, values from
 * the caller.
 */
#include "panels/zorvik/full.h"

#include "panels/kit/fmt.h"

namespace zorvik {

namespace {

constexpr float kGap = 8;
constexpr float kControlW = 128, kMixerW = 150, kOutputW = 150;

}  // namespace

// ---- layout ----

FullUpper full_upper(ui::Rect b, bool seq_wide) {
  const float W = b.width(), H = b.height();
  FullUpper u;
  // The floors win in a low body: at H = 500 the band is 330 high, or 300 beside a wide pattern
  // view, instead of 280 or 220.
  u.y1 = b.min.y + (seq_wide ? std::max(0.44f * H, 300.0f) : std::max(0.56f * H, 330.0f));
  // Below 1000 points the oscillators give up width first, down to the 240 their card takes in
  // the medium layout, so that the five columns end inside the body from kMinFullWidth on.
  const float fixed = kControlW + kMixerW + kOutputW + 4 * kGap;
  // The other three columns and the gaps take 460 points. At W = 1400 the oscillators get 350 and
  // the filter 590; at 1000 they get 300 and 240; at 940 both stand at 240 and the row exactly
  // fills the body.
  const float wo = std::min(std::clamp(0.25f * W, 300.0f, 380.0f), std::max(W - fixed - 240, 240.0f));
  const float wf = std::max(W - fixed - wo, 240.0f);
  float x = b.min.x;
  // Each call moves x on, so the columns have to be requested from left to right.
  auto column = [&](float w) {
    const ui::Rect r{{x, b.min.y}, {x + w, u.y1}};
    x += w + kGap;
    return r;
  };
  u.control = column(kControlW);
  u.oscillators = column(wo);
  u.mixer = column(kMixerW);
  u.filter = column(wf);
  u.output = column(kOutputW);
  return u;
}

FullLower full_lower(ui::Rect b, float y1, bool seq_wide) {
  const float W = b.width(), top = y1 + kGap;
  FullLower l;
  // The pattern card gets what is left over: at W = 1000 the envelopes take 330 and the modulation
  // card 300, which leaves 354 after two gaps.
  const float we = seq_wide ? std::max(0.3f * W, 320.0f) : std::max(0.32f * W, 330.0f);
  l.envelopes = {{b.min.x, top}, {b.min.x + we, b.max.y}};
  float x = l.envelopes.max.x + kGap;
  if (!seq_wide) {
    l.modulation = ui::Rect{{x, top}, {x + std::max(0.27f * W, 300.0f), b.max.y}};
    x = l.modulation->max.x + kGap;
  }
  l.pattern = {{x, top}, {b.max.x, b.max.y}};
  return l;
}

// ---- CONTROL ----

const std::array<std::string_view, 2> kGlideModes{"Always", "Legato"};
const std::array<std::string_view, 2> kGlideCurves{"Lin", "Exp"};
const std::array<std::string_view, 2> kEnvTriggers{"Retrig", "Legato"};
const std::array<std::string_view, 3> kPriorities{"Last", "Low", "High"};

WheelLayout wheel_layout(ui::Rect c) {
  const float x0 = c.min.x + 6, y0 = c.min.y + 77 + 56;
  // The 62 points kept free below hold the wheel's caption and the two choice rows, which begin 44
  // above the bottom. Content 300 high gives a strip of 105.
  const float hw = std::clamp(c.max.y - y0 - 62, 60.0f, 220.0f);
  return {{{x0, y0}, {x0 + 26, y0 + hw}}, (x0 + 26) + 0.55f * (c.max.x - x0 - 26)};
}

// Screen y grows downward, hence the subtraction: 50 points up on a strip of 200 adds 0.25, or
// 0.0625 when fine. The floor under hw avoids a division by zero.
double wheel_map(double start, float dy, float hw, bool fine) {
  const double move = double(dy) / std::max(double(hw), 1e-6) * (fine ? 0.25 : 1.0);
  return std::clamp(start - move, 0.0, 1.0);
}

// At v = 0.5, r is 1.5 and each ridge sits half a spacing on. When the fraction wraps to 0, ridge
// i lands where ridge i - 1 started, so the roll shows no jump.
float ridge_place(double v, int i) {
  const double r = 3 * v;
  return float((r - std::floor(r) + double(i)) / 14);
}

ui::Color ridge_colour(float t) {
  // k is 1 at the middle and 0 at both ends. The max keeps rounding from giving pow a negative
  // base, which would yield NaN.
  const float k = std::pow(std::max(1 - std::fabs(2 * (t - 0.5f)), 0.0f), 0.6f);
  auto c = [](float v) { return uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); };
  return ui::Color::rgb(c(32 + 58 * k), c(26 + 48 * k), c(22 + 41 * k));
}

void wheel_draw(ui::Painter& p, ui::Rect s, double v) {
  // Needed before ridge_place, where an infinite v would turn into NaN coordinates; the clamp
  // further down would let NaN through as well.
  if (!std::isfinite(v)) v = 0;
  const float x0 = s.min.x, y0 = s.min.y, hw = s.height();
  p.rect_filled(s, 5, palette::kZorvikWell);
  for (int i = 0; i < 14; ++i) {
    const float t = ridge_place(v, i), yy = y0 + 3 + (hw - 6) * t;
    p.line({x0 + 4, yy}, {x0 + 22, yy}, ridge_colour(t), 1.2f);
  }
  const float level = float(std::clamp(v, 0.0, 1.0));
  // The bar stands 4 points to the right of the 26 point strip, outside its rectangle, and grows
  // from the bottom.
  p.rect_filled({{x0 + 30, y0 + hw - (hw - 4) * level}, {x0 + 33, y0 + hw}}, 1, kWheelCopper);
  p.rect(s, 5, palette::kZorvikBorder, 1);
  widgets::caps(p, {x0 + 13, y0 + hw + 10}, ui::Anchor::center(), "MOD", palette::kZorvikQuiet);
}

// ---- MIXER ----

const std::array<MixRow, 6> kMixRows{{
    {"mix_osc1", "OSC 1", palette::kZorvikLamp},
    {"mix_osc2", "OSC 2", palette::kZorvikAmber},
    {"mix_osc3", "OSC 3", palette::kZorvikRed},
    {"mix_sub", "SUB", kWheelCopper},
    {"mix_noise", "NOISE", palette::kZorvikQuiet},
    {"feedback", "FEEDBACK", palette::kZorvikOrange},
}};
const std::array<std::string_view, 2> kSubOctaves{"-1", "-2"};
const std::array<std::string_view, 2> kSubWaves{"Sq", "Sin"};
const std::array<std::string_view, 2> kNoiseTypes{"White", "Pink"};

// The 44 points kept back cover the two rows of choices, 40 high with their gap, and 4 points
// above them.
float mix_row_height(ui::Rect c) { return (c.height() - 44) / 6; }

double fader_map(double start, float dx, float width, bool fine) {
  const double move = double(dx) / std::max(double(width), 1e-6) * (fine ? 0.25 : 1.0);
  return std::clamp(start + move, 0.0, 1.0);
}

// Rounded to the fader's quantum first: a live 0.57 would print as 56.99999999999999 otherwise.
std::string fader_text(double v) { return kit::shortest(std::round(v * 100)); }

void fader_draw(ui::Painter& p, ui::Rect band, const MixRow& row, double value, bool hot) {
  const float cy = band.centre().y, L = band.min.x, W = band.width();
  const float v = std::isfinite(value) ? float(std::clamp(value, 0.0, 1.0)) : 0.0f;
  p.rect_filled({{L, cy + 1}, {band.max.x, cy + 7}}, 3, palette::kZorvikWell);
  // A fill of half a point or less is skipped, so a fader at zero shows the bare track and its
  // handle.
  if (W * v > 0.5f) {
    p.rect_filled({{L - 1.5f, cy - 0.5f}, {L + W * v + 1.5f, cy + 8.5f}}, 4, at_opacity(row.colour, 35));
    p.rect_filled({{L, cy + 1}, {L + W * v, cy + 7}}, 3, hot ? lighten(row.colour, 0.2f) : row.colour);
  }
  const ui::Vec2 at{L + W * v, cy + 4};
  p.circle_filled(at, 5, hot ? palette::kZorvikBright : palette::kZorvikHandle);
  p.circle(at, 5, palette::kZorvikOutline, 1);
}

// ---- OUTPUT ----

void envelope_meters(ui::Painter& p, ui::Rect c, float amp, float filter) {
  p.rect_filled({{c.min.x, c.max.y - 52}, c.max}, 5, palette::kZorvikWell);
  const float ya = c.max.y - 38;
  struct Meter {
    std::string_view label;
    float level;
    ui::Color colour;
  };
  const std::array<Meter, 2> meters{{{"AMP", amp, palette::kZorvikBright}, {"FILTER", filter, palette::kZorvikOrange}}};
  for (size_t i = 0; i < meters.size(); ++i) {
    const float y = ya + 20 * float(i);
    widgets::caps(p, {c.min.x + 8, y}, ui::Anchor::left_center(), meters[i].label, palette::kZorvikDim);
    const ui::Rect track{{c.min.x + 54, y - 3}, {c.max.x - 8, y + 3}};
    p.rect_filled(track, 2, palette::kZorvikGrid);
    // A NaN level passes through the clamp, but then fails the w > 0 test and paints nothing.
    const float w = track.width() * std::clamp(meters[i].level, 0.0f, 1.0f);
    if (w > 0) p.rect_filled({track.min, {track.min.x + w, track.max.y}}, 2, meters[i].colour);
  }
}

}  // namespace zorvik
