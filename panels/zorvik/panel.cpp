/*
 * Computes the panel's header values and layout rectangles and paints its simpler parts. Each
 * frame `zorvik_panel` runs the caller's stored peak through `peak_step` and hands it to
 * `meter_and_cpu`, whose returned edge positions the voicing choice and lamps. It then cuts the
 * body with `body_rect`, lets `body_kind` choose one view, and for the medium and compact views
 * passes the layout's rectangles to the card functions. The functions here keep no state of their
 * own.
 */
#include "panels/zorvik/panel.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/zorvik/patch/state.h"
#include "engine/dsp/zorvik/presets.h"

namespace zorvik {

const std::array<std::string_view, 2> kVoicings = {"Mono", "Duo"};

float peak_step(dsp::tap::FxTap* tap, float peak) {
  const float decayed = peak * 0.88f;
  if (!tap) return std::max(decayed, 0.0f);
  // Taking clears the word, so a second call in the same frame would miss the peak. A word that is
  // not finite is ignored and the old peak goes on falling.
  const float word = tap->take(1);
  return std::isfinite(word) ? std::max(word, decayed) : decayed;
}

float meter_fill(float peak) {
  // The floor keeps log10 finite at silence. A peak of 0.5 is about -6 dB and fills 0.875.
  return std::clamp((20.0f * std::log10(std::max(peak, 0.0000001f)) + 48.0f) / 48.0f, 0.0f, 1.0f);
}

ui::Color meter_colour(float peak) {
  if (peak > 0.7f) return palette::kZorvikRed;
  // At 0.7 the fill is only about 0.94, so the bar turns red just before the ramp reaches its end.
  const float u = meter_fill(peak);
  auto ch = [](float v) { return uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); };
  return ui::Color::rgb(ch(255 - 9 * u), ch(92 + 97 * u), ch(53 + 37 * u));
}

Loaded loaded_preset(const model::Plugin& model) {
  Loaded l;
  const auto state = dsp::zorvik::patch::State::parse(
      model.state ? std::optional<std::string_view>(*model.state) : std::nullopt);
  // The fallback name goes through the same search as a stored one, so it too can match a factory
  // preset.
  l.name = state.preset ? *state.preset : "Init";
  const auto all = dsp::zorvik::presets::all();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].name == l.name) {
      l.factory = i;
      break;
    }
  return l;
}

size_t step_target(std::optional<size_t> factory, bool next) {
  const size_t count = dsp::zorvik::presets::all().size();
  if (!factory || count == 0) return 0;
  // `count` is added before the 1 is subtracted because the index is unsigned: from 0, previous
  // gives count - 1. An empty list answers 0, which is no valid index, so the caller checks for
  // emptiness first.
  return next ? (*factory + 1) % count : (*factory + count - 1) % count;
}

ui::Rect body_rect(ui::Rect rect) { return {{rect.min.x + 10, rect.min.y + 52}, {rect.max.x - 10, rect.max.y - 10}}; }

BodyKind body_kind(bool browser_open, ui::Rect body) {
  const float w = body.width(), h = body.height();
  if (browser_open) return BodyKind::browser;
  // The full view's five columns need kMinFullWidth points; a narrower body takes the smaller
  // layouts so that no card lands past the body's right edge.
  if (h >= 390 && w >= kMinFullWidth) return BodyKind::full;
  // Height no longer matters here: 1000 x 300 gets the medium layout, 880 x 500 the compact one.
  return w >= 900 ? BodyKind::medium : BodyKind::compact;
}

MediumLayout medium_layout(ui::Rect b) {
  const float w = b.width();
  // The side columns are sized first and the filter takes the rest less two gaps of 8: a 900-point
  // body splits into 240, 374 and 270.
  const float ow = std::clamp(0.24f * w, 240.0f, 330.0f), pw = std::clamp(0.3f * w, 260.0f, 460.0f);
  MediumLayout m;
  m.oscillators = {b.min, {b.min.x + ow, b.max.y}};
  m.pattern = {{b.max.x - pw, b.min.y}, b.max};
  m.filter = {{m.oscillators.max.x + 8, b.min.y}, {m.pattern.min.x - 8, b.max.y}};
  return m;
}

