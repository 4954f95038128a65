#pragma once
// The editor of the device "imager": at the left a vectorscope of the output (the newest 1536
// left/right sample pairs as dots, mid upwards); at the right the correlation meter, the width
// read-out over a semicircular width gauge and the bass-mono bar; the WIDTH, MONO BELOW and
// OUTPUT knobs below. It keeps the scope's smoothed peak and its dot buffers between frames.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dsp/more/imager.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/painter.h"

namespace fx::dynamics {

// Where the imager panel's parts sit, from the frame's graph area G and strip.
struct ImagerLayout {
  ui::Rect scope;      // B: G's left part, min(H, W / 2) wide
  ui::Vec2 centre;     // B's centre
  float r = 0, d = 0;  // the scope's radius (half B's smaller side less 16) and r × 0.70710677
  ui::Rect meters;     // M: from 8 right of B to G's right
  float ml = 0, mr = 0;  // the meter column's inner span, 14 in from each side
  ui::Vec2 gauge;      // the width gauge's centre
  float g = 0;         // the width gauge's radius
  std::array<ui::Vec2, 3> knobs;
  float knob = 0;
};
ImagerLayout imager_layout(const FrameLayout& f);

// The vectorscope's dots and what it keeps between frames.
struct ImagerScope {
  static constexpr uint32_t kDots = 1536;
  float peak = 0.0f;  // the smoothed peak: rises at once, falls 5 % of the gap a frame
  std::vector<float> left, right;
  std::vector<ui::MeshVertex> vertices;  // four corners a dot, reused every frame
  std::vector<uint32_t> indices;         // two triangles a dot, made once
  ui::Color shaded{};                    // the colour the dots' opacities were made for
};

// Reads the newest 1536 left/right pairs of the two rings, paired by age (both end at the
// smaller written count; each ring's missing older values read 0), and moves the peak.
void imager_read(ImagerScope& s, const dsp::tap::TapRing& left, const dsp::tap::TapRing& right);
// The dot of a left/right pair: mid (L + R) upwards, side (L − R) to the left, at scale `s`.
ui::Vec2 imager_dot(const ImagerLayout& l, float s, float left, float right);
// The scope box: its well, guides, labels, the dots (only with `live`), caption and frame.
void imager_scope(ui::Painter& p, const ImagerLayout& l, ImagerScope* live, ui::Color accent);

// What the meter column reads: the correlation and the side-to-mid ratio in dB; with `live`
// false (no scope) they are 0 and -120.
struct ImagerReadings {
  bool live = false;
  float correlation = 0.0f;
  float side_db = -120.0f;
};
// The correlation's value text: sign and two decimals while live, else "—".
std::string imager_corr_text(const ImagerReadings& m);
// The width read-out: the width in percent ("100 %") while the ratio is at or below -90 dB,
// else "side -6.0 dB vs mid".
std::string imager_width_text(const ImagerReadings& m, double width);
// The meter column: correlation, width read-out and gauge, bass-mono bar, frame.
void imager_meters(ui::Painter& p, const ImagerLayout& l, const ImagerReadings& m, double width, double mono_below,
                   ui::Color accent);

template <class H>
void imager_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap,
                  ImagerScope& scope) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kImagerAccent);
  const ImagerLayout l = imager_layout(frame(p, rect, 1));
  namespace t = dsp::more::imager_trace;
  namespace w = dsp::more::imager_meter;
  const dsp::tap::TapRing* left = fx.live && tap ? tap->ring(t::kLeft) : nullptr;
  const dsp::tap::TapRing* right = fx.live && tap ? tap->ring(t::kRight) : nullptr;
  ImagerReadings m;
  if (left && right) {
    imager_read(scope, *left, *right);
    m = {true, meter_word(tap, w::kCorrelation), meter_word_or(tap, w::kWidth, -120.0f)};
  }
  imager_scope(p, l, m.live ? &scope : nullptr, accent);
  imager_meters(p, l, m, host.model("width"), host.model("mono_below"), accent);
  param::knob_fmt(host, ui, "width", "WIDTH", accent, param::Formatter{}, l.knobs[0].x, l.knobs[0].y, l.knob);
  param::knob_fmt(host, ui, "mono_below", "MONO BELOW", palette::kAccent, imager_hz, l.knobs[1].x, l.knobs[1].y,
                  l.knob);
  param::knob_fmt(host, ui, "output_db", "OUTPUT", accent, param::Formatter{}, l.knobs[2].x, l.knobs[2].y, l.knob);
}

// The stereo imager panel's state: the scope's peak and dot buffers.
struct ImagerPanel {
  ImagerScope scope;
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    imager_panel(fx, ui, rect, call.model, call.meters.tap.get(), scope);
  }
};

}  // namespace fx::dynamics
