/*
 * Supplies layout and meter pieces that paint at once and hand back the space left for the caller.
 * `hero` splits a graph area into two painted side panels and a bare middle, and `gr_bar` paints a
 * band and returns the rectangle under it. `clip_curve` paints nothing: it returns plot points
 * from a per-thread cache that it refills when the key changes.
 */
#include "panels/fx/classic/kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "panels/theme/palette.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"

namespace fx::classic {

namespace {
}  // namespace

HeroLayout hero(ui::Painter& p, const dynamics::FrameLayout& f) {
  const ui::Rect g = f.graph;
  const float h = g.height();
  // Wide frames use `k1`, narrow ones `k2`. A wide graph 250 high gives a knob of 75 and side
  // panels of 135. In narrow frames `k2` + 26 reaches 76 at most, so the panels are 98 wide.
  const float k1 = std::clamp(0.3f * h, 64.0f, 96.0f), k2 = std::clamp(h - 46, 34.0f, 50.0f);
  const float w = f.wide ? std::max(k1 + 60, 130.0f) : std::max(k2 + 26, 98.0f);
  HeroLayout l;
  l.knob = f.wide ? k1 : k2;
  l.left = {g.min, {g.min.x + w, g.max.y}};
  l.right = {{g.max.x - w, g.min.y}, g.max};
  for (const ui::Rect& side : {l.left, l.right}) {
    p.rect_filled(side, 4, palette::kRaised);
    p.rect(side, 4, palette::kOutline, 1.0f);
  }
  // An 8 point gap separates the middle from both sides, so it has a positive width only if the
  // graph is wider than 2w + 16, which is 212 in a narrow frame.
  l.middle = {{g.min.x + w + 8, g.min.y}, {g.max.x - w - 8, g.max.y}};
  return l;
}

void under(ui::Painter& p, ui::Rect r, std::string_view text) {
  widgets::caps(p, {(r.min.x + r.max.x) / 2, r.max.y + 12}, ui::Anchor::center(), text, palette::kTextDim);
}

ui::Rect gr_bar(ui::Painter& p, ui::Rect r, std::string_view title, bool active, std::optional<dynamics::Tag> chip,
                float gr, float range) {
  const bool tall = r.height() > 200;
  const ui::Rect band{r.min, {r.max.x, r.min.y + (tall ? 54.0f : 46.0f)}};
  p.rect_filled(band, 4, palette::kBackground);
  const float v = active ? std::fmax(gr, 0.0f) : 0.0f;  // fmax: NaN reads 0
  const ui::Rect t = widgets::caps(p, {r.min.x + 8, r.min.y + 11}, ui::Anchor::left_center(), title, palette::kTextFaint);
  // Values under 0.05 take a fixed text, as formatting 0.04 would print "-0.0 dB".
  const std::string text = v < 0.05f ? std::string("0.0 dB") : fmt::format("-{:.1f} dB", v);
  const ui::Rect readout = widgets::num(p, {r.max.x - 8, r.min.y + 12}, ui::Anchor::right_center(), text,
                                        tall ? 17.0f : 15.0f, v > 0.05f ? palette::kReduction : palette::kTextDim);
  if (chip) {
    const float x = t.max.x + 16;
    // The chip is dropped whole, not shortened, unless more than 12 points stay free before the
    // readout. It is measured with the caps size and spacing so that the test matches what gets
    // drawn.
    if (x + dynamics::text_w(p, chip->text, ui::Family::Ui, widgets::kCapsSize, widgets::kCapsSpacing).width <
        readout.min.x - 12)
      widgets::caps(p, {x, r.min.y + 11}, ui::Anchor::left_center(), chip->text, chip->color);
  }
  const ui::Rect track{{r.min.x + 8, band.max.y - 19}, {r.max.x - 8, band.max.y - 9}};
  p.rect_filled(track, 2, palette::kWell);
  // The bar starts at a lower level than the readout: 0.03 dB already has a bar while the text
  // says 0.0 dB. A reduction above `range` fills the track and goes no further.
  if (v > 0.02f)
    p.rect_filled({track.min, {track.min.x + track.width() * std::clamp(v / range, 0.0f, 1.0f), track.max.y}}, 2,
                  palette::kReduction);
  const float step = range > 18 ? 6.0f : 3.0f;
  // The 0.01 margin leaves out a tick on the track's end. A range of 18 has ticks at 3, 6, 9, 12
  // and 15; a range of 24 has them at 6, 12 and 18.
  for (float tk = step; tk < range - 0.01f; tk += step) {
    const float x = std::round(track.min.x + track.width() * std::clamp(tk / range, 0.0f, 1.0f)) + 0.5f;
    p.line({x, band.max.y - 9}, {x, band.max.y - 6}, palette::kTextFaint, 1.0f);
    if (tall)
      widgets::num(p, {x, band.max.y - 26}, ui::Anchor::center(), fmt::format("{}", int(tk)), 8, palette::kTextFaint);
  }
  p.rect(track, 2, palette::kOutline, 1.0f);
  p.rect(band, 4, palette::kOutline, 1.0f);
  p.rect({{band.min.x - 1, band.min.y - 1}, {band.max.x + 1, band.max.y + 1}}, 5, palette::kEdge, 1.0f);
  return {{r.min.x, band.max.y + 6}, r.max};
}

std::vector<ui::Vec2> clip_curve(const std::array<uint32_t, 6>& key, float span, float axis, ui::Rect r, float ceiling,
                                 float shape) {
  ClipCurve& c = CLIP_CURVE;
  // The key alone decides on reuse; the other arguments are read only during a rebuild. The empty
  // test makes the first call on a thread build even if its key equals the initial one.
  if (c.key != key || c.points.empty()) {
    c.points.clear();
    c.points.reserve(161);
    const float k = ceiling * std::clamp(shape, 0.0f, 1.0f);
    for (int i = 0; i <= 160; ++i) {
      const float x = span * float(i) / 160.0f, ax = std::fabs(x);
      float y;
      // A shape of 0 makes `k` zero, and the tanh branch would divide by it.
      if (k < 0.000001f) {
        y = std::min(ax, ceiling);
      } else {
        // The curve is straight up to `d` and bends over the remaining `k`. The slope of tanh is 1
        // at 0, so the two parts join without a corner. With ceiling 0.8 and shape 0.5, `d` and
        // `k` are both 0.4, and an input of 0.8 gives 0.4 + 0.4 × tanh(1), about 0.70.
        const float d = ceiling - k;
        y = std::min(ax <= d ? ax : d + k * std::tanh((ax - d) / k), ceiling);
      }
      y = std::copysign(y, x);
      c.points.push_back({r.min.x + x / axis * r.width(), r.max.y - y / axis * r.height()});
    }
    c.key = key;
    ++c.builds;
  }
  return c.points;
}

}  // namespace fx::classic
