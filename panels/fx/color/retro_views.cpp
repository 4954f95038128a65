/*
 * Computes the panel's layout, turns the settings into picture points and paints one module card
 * at a time. `retro_card` takes the module's effective amount, then fetches most pictures through
 * `cached`, which runs the matching builder when the stored hash no longer fits. The space bars
 * are computed on each draw, and the wobble card prefers the tap's live ring over its computed
 * picture. The cached builders depend on nothing but their arguments, so whatever a builder reads
 * must also go into `retro_hash`, or a stale picture stays on screen.
 */
#include "panels/fx/color/retro_views.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/color/retro.h"
#include "panels/fx/dynamics/filters_db.h"
#include "panels/fx/fx.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/freq_axis.h"
#include "panels/kitx/meters.h"
#include "panels/param/widgets.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::color {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr size_t kTraceLength = 160;  // values of the live wobble trace

// The pictures' generator: xorshift on 32 bits from one seed on every build, so that a rebuilt
// noise picture is the same picture. Values in -1..1.
struct Xorshift {
  // The seed must not be zero: shifts and xors of zero give zero again, and the sequence would
  // stay there.
  uint32_t x = 0x12345678u;
  float operator()() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^23 gives 0 to
    // just under 2, and the subtraction centres that on zero.
    return float(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
  }
};

// A picture's vertical scale of a 0..1 amount: a quarter of the height at 0, all of it at 1.
float reach(float a) { return std::min(a, 1.0f) * 0.75f + 0.25f; }

// A negative width becomes 0 before the conversion to an unsigned count, where it would be out of
// range.
size_t columns(ui::Rect P) { return size_t(std::max(std::floor(P.width()), 0.0f)); }

void note(ui::Painter& p, ui::Vec2 at, ui::Anchor anchor, std::string_view text, ui::Color color) {
  widgets::num(p, at, anchor, text, 8.5f, color);
}

}  // namespace

RetroLayout retro_layout(const dynamics::FrameLayout& f) {
  const float x0 = f.graph.min.x, y0 = f.graph.min.y, x1 = f.graph.max.x, y1 = f.graph.max.y;
  RetroLayout l;
  // Six cards leave five gaps of 6, hence the 30. A graph 630 wide gives cards of 100 starting at
  // 0, 106, 212 and so on, the last ending at 630.
  const float w = (x1 - x0 - 30) / 6;
  l.knob = std::min(f.knob, 0.42f * w);
  l.knob_y = y1 - l.knob / 2 - 30;
  l.label_y = y0 + 13;
  for (size_t i = 0; i < l.cards.size(); ++i) {
    const float left = x0 + float(i) * (w + 6);
    l.cards[i] = {{left, y0}, {left + w, y1}};
    // The bottom edge lies 10 above the top of a knob of size `l.knob` centred on `knob_y`. A low
    // graph can make this rectangle flat or inverted, which `retro_card` checks before it draws.
    l.pictures[i] = {{left + 6, y0 + 24}, {left + w - 6, y1 - l.knob - 40}};
  }
  const ui::Rect& s = f.strip;
  const float h = f.knob;
  const float yd = s.min.y + 8 + h / 2 - 9;
  l.noise_caption = {s.min.x + 11, yd - 8};
  l.noise_type = {{s.min.x + 10, yd}, {s.min.x + 106, yd + 22}};
  // The first 114 units hold the drop-down, and the rest is split into seven equal cells with a
  // knob at each centre. A strip 814 wide gives cells of 100 and centres at 164, 264, up to 764.
  const float c = (s.max.x - s.min.x - 114) / 7;
  for (size_t j = 0; j < l.strip_x.size(); ++j) l.strip_x[j] = s.min.x + 114 + c * (float(j) + 0.5f);
  l.strip_y = s.min.y + 10 + 0.4f * h;
  l.strip_size = 0.8f * h;
  return l;
}

// The cap at 3 keeps the result a valid index into the four noise names and captions.
uint8_t noise_index(double value) { return uint8_t(std::min<size_t>(param::choice_index(value), 3)); }

std::string tone_text(double tone) {
  // The sign is flipped so that the word carries the direction: -0.35 reads "dark 35". Exactly
  // -0.02 and 0.02 still read "flat".
  if (tone < -0.02) return "dark " + kit::fixed(-100 * tone, 0);
  if (tone > 0.02) return "thin " + kit::fixed(100 * tone, 0);
  return "flat";
}

