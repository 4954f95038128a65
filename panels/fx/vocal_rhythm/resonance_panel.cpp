/*
 * Draws the input spectrum filled, the output spectrum as a line over it, and the cut per band
 * hanging from the plot's top. The cut is copied from the tap's ring into `s.first`, where
 * `res_frame_start` finds the last whole frame; `res_cut_step` eases that into `s.second`, and
 * `res_cut_points` turns it into points. The curve and the depth limit share `res_scale`, so they
 * can be read against each other.
 */
#include "panels/fx/vocal_rhythm/resonance_panel.h"

#include "panels/kitx/analyzer.h"
#include "panels/kitx/graph.h"
#include "panels/ui/color_ops.h"

namespace fx::vocal_rhythm {

namespace {

namespace rs = dsp::vocal_rhythm::resonance;

// The spectra's level range, bottom to top, and the tilt they are drawn with.
constexpr float kSpectrumLow = -90.0f, kSpectrumHigh = -6.0f, kTilt = 4.5f;

}  // namespace

ui::Rect res_plot(ui::Rect view) { return {{view.min.x, view.min.y + 21}, view.max}; }

kitx::FreqAxis res_axis(ui::Rect view) { return kitx::FreqAxis{res_plot(view), 20, 20000}; }

// Points per dB, such that 1.25 times the depth takes 0.42 of the plot's height: 200 points at 12
// dB give 84 / 15 = 5.6. Depths under 6 dB count as 6.
float res_scale(ui::Rect plot, double depth_db) {
  const double depth = std::isfinite(depth_db) ? std::max(depth_db, 6.0) : 6.0;
  return float(0.42 * double(plot.height()) / std::max(1.25 * depth, 1.0));
}

// Equal steps of `i` are equal frequency ratios: with a top of 20000, halfway along lies about 632
// Hz.
double res_band_hz(size_t i, double top) {
  return 20.0 * std::pow(std::max(top, 1000.0) / 20.0, double(i) / double(kCutBands - 1));
}

void res_cut_step(std::span<float> shown, std::span<const float> frame, float dt) {
  const float fall = kCutFall * dt;
  // A rising cut covers the share `k` of its distance, a falling one a fixed amount per second. At
  // 60 frames a second k is about 0.67, so a jump from 0 to 9 dB first shows 6; the limit of 1
  // prevents overshoot on slow frames.
  const float k = std::min(40.0f * dt, 1.0f);
  const bool framed = frame.size() >= shown.size();
  for (size_t i = 0; i < shown.size(); ++i) {
    float& d = shown[i];
    if (!framed) {
      d = d >= 0 ? std::max(d - fall, 0.0f) : d - k * d;
      continue;
    }
    // A NaN let in here would stay in `shown`, since each value is made from the one before.
    const float v = std::isfinite(frame[i]) ? frame[i] : 0.0f;
    // Falling stops at the new value: a frame that stays keeps its curve still.
    d = v <= d ? std::max(d - fall, v) : d + k * (v - d);
  }
}

// Fits a copy two frames long that ends at `written`: the remainder is the unfinished frame at its
// end, so the last whole one starts that many values before the middle.
size_t res_frame_start(uint64_t written) { return kCutBands - size_t(written % kCutBands); }

bool res_cut_points(const kitx::FreqAxis& axis, float top_y, float scale, double top_hz, std::span<const float> shown,
                    std::span<ui::Vec2> out) {
  bool any = false;
  for (size_t i = 0; i < shown.size() && i < out.size(); ++i) {
    out[i] = {axis.x_of(res_band_hz(i, top_hz)), top_y + shown[i] * scale};
    any |= shown[i] > kCutShown;
  }
  return any;
}

std::string res_focus_label(std::string_view word, double hz) {
  return fmt::format("{} {}", word, utf8::upper(kit::fmt_hz(hz)));
}

std::string res_depth_label(double depth_db) { return fmt::format("-{:.1f} dB", depth_db); }

// Below 0.05 the format would print "-0.0 dB".
std::string res_cut_text(float cut) { return cut >= 0.05f ? fmt::format("-{:.1f} dB", cut) : std::string("0.0 dB"); }

std::string res_latency_text(double sample_rate) {
  const double rate = sample_rate > 0 ? sample_rate : 48000.0;
  // The longer frame at high rates keeps the time alike: 1024 at 48000 and 2048 at 96000 both show
  // 21 ms.
  const double frame = rate > 60000 ? 2048.0 : 1024.0;
  return fmt::format("LATENCY {:.0f} MS \u00b7 COMPENSATED", frame * 1000.0 / rate);
}

std::pair<std::string_view, std::string_view> res_titles(bool delta) {
  if (delta) return {"SPECTRUM \u00b7 LISTENING TO WHAT IS REMOVED", "DELTA"};
  return {"SPECTRUM \u00b7 WHAT IS CUT", "SPECTRUM"};
}

void res_spectra(ui::Painter& p, const kitx::FreqAxis& axis, FxMeters& meters, const dsp::tap::FxTap& tap, float dt) {
  const ui::Rect& S = axis.rect;
  const uint32_t m = uint32_t(std::clamp(int(std::trunc(S.width() / 2)), 64, 560));
  kitx::Analyzer& in = meters.analyzers[0];
  in.update(*tap.rings[rs::trace::kInput], axis, m, tap.rate(), dt, kTilt);
  kitx::draw_spectrum(p, S, in, kSpectrumLow, kSpectrumHigh,
                      {ui::at_opacity(palette::kTraceIn, 0x33), ui::at_opacity(palette::kTraceIn, 0x07),
                       ui::at_opacity(palette::kTraceIn, 0x99), 1.0f});
  kitx::Analyzer& out = meters.analyzers[1];
  out.update(*tap.rings[rs::trace::kOutput], axis, m, tap.rate(), dt, kTilt);
  if (!out.silent()) p.polyline(out.points(S, kSpectrumLow, kSpectrumHigh), false, ui::at_opacity(palette::kRight, 0xF2), 1.4f);
}

float res_cut(ui::Painter& p, const kitx::FreqAxis& axis, const dsp::tap::FxTap& tap, bool live, double depth_db,
              float dt, Scratch& s, ResonancePanel& st, ui::Color accent) {
  const dsp::tap::TapRing& ring = *tap.rings[rs::trace::kProfile];
  // One count for the copy and for where the last whole frame lies in it.
  const uint64_t written = ring.written();
  s.first.resize(kCutHistory);
  ring.read_until(written, s.first);
  // These are the cuts as last shown, so they must survive between frames; resize zeroes only the
  // places it adds.
  s.second.resize(kCutBands, 0.0f);
  const bool running = live && meter_word(&tap, rs::meter::kRunning) > 0.5f;
  // While stopped the frame is empty, so the curve sinks to zero instead of freezing, though the
  // answer is 0 at once.
  const std::span<const float> frame =
      running ? std::span<const float>(s.first).subspan(res_frame_start(written), kCutBands) : std::span<const float>{};
  res_cut_step(s.second, frame, dt);

  const ui::Rect& S = axis.rect;
  const float scale = res_scale(S, depth_db);
  const double top = std::max(double(meter_word(&tap, rs::meter::kNyquist)), 1000.0);
  if (res_cut_points(axis, S.min.y, scale, top, s.second, st.curve)) {
    kitx::fill_grad(p, st.curve, ui::at_opacity(accent, 0x8C), ui::at_opacity(accent, 0x3F), S.min.y, st.base);
    p.polyline(st.curve, false, accent, 1.6f);
  }
  return running ? meter_word(&tap, rs::meter::kLargest) : 0.0f;
}

void res_depth_limit(ui::Painter& p, ui::Rect plot, double depth_db, float xl, float xh, ui::Color accent) {
  // On the curve's own scale, so a band cut by the full depth touches this line.
  const float y = plot.min.y + float(std::isfinite(depth_db) ? depth_db : 0.0) * res_scale(plot, depth_db);
  const ui::Vec2 limit[2] = {{xl, y}, {xh, y}};
  kitx::dashed(p, limit, kitx::Stroke{1.0f, ui::at_opacity(accent, 0x99)}, 4, 3);
  widgets::num(p, {xh - 6, y + 8}, ui::Anchor::right_center(), res_depth_label(depth_db), 9,
               ui::at_opacity(accent, 0xE5));
}

void res_cut_now(ui::Painter& p, ui::Rect side, float cut, double depth_db, ui::Color accent) {
  const float x0 = side.min.x + 12, x1 = side.max.x - 12, y1 = side.max.y;
  widgets::caps(p, {x0, y1 - 40}, ui::Anchor::left_center(), "CUTTING NOW", palette::kTextFaint);
  widgets::num(p, {x1, y1 - 40}, ui::Anchor::right_center(), res_cut_text(cut), 10,
               cut > kCutShown ? accent : palette::kTextDim);
  const ui::Rect bar{{x0, y1 - 30}, {x1, y1 - 22}};
  p.rect_filled(bar, 2, palette::kBackground);
  // Holding the depth to at least 1 avoids dividing by zero; a cut of 6 at depth 12 fills half the
  // bar.
  const float share = std::clamp(cut / float(std::max(depth_db, 1.0)), 0.0f, 1.0f);
  if (share > 0) p.rect_filled({bar.min, {bar.min.x + bar.width() * share, bar.max.y}}, 2, accent);
  p.rect(bar, 2, palette::kOutline, 1.0f);
}

}  // namespace fx::vocal_rhythm
