/*
 * Turns the rider's levels and gains into positions, texts and drawing for a view split into a
 * level plot above and a ride lane below. rider_areas fixes the geometry the drawing functions
 * work in. rider_histories fills the scratch, and rider_traces and rider_ride turn those vectors
 * into point lists kept in RiderPanel, so the histories must be filled first. Each vertical scale
 * goes through a single share function, which keeps lines, shade, labels and traces aligned.
 */
#include "panels/fx/vocal_rhythm/rider_panel.h"

#include "panels/ui/color_ops.h"

namespace fx::vocal_rhythm {

namespace {

// The share of the plot's height a level in dB stands above its bottom.
float level_share(double db) { return float(std::clamp((db - kRiderFloorDb) / -kRiderFloorDb, 0.0, 1.0)); }

// The share of the lane's height a gain stands above its bottom: the centre ± 0.46 at most.
float ride_share(float range, float gain) {
  // Testing with ! also sends a NaN range to the centre. For a range of 6, a gain of 6 gives 0.5 +
  // 0.46 / 1.15 = 0.90, and gains past 6.9 stay at 0.96.
  if (!(range > kNoRide) || !std::isfinite(gain)) return 0.5f;
  return 0.5f + 0.46f * std::clamp(gain / (1.15f * range), -1.0f, 1.0f);
}

}  // namespace

RiderAreas rider_areas(ui::Rect view) {
  RiderAreas a;
  a.view = view;
  const float y0 = view.min.y, y1 = view.max.y;
  // A view 221 points high leaves 200 below the head strip, so the lane takes 68 and the level
  // plot 131, with one point between them.
  a.h = std::max(0.34f * (y1 - (y0 + 21)), 40.0f);
  a.t = y1 - a.h;
  a.L = {{view.min.x, y0 + 21}, {view.max.x, a.t - 1}};
  a.R = {{view.min.x, a.t}, view.max};
  return a;
}

float rider_level_y(ui::Rect L, double db) { return L.max.y - L.height() * level_share(db); }

double rider_line_drag(double start, float dy, bool fine, float plot_h) {
  if (!(plot_h > 0)) return start;
  // With a plot 132 points high a dB is 2 points, so 10 points down lower the level by 5 dB, or by
  // 1.25 dB with fine. The result is not held to the scale here.
  return start - double(dy) / (double(plot_h) / -double(kRiderFloorDb)) * (fine ? 0.25 : 1.0);
}

float rider_ride_y(const RiderAreas& a, float range, float gain) {
  return a.R.max.y - a.h * ride_share(range, gain);
}

std::string rider_scale_label(float v) { return v == 0 ? std::string("0") : fmt::format("{:+}", v); }

std::string rider_line_caption(std::string_view caption, double db) { return fmt::format("{} {:.0f} DB", caption, db); }

std::string rider_ride_text(float ride) {
  // The threshold keeps a tiny ride from printing as "+0.0" or "-0.0"; a NaN fails the comparison
  // too and reads "0.0 dB".
  return std::fabs(ride) >= 0.05f ? fmt::format("{:+.1f} dB", ride) : std::string("0.0 dB");
}

RiderNow rider_now(const dsp::tap::FxTap* tap, bool live) {
  namespace meter = dsp::vocal_rhythm::rider::meter;
  if (!tap || !live) return {};
  return {meter_word(tap, meter::kRide), meter_word(tap, meter::kGated) > 0.5f};
}

void rider_histories(const dsp::tap::FxTap* tap, size_t n, Scratch& s) {
  namespace trace = dsp::vocal_rhythm::rider::trace;
  if (!tap || tap->rings.size() < 3) {
    s.first.assign(n, 0.0f);
    s.second.assign(n, 0.0f);
    s.third.assign(n, 0.0f);
    return;
  }
  hist_into(*tap->rings[trace::kInput], n, s.first);
  hist_into(*tap->rings[trace::kRidden], n, s.second);
  hist_into(*tap->rings[trace::kRide], n, s.third);
}

void rider_level_plot(ui::Painter& p, const RiderAreas& a, double gate_db) {
  const ui::Rect& L = a.L;
  kitx::db_grid(p, L, kRiderFloorDb, 0, 12);
  const float gy = rider_level_y(L, gate_db);
  // A gate at or below the floor lands on the bottom edge and gets no shade.
  if (gy < L.max.y) p.rect_filled({{L.min.x, gy}, L.max}, 0, ui::at_opacity(palette::kShade, 0x46));
}

void rider_traces(ui::Painter& p, const RiderAreas& a, const Scratch& s, RiderPanel& st) {
  const ui::Rect& L = a.L;
  // The 1e-7 floor turns a silent 0 into -140 dB instead of minus infinity, which level_share then
  // holds to the plot's bottom.
  auto level = [](float v) { return level_share(20.0 * std::log10(std::max(double(v), 1e-7))); };
  st.in = kitx::trace_points(L, s.first, level);
  st.base.resize(st.in.size());
  kitx::fill_grad(p, st.in, ui::at_opacity(palette::kTraceIn, 0x4C), ui::at_opacity(palette::kTraceIn, 0x0F), L.max.y,
                  st.base);
  p.polyline(st.in, false, ui::at_opacity(palette::kTraceIn, 0xB2), 1.0f);
  st.out = kitx::trace_points(L, s.second, level);
  p.polyline(st.out, false, palette::kRight, 1.6f);
}

void rider_ride(ui::Painter& p, const RiderAreas& a, float range, const Scratch& s, ui::Color ride, RiderPanel& st) {
  if (s.third.size() < 2) return;
  st.ride = kitx::trace_points(a.R, s.third, [range](float g) { return ride_share(range, g); });
  st.zero.resize(st.ride.size());
  const float c = rider_ride_y(a, range, 0);
  for (size_t i = 0; i < st.ride.size(); ++i) st.zero[i] = {st.ride[i].x, c};
  kitx::fill_between(p, st.ride, st.zero, ui::at_opacity(ride, 0x47));
  p.polyline(st.ride, false, ride, 1.8f);
}

void rider_scale(ui::Painter& p, const RiderAreas& a, float range, ui::Color ride) {
  const ui::Rect& R = a.R;
  // -range, 0 and +range; a range that rides nothing is a lane of one zero line.
  const float shown = range > kNoRide ? range : 0.0f;
  for (float v : {-shown, 0.0f, shown}) {
    const float y = std::round(rider_ride_y(a, shown, v)) + 0.5f;
    p.line({R.min.x, y}, {R.max.x, y}, v == 0 || shown == 0 ? palette::kUnity : palette::kGridMinor, 1);
    widgets::num(p, {R.max.x - 4, y - 6}, ui::Anchor::right_center(), rider_scale_label(v == 0 ? 0.0f : v), 8,
                 palette::kTextFaint);
  }
  widgets::caps(p, {R.min.x + 8, a.t + 9}, ui::Anchor::left_center(), "RIDE", ui::at_opacity(ride, 0xE5));
}

}  // namespace fx::vocal_rhythm