std::string bits_text(double bits) { return kit::fixed(bits, 0) + " bit"; }

uint64_t retro_hash(size_t module, const RetroSettings& s, ui::Rect P) {
  // Position counts as well as size, because the stored points are absolute coordinates. The
  // shared settings go into each module's hash, so turning BITS also rebuilds the noise picture.
  const float values[] = {float(module), s.amount[module], float(s.noise_type), s.wobble_rate, s.bits, s.rate,
                          P.min.x,       P.min.y,          P.width(),          P.height()};
  return hkey(values);
}

Points retro_noise(ui::Rect P, float a, uint8_t type) {
  // A width below 1 gives no columns and an empty list, so the division by `n` is not reached.
  const size_t n = columns(P);
  const float yc = P.centre().y, amp = 0.45f * P.height() * reach(a);
  Xorshift r;
  Points out(n);
  for (size_t i = 0; i < n; ++i) {
    const float u = float(i) / float(n);
    float g = 0.0f;
    if (type == 0) {
      // Vinyl: mostly surface noise, now and then a click of either sign.
      const float r1 = r(), r2 = r();
      // `r1` is spread over -1..1, so the share of points that click is half the distance from the
      // threshold to 1: about 3.5 % at amount 0 and 7.5 % at amount 1.
      if (r1 > 0.93f - 0.08f * a) {
        // This extra draw happens for clicks alone, so a changed amount also shifts the random
        // sequence for the points after a click. The size is 0.5 to 1, and `r2` gives the sign.
        const float click = 0.5f + 0.5f * std::fabs(r());
        g = r2 < 0 ? -click : click;
      } else
        g = 0.08f * r2;
    } else if (type == 1) {
      g = 0.45f * r();
    } else {
      // Hum: three cycles of 50 Hz across the picture, 3.6 of 60 Hz, with two harmonics.
      const float phi = kTwoPi * u * (type == 2 ? 3.0f : 3.6f);
      // The three weights add up to 0.97, so the sum stays inside the picture's amplitude.
      g = 0.6f * std::sin(phi) + 0.25f * std::sin(2 * phi) + 0.12f * std::sin(3 * phi);
    }
    out[i] = {P.min.x + u * P.width(), yc - g * amp};
  }
  return out;
}

Points retro_wobble(ui::Rect P, float a, float rate) {
  const size_t n = 4 * columns(P);
  const float yc = P.centre().y, h = P.height();
  Points out(n + 1);
  for (size_t i = 0; i <= n; ++i) {
    // With no columns the loop still runs once, and this test avoids dividing by zero.
    const float t = n ? 2.5f * float(i) / float(n) : 0.0f;
    // A fixed flutter of 6.3 Hz under the wow at the set rate, in cents.
    const float d = a * (6.852002f * std::cos(39.584068f * t) + 28.278f * rate * std::cos(kTwoPi * rate * t));
    // 30 cents is full scale. At amount 1 and rate 0.6 the first point has 6.85 + 16.97 = 23.8
    // cents and sits 0.36 of the height above the centre; at that amount, rates above about 0.82
    // reach the clamp.
    out[i] = {P.min.x + float(i) / 4, yc - 0.45f * h * std::clamp(d / 30, -1.0f, 1.0f)};
  }
  return out;
}

Points retro_distort(ui::Rect P, float a) {
  // Drive runs from 1 to 13 while `norm` shrinks to offset part of the added gain: amount 0.5
  // gives drive 4 and norm 0.354.
  const float drive = 1 + 12 * a * a, norm = std::pow(drive, -0.75f);
  const float xc = P.centre().x, yc = P.centre().y, w = P.width(), h = P.height();
  Points out(61);
  for (size_t i = 0; i < out.size(); ++i) {
    const float u = 2 * float(i) / 60 - 1;
    // Amount 0 leaves the straight line. At amount 0.5 the right end is 0.5 + 0.5 * 0.354 *
    // tanh(4), about 0.68.
    const float s = std::clamp((1 - a) * u + a * norm * std::tanh(drive * u), -1.1f, 1.1f);
    out[i] = {xc + 0.45f * w * u, yc - 0.42f * h * s};
  }
  return out;
}

// A rate of 12000 holds each value for 4 samples; 48000 or more gives 1, meaning no repeated
// samples.
float retro_hold(float rate) { return std::max(48000.0f / std::max(rate, 100.0f), 1.0f); }

