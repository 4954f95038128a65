/*
 * Draws the amp's gain stages and its tone response. amp_model and amp_drive_step turn raw values
 * into a usable model index and a smoothed drive; amp_stages then plots one transfer curve per
 * stage, with the part the signal reaches highlighted through stage_drive. The tone plot keeps its
 * points in the caller's AmpCurves and recomputes them only when the key or the cabinet switch
 * changes, while grid, colours and fills are drawn every call.
 */
#include "panels/fx/dynamics/amp_panel.h"

#include <array>

namespace fx::dynamics {

namespace {
constexpr std::string_view kStageNames[] = {"V1", "V2", "CLIP"};
constexpr float kBias[] = {0.15f, -0.1f, 0.0f};
constexpr float kV2Gain[] = {1.0f, 2.5f, 6.0f};
}  // namespace

int amp_model(double v) {
  // Has to come before the cast: clamping leaves a value that is not a number as it is, and
  // converting that to int is undefined.
  if (!std::isfinite(v)) return 0;
  return int(std::clamp(std::round(v), 0.0, 2.0));
}

float amp_drive_step(float s, float d) {
  if (!std::isfinite(s)) s = 0.0f;
  if (!std::isfinite(d)) d = 0.0f;
  // Rises at once and falls by 8% of the distance per call: from 2 towards 1 the next value is
  // 1.92. The fall therefore depends on the frame rate.
  return d > s ? d : s + (d - s) * 0.08f;
}

float amp_stage(int stage, float x) { return dsp::more::amp_tube(x, kBias[std::clamp(stage, 0, 2)]); }

// The second stage's gain depends on the model and its input counts as at most 1: model 2 at a
// drive of 0.4 gives 2.4. The third stage has a fixed reach of 2.5.
float stage_drive(int stage, int model, float amp_drive) {
  const float a = stage == 0   ? amp_drive
                  : stage == 1 ? kV2Gain[std::clamp(model, 0, 2)] * std::min(amp_drive, 1.0f)
                               : 2.5f;
  // The stage plots span -3 to 3, so a larger reach would draw outside its box.
  return std::min(a, 3.0f);
}

AmpLayout amp_layout(ui::Rect g) {
  // The stage plot is square until that would take over 36% of the width: 600 by 200 gives 200,
  // 400 by 200 gives 144.
  const float wl = std::min(g.height(), 0.36f * g.width());
  return {{g.min, {g.min.x + wl, g.max.y}}, {{g.min.x + wl + 8, g.min.y}, g.max}};
}

void amp_stages(ui::Painter& p, ui::Rect l, int model, float amp_drive, bool live, double gain_db, ui::Color accent) {
  kitx::well(p, l);
  // The model also decides how many boxes there are, and i indexes the stage names, so model must
  // be 0 to 2 as amp_model returns it.
  const int n = model + 1;
  // The boxes share what is left after the head, the 6-point gaps and the bottom margin: a height
  // of 200 with three stages gives 51.3 each.
  const float hb = (l.height() - 26 - 6.0f * float(n - 1) - 8) / float(n);
  const ui::Color used = ui::mix(accent, palette::kWhite, 0.3f);
  for (int i = 0; i < n; ++i) {
    const ui::Rect box{{l.min.x + 8, l.min.y + 24 + float(i) * (hb + 6)}, {l.max.x - 8, l.min.y + 24 + float(i) * (hb + 6) + hb}};
    p.rect_filled(box, 3, palette::kStageBox);
    const ui::Vec2 c = box.centre();
    const float hw = box.width() / 2 - 6, hh = box.height() / 2 - 5;
    p.line({c.x - hw, c.y}, {c.x + hw, c.y}, palette::kLine, 1.0f);
    p.line({c.x, c.y - 1.1f * hh}, {c.x, c.y + 1.1f * hh}, palette::kLine, 1.0f);
    // Both the full curve and the live part go through this mapping, so the highlight lies exactly
    // on the curve.
    auto at = [&](float x) { return ui::Vec2{c.x + x / 3 * hw, c.y - std::clamp(amp_stage(i, x), -1.1f, 1.1f) * hh}; };
    std::array<ui::Vec2, 121> curve;
    for (size_t k = 0; k < curve.size(); ++k) curve[k] = at(-3.0f + 0.05f * float(k));
    p.polyline(curve, false, ui::at_opacity(accent, 153), 1.5f);
    const float a = stage_drive(i, model, amp_drive);
    if (live && a > 0.01f) {
      std::array<ui::Vec2, 61> part;
      for (size_t k = 0; k < part.size(); ++k) part[k] = at(-a + 2 * a * float(k) / 60.0f);
      p.polyline(part, false, used, 2.5f);
    }
    widgets::caps(p, {box.min.x + 6, box.min.y + 8}, ui::Anchor::left_center(), kStageNames[i], palette::kTextDim);
  }
  // A gain of 20 dB reads x10. A result that is not finite is shown as x1.
  const double factor = std::pow(10.0, gain_db / 20.0);
  head(p, l, "GAIN STAGES", {}, fmt::format("x{:.0f} into V1", std::isfinite(factor) ? factor : 1.0), palette::kTextDim);
  kitx::well_frame(p, l);
}

void amp_tone_curves(ui::Painter& p, ui::Rect plot, const kitx::FreqAxis& axis, AmpCurves& cache,
                     const std::array<float, 4>& tone, bool cab, float sample_rate, ui::Color accent) {
  const float y0 = plot.min.y + 0.42f * plot.height();
  // 24 dB takes 40% of the height, and 0 dB sits 42% down from the top.
  const float per_db = 0.4f * plot.height() / 24.0f;
  auto y_of = [&](float db) { return y0 - std::clamp(db, -60.0f, 30.0f) * per_db; };
  struct Level {
    float db;
    ui::Color color;
    const char* label;
  };
  for (const Level& lv : {Level{0, palette::kUnity, nullptr}, Level{-24, palette::kGridMinor, "-24"},
                          Level{-12, palette::kGridMinor, "-12"}, Level{12, palette::kGridMinor, "+12"}}) {
    const float y = y_of(lv.db);
    p.line({plot.min.x, y}, {plot.max.x, y}, lv.color, 1.0f);
    if (lv.label) widgets::num(p, {plot.max.x - 5, y - 6.5f}, ui::Anchor::right_center(), lv.label, 8.5f, palette::kTextFaint);
  }
  // The colours are left out of the key because they are applied while drawing, so a new accent
  // needs no rebuild.
  const std::array<float, 9> key{plot.min.x, plot.min.y, plot.max.x, plot.max.y, tone[0], tone[1], tone[2], tone[3],
                                 sample_rate};
  if (!cache.built || key != cache.key || cab != cache.cab) {
    // One point for every two points of width; the minimum of 1 keeps the division below valid for
    // a very narrow plot.
    const int m = std::max(int(std::floor(plot.width() / 2)), 1);
    std::vector<float> xs(size_t(m) + 1);
    for (int i = 0; i <= m; ++i) xs[size_t(i)] = plot.min.x + float(i) / float(m) * plot.width();
    // The cabinet's sections follow the tone stack's in the list: the full response is the tone
    // stack's plus theirs.
    const std::vector<dsp::more::AmpFilter> fs = dsp::more::amp_filters(cab, tone[0], tone[1], tone[2], tone[3]);
    std::vector<FilterRow> rows;
    for (const dsp::more::AmpFilter& a : fs) rows.push_back({a.kind, a.freq_hz, a.q, a.gain_db});
    // The first four rows are taken as the tone stack and the rest as the cabinet, so this split
    // relies on the order amp_filters returns. The minimum keeps first() within a shorter list.
    const size_t n_tone = std::min<size_t>(4, rows.size());
    const std::vector<float> db = filters_db(std::span(rows).first(n_tone), xs, axis, sample_rate);
    cache.stack.resize(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) cache.stack[i] = {xs[i], y_of(std::isfinite(db[i]) ? db[i] : 0.0f)};
    cache.all.clear();
    if (cab) {
      const std::vector<float> more = filters_db(std::span(rows).subspan(n_tone), xs, axis, sample_rate);
      cache.all.resize(xs.size());
      for (size_t i = 0; i < xs.size(); ++i) {
        // Filters in series multiply their gains, so their dB values add: -6 and +3 give -3. The
        // stack's response is reused instead of being computed again.
        const float d = db[i] + more[i];
        cache.all[i] = {xs[i], y_of(std::isfinite(d) ? d : 0.0f)};
      }
    }
    cache.key = key;
    cache.cab = cab;
    cache.built = true;
    ++cache.builds;
  }
  if (cab) {
    kitx::fill_grad(p, cache.all, ui::at_opacity(accent, 36), ui::at_opacity(accent, 5), plot.max.y);
    p.polyline(cache.all, false, accent, 2.0f);
    // Drawn last so that the tone stack's thin line stays visible over the filled full response.
    p.polyline(cache.stack, false, ui::at_opacity(palette::kRight, 230), 1.2f);
  } else {
    p.polyline(cache.stack, false, accent, 2.0f);
  }
}

void amp_tone_head(ui::Painter& p, ui::Rect t, bool cab, bool live, float in_db, float out_db, ui::Color accent) {
  const Tag tags[] = {{"TONE STACK", accent}, {"THROUGH THE CABINET", palette::kRight}};
  const std::string note = live ? fmt::format("in {:.0f} dB   out {:.0f} dB", in_db, out_db) : std::string();
  // The cabinet tag is passed only while the cabinet is on, matching the second curve in the plot.
  head(p, t, "TONE", std::span<const Tag>(tags, cab ? 2 : 1), note, palette::kTextDim);
  kitx::well_frame(p, t);
}

}  // namespace fx::dynamics
