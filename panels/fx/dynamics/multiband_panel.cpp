/*
 * Turns crossover, threshold and reduction values into positions, drags and drawn items on one
 * MbScale, so that handles, bars and band edges line up. The panel template fills the bands, lays
 * the spectra over them inside its own clip, then calls mb_band_items; level bars and crossover
 * pills come later, on top.
 */
#include "panels/fx/dynamics/multiband_panel.h"

namespace fx::dynamics {

namespace {
constexpr std::string_view kNames[] = {"LOW", "MID", "HIGH"};
}  // namespace

std::array<MbBand, 3> mb_bands(const MbScale& s, double low, double high) {
  auto cl = [&](float x) { return std::clamp(x, s.g.min.x, s.g.max.x); };
  // The floor keeps the middle band from inverting: 1000 and 1200 Hz put the upper border at 1500.
  // Clamping can still leave a band with no width.
  const float xl = cl(s.x(low)), xh = cl(s.x(std::max(high, 1.5 * low)));
  return {MbBand{s.g.min.x, xl}, MbBand{xl, xh}, MbBand{xh, s.g.max.x}};
}

double mb_thresh_drag(double start, float dy, bool fine, float graph_h) {
  // The 46 is the margin MbScale::y leaves out, so line and pointer move together. A graph 286
  // high has 4 points per dB.
  const double per_db = (double(graph_h) - 46) / 60;
  if (!(per_db > 0)) return start;
  return start - double(dy) / per_db * (fine ? 0.25 : 1.0);
}

double mb_freq_drag(const MbScale& s, double start, float dx) { return s.f(s.x(start) + dx); }

std::pair<std::string, ui::Color> mb_gr_text(float gr) {
  if (!(gr >= 0.05f)) return {"0.0 dB", palette::kTextFaint};
  return {fmt::format("-{:.1f} dB", gr), palette::kReduction};
}

void mb_band_items(ui::Painter& p, const MbScale& s, const std::array<MbBand, 3>& b, const std::array<float, 3>& gr,
                   bool dimmed) {
  const ui::Rect& g = s.g;
  for (size_t i = 0; i < 3; ++i) {
    const ui::Color c = dimmed ? palette::kTextFaint : kBandColors[i];
    // 24 dB or more fills half the graph's height; 12 dB in a graph 300 high gives 75.
    const float h = std::min(std::max(gr[i], 0.0f) / 24.0f, 1.0f) * g.height() / 2;
    if (h > 0.5f)
      p.rect_filled({{b[i].x0 + 3, g.min.y + 20}, {b[i].x1 - 3, g.min.y + 20 + h}}, 2,
                    ui::at_opacity(palette::kReduction, 140));
    widgets::caps(p, {b[i].x0 + 8, g.min.y + 10}, ui::Anchor::left_center(), kNames[i], c);
    const auto [text, color] = mb_gr_text(gr[i]);
    widgets::num(p, {b[i].x1 - 8, g.min.y + 10}, ui::Anchor::right_center(), text, 9.5f, color);
  }
}

void mb_spectrum(ui::Painter& p, ui::Rect g, const kitx::Analyzer& an, ui::Color color, uint8_t fill_top, uint8_t line) {
  kitx::draw_spectrum(p, g, an, -84.0f, -6.0f,
                      {ui::at_opacity(color, fill_top), ui::at_opacity(color, 2), ui::at_opacity(color, line), 1.2f});
}

void mb_level_bar(ui::Painter& p, const MbScale& s, const MbBand& b, float level, float threshold, ui::Color c) {
  // A level at the scale's bottom would have no height; NaN is turned away too.
  if (!(level > -60.0f)) return;
  p.rect_filled({{b.x1 - 9, s.y(level)}, {b.x1 - 5, s.g.max.y - 16}}, 1, ui::at_opacity(c, level > threshold ? 242 : 102));
}

void mb_pill(ui::Painter& p, float x, float y, double hz) {
  const ui::Rect r{{x - 27, y - 7.5f}, {x + 27, y + 7.5f}};
  p.rect_filled(r, 3, palette::kControl);
  p.rect(r, 3, palette::kOutline, 1.0f);
  widgets::num(p, {x, y}, ui::Anchor::center(), kit::fmt_hz(hz), 8.5f, palette::kText);
}

}  // namespace fx::dynamics