CompactLayout compact_layout(ui::Rect b) {
  const float w = b.width(), h = b.height();
  CompactLayout c;
  // A tall body stacks the filter over two strips side by side; a low one puts the filter at the
  // left and stacks the strips beside it.
  if (h >= 360) {
    c.filter = {b.min, {b.max.x, b.min.y + 0.6f * h}};
    const float top = b.min.y + 0.6f * h + 8;
    c.osc_strip = {{b.min.x, top}, {b.min.x + std::min(0.42f * w, 260.0f), b.max.y}};
    c.pattern_strip = {{c.osc_strip.max.x + 8, top}, b.max};
  } else {
    c.filter = {b.min, {b.min.x + 0.56f * w, b.max.y}};
    c.osc_strip = {{c.filter.max.x + 8, b.min.y}, {b.max.x, b.min.y + (h - 8) * 0.45f}};
    c.pattern_strip = {{c.osc_strip.min.x, c.osc_strip.max.y + 8}, b.max};
  }
  return c;
}

void compact_card(ui::Painter& p, ui::Rect r) {
  p.rect_filled(r, 7, palette::kZorvikCard);
  p.rect(r, 7, palette::kZorvikBorder, 1);
}

ui::Rect mini_card(ui::Rect strip, size_t j) {
  // The 16 is a margin of 6 at each end and two gaps of 2: a 226-point strip gives cards 70 wide
  // at 6, 78 and 150.
  const float cw = (strip.width() - 16) / 3, x = strip.min.x + 6 + float(j) * (cw + 2);
  return {{x, strip.min.y + 6}, {x + cw, strip.max.y - 6}};
}

double next_wave(size_t j, double wave) {
  const int w = int(std::max(0.0, std::round(wave)));
  // These counts must agree with `waves` in `kOscRows`, or the strip and the oscillator card would
  // cycle differently.
  return double((w + 1) % (j == 2 ? 6 : 7));
}

void step_display(ui::Painter& p, ui::Rect card, float bottom, const std::array<StepCell, 16>& steps, int active,
                  bool running) {
  const float a = card.min.x + 8, right = card.max.x - 8, t = card.min.y + 26, b = bottom - 8;
  // The baseline `yb` sits 30% up to leave room for notes below zero. `s` is the rise of note 24,
  // which lands 4 points under the top; `h` is half a bar's width, at least 1.5.
  const float c = (right - a) / 16, yb = b - 0.3f * (b - t), s = yb - t - 4, h = std::max(c - 4, 3.0f) / 2;
  for (int k = 0; k < 16; ++k) {
    const StepCell& cell = steps[size_t(k)];
    const float x = a + c * (float(k) + 0.5f);
    const bool playing = running && k == active;
    if (playing) p.rect_filled({{x - c / 2 + 1, t}, {x + c / 2 - 1, b}}, 3, palette::kZorvikPlayhead);
    if (cell.on) {
      const float y = yb - s * cell.note / 24;
      p.rect_filled({{x - h, y - 2}, {x + h, y + 2}}, 2, playing ? palette::kWhite : cell.colour);
    } else {
      p.circle({x, yb}, 2.5f, cell.colour, 1);
    }
  }
}

float meter_and_cpu(ui::Painter& p, float R, float cy, float peak, float cpu) {
  p.rect_filled({{R - 70, cy - 4}, {R, cy + 4}}, 3, palette::kZorvikWell);
  const float u = meter_fill(peak);
  if (u > 0) p.rect_filled({{R - 70, cy - 4}, {R - 70 + 70 * u, cy + 4}}, 3, meter_colour(peak));
  // Laid out from right to left, each text anchored to the measured edge of the one before, since
  // the number's width varies.
  const ui::Rect t = widgets::num(p, {R - 82, cy}, ui::Anchor::right_center(), fmt::format("{:.1f}%", cpu), 10,
                                  palette::kZorvikQuiet);
  const ui::Rect l = widgets::caps(p, {t.min.x - 5, cy}, ui::Anchor::right_center(), "CPU", palette::kZorvikDim);
  return l.min.x;
}

void voice_lamps(ui::Painter& p, float x0, float cy, float voices) {
  for (int i = 0; i < 2; ++i) {
    const ui::Vec2 c{x0 + 10 * float(i), cy};
    // One voice lights the first lamp, two light both. The glow goes down before the smaller core
    // so that it does not cover it.
    if (voices > float(i)) {
      p.circle_filled(c, 6, palette::kZorvikLampGlow);
      p.circle_filled(c, 3, palette::kZorvikLamp);
    } else {
      p.circle_filled(c, 3, palette::kZorvikUnlit);
    }
  }
}

}  // namespace zorvik