Points retro_digital(ui::Rect P, float a, float bits, float rate) {
  const size_t n = columns(P);
  // `levels` is the number of quantiser steps per unit of amplitude, so 4 bits give 8 steps, each
  // 0.125 high.
  const float hold = retro_hold(rate), levels = std::exp2(bits - 1);
  const float yc = P.centre().y, h = P.height();
  Points out(n + 1);
  for (size_t i = 0; i <= n; ++i) {
    const float t = n ? 96 * float(i) / float(n) : 0.0f;
    // Moves the time back to the start of its hold period: with a hold of 4, sample 10.5 reads the
    // sine at sample 8.
    const float th = std::floor(t / hold) * hold;
    // Continuing with 4 bits, the sine at sample 8 is 0.779, times 8 is 6.24, which rounds to 6
    // and gives 0.75.
    const float q = std::round(0.9f * std::sin(kTwoPi * th / 48) * levels) / levels;
    const float s = (1 - a) * 0.9f * std::sin(kTwoPi * t / 48) + a * q;
    out[i] = {P.min.x + float(i), yc - 0.45f * h * s};
  }
  return out;
}

Points retro_magnetic(ui::Rect P, float a) {
  const size_t n = columns(P);
  // The device's head bump and top-end loss (dsp::color::retro::Retro::set_magnetic) at 48 kHz.
  const dynamics::FilterRow rows[] = {{dsp::FilterKind::Peaking, 85.0f, 1.1f, 4 * a},
                                      {dsp::FilterKind::LowPass, 20000.0f * std::pow(0.45f, a), 0.6f, 0.0f}};
  std::vector<float> xs(n + 1);
  for (size_t i = 0; i <= n; ++i) xs[i] = P.min.x + float(i);
  // The axis is as wide as the whole number of columns, not as `P`, so the last point falls
  // exactly on 20 kHz.
  const kitx::FreqAxis axis{{P.min, {P.min.x + float(n), P.max.y}}, 20, 20000};
  // With no columns the axis would have zero width, so the filters are skipped and a single 0 dB
  // value matches the one entry in `xs`.
  const std::vector<float> db = n ? dynamics::filters_db(rows, xs, axis, 48000.0f) : std::vector<float>(1, 0.0f);
  const float yc = P.centre().y, h = P.height();
  Points out(n + 1);
  // 12 dB is full scale, so a lift of 4 dB draws 0.15 of the height above the centre.
  for (size_t i = 0; i <= n; ++i) out[i] = {xs[i], yc - 0.45f * h * std::clamp(db[i] / 12, -1.0f, 1.0f)};
  return out;
}

std::array<ui::Rect, 16> retro_space(ui::Rect P, float a) {
  std::array<ui::Rect, 16> bars{};
  const float b = P.width() / 16, base = P.max.y - 2, top = (P.height() - 6) * reach(a);
  for (size_t j = 0; j < bars.size(); ++j) {
    // At full amount in a picture 106 high, bar 0 rises 100 and bar 3 about 39.
    const float rise = top * std::exp(-float(j) / 3.2f);
    bars[j] = {{P.min.x + float(j) * b + 1, base - rise}, {P.min.x + float(j + 1) * b - 1, base}};
  }
  return bars;
}

void retro_card(ui::Painter& p, const RetroLayout& l, size_t module, const RetroSettings& s, bool lit,
                std::string_view instance, const dsp::tap::FxTap* tap) {
  namespace meter = dsp::color::retro::meter;
  const RetroModule& m = kRetroModules[module];
  const ui::Rect card = l.cards[module], P = l.pictures[module];
  const float a = s.amount[module];
  const ui::Color c = lit ? m.color : palette::kTextFaint;
  const ui::Color line = ui::at_opacity(c, lit ? 242 : 127);
  const float yc = P.centre().y, h = P.height();
  // The live marks need a lit card and the device's tap.
  const dsp::tap::FxTap* live = lit ? tap : nullptr;

  kitx::well(p, card);
  // The clip stays pushed through all the branches below, so each path must reach the `pop_clip`
  // at the end; an early return would leave it on the painter.
  p.push_clip(card.inset(1));
  if (lit) p.rect_filled({card.min, {card.max.x, card.min.y + 3}}, 0, ui::at_opacity(m.color, 216));
  widgets::caps(p, {card.min.x + 8, l.label_y}, ui::Anchor::left_center(), m.label, lit ? m.color : palette::kTextDim);
  // Pictures 12 high or less are left out, which also keeps the flat or inverted rectangles of a
  // low panel away from the builders.
  if (h > 12) {
    p.rect_filled(P, 2, palette::kRetroPicture);
    // Key and hash both come from `module`, so one lambda serves all the cached cards. The space
    // card doesn't call it, so its curve number 0 isn't used as a key here.
    auto picture = [&](auto&& build) { return cached(slot(instance, m.curve), retro_hash(module, s, P), build); };
    switch (module) {
      case kRetroNoise: {
        const Points pts = picture([&] { return retro_noise(P, a, s.noise_type); });
        p.polyline(pts, false, ui::at_opacity(c, lit ? 229 : 102), 1.0f);
        if (meter_word(live, meter::kNoisePeak) > 0.00001f) p.circle_filled({card.max.x - 10, l.label_y}, 3.5f, m.color);
        break;
      }
      case kRetroWobble: {
        p.line({P.min.x, yc}, {P.max.x, yc}, palette::kLine, 1.0f);
        // The ring is null when the card is unlit, when there is no tap or when the tap offers no
        // such ring; the computed picture then takes over.
        const dsp::tap::TapRing* ring = live ? live->ring(dsp::color::retro::trace::kDeviation) : nullptr;
        if (ring) {
          std::array<float, kTraceLength> v{};
          ring->read_newest(v);
          std::array<ui::Vec2, kTraceLength> pts{};
          for (size_t j = 0; j < pts.size(); ++j) {
            // A value that is not finite is drawn as 0 cents, since a clamp would let a NaN
            // through into the coordinates.
            const float cents = std::isfinite(v[j]) ? v[j] : 0.0f;
            // Dividing by the length minus one puts the last value on the right edge. Here 30
            // cents reaches the picture's edge, whereas the computed picture stops at 0.45 of the
            // height.
            pts[j] = {P.min.x + P.width() * float(j) / float(kTraceLength - 1),
                      P.max.y - h * (0.5f + 0.5f * std::clamp(cents / 30, -1.0f, 1.0f))};
          }
          p.polyline(pts, false, line, 1.5f);
          note(p, {P.max.x - 3, P.max.y - 7}, ui::Anchor::right_center(),
               kit::fixed(meter_word(live, meter::kDeviation), 0, true) + " ct", palette::kTextDim);
        } else
          p.polyline(picture([&] { return retro_wobble(P, a, s.wobble_rate); }), false, line, 1.5f);
        note(p, {P.min.x + 3, P.min.y + 7}, ui::Anchor::left_center(), kit::fixed(s.wobble_rate, 1) + " Hz",
             palette::kTextFaint);
        break;
      }
      case kRetroDistort:
        p.line({P.min.x, P.max.y}, {P.max.x, P.min.y}, palette::kLine, 1.0f);
        p.polyline(picture([&] { return retro_distort(P, a); }), false, line, 1.5f);
        break;
      case kRetroDigital:
        p.polyline(picture([&] { return retro_digital(P, a, s.bits, s.rate); }), false, line, 1.5f);
        note(p, {P.min.x + 3, P.min.y + 7}, ui::Anchor::left_center(), bits_text(s.bits), palette::kTextFaint);
        note(p, {P.max.x - 3, P.max.y - 7}, ui::Anchor::right_center(), kit::fmt_hz(s.rate), palette::kTextFaint);
        break;
      case kRetroSpace: {
        const std::array<ui::Rect, 16> bars = retro_space(P, a);
        for (size_t j = 0; j < bars.size(); ++j) p.rect_filled(bars[j], 1, ui::at_opacity(c, j == 0 ? 229 : 140));
        break;
      }
      case kRetroMagnetic: {
        p.line({P.min.x, yc}, {P.max.x, yc}, palette::kLine, 1.0f);
        p.polyline(picture([&] { return retro_magnetic(P, a); }), false, line, 1.5f);
        // The dropout depth hangs from the top while the tape drops out.
        const float depth = std::clamp(1 - meter_word_or(live, meter::kDrop, 1.0f), 0.0f, 1.0f);
        // Small depths up to 0.02 are not shown. A drop gain of 0.4 gives depth 0.6 and a bar 0.6
        // of the available height.
        if (live && depth > 0.02f)
          p.rect_filled({{P.max.x - 6, P.min.y + 2}, {P.max.x - 2, P.min.y + 2 + (h - 4) * depth}}, 1,
                        palette::kReduction);
        break;
      }
      default: break;
    }
  }
  p.pop_clip();
}

}  // namespace fx::color
