#pragma once
// The editor of the pitch corrector "tune" (Radar Eroz): a scrolling history of the sung pitch,
// the tuned pitch and the target notes over note lanes of the resolved key and scale, and beside
// it the note card with the note being sung, its deviation in cents and the mode and latency.
// The regions below the plot (the note buttons, the control row and the lower section) are laid
// out here; their controls draw into them. The visible range and the readout are smoothed
// between frames in the panel's state, which also keeps the history buffers so that a steady
// frame allocates nothing.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/scale.h"
#include "engine/dsp/tune/tune.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/fx.h"
#include "panels/theme/palette.h"
#include "panels/ui/color.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"

namespace fx::tune {

// The colours this panel alone paints.
inline constexpr ui::Color kLaneOn = ui::Color::hex(0x16181C);      // a target lane
inline constexpr ui::Color kLaneBypass = ui::Color::hex(0x121316);  // a lane left as sung
inline constexpr ui::Color kKeyWhite = ui::Color::hex(0x2A2D32);    // the key column's white keys
inline constexpr ui::Color kKeyBlack = ui::Color::hex(0x151619);    // ... and black keys
inline constexpr ui::Color kNameWhite = ui::Color::hex(0x9AA0A8);   // a lane name on a white key
inline constexpr ui::Color kSung = palette::kSung;                  // the sung trace and its swatch
inline constexpr ui::Color kInTune = ui::Color::hex(0x58B98A);      // within 10 cents; the live mode
inline constexpr ui::Color kNear = ui::Color::hex(0xD8C24A);        // within 25 cents

// The regions of the panel for its rectangle (points; see the header comment).
struct Layout {
  bool wide = true;
  float pad = 12, L = 0, R = 0, T = 0, B = 0;
  float K = 46, F = 40, N = 44, C = 210;  // knob size, field row, note row, card width
  float yL = 0, yN = 0, Xb = 0, Yb = 0, Xp = 0;
  int n = 900;  // history length
  ui::Rect box, card, keys, plot, note_row, control_row, lower;
};
Layout layout(ui::Rect panel);

// The maximal runs of indices 0..n-1 where `pred` holds, each (start, end exclusive), in order,
// into `out` (cleared first; its storage is reused).
using Run = std::pair<int, int>;
template <class Pred>
void runs_into(int n, Pred&& pred, std::vector<Run>& out) {
  out.clear();
  int start = -1;
  for (int i = 0; i < n; ++i) {
    const bool on = pred(i);
    if (on && start < 0) start = i;
    if (!on && start >= 0) {
      out.emplace_back(start, i);
      start = -1;
    }
  }
  if (start >= 0) out.emplace_back(start, n);
}
template <class Pred>
std::vector<Run> runs(int n, Pred&& pred) {
  std::vector<Run> out;
  runs_into(n, pred, out);
  return out;
}

// "C4", "C#4", "B-2": the pitch class (non-negative modulo 12) and the octave (floor division
// by 12, minus 1).
std::string note_name(int32_t note);

// What the panel keeps between frames: the visible range, the readout and the time of the last
// frame (its time step), all 0 when the panel is first shown.
struct View {
  float view_centre = 0, view_span = 0, shown_note = 0, cents_smooth = 0, moved_cents = 0, hold_s = 0;
};

// Moves the visible range one frame toward the voiced part of `sung` and `tuned` (values above
// 1), or starts it at key + 60 when nothing was ever voiced.
void range_step(View& v, std::span<const float> sung, std::span<const float> tuned, int key, bool wide, float dt);

// One frame of the readout from the tap's meter words (tap present, sounding, sung, target,
// correction); answers whether the note is shown.
bool readout_step(View& v, bool has_tap, float sounding, float sung, float target, float correction, float dt);

// The colour of a deviation in cents: in tune within 10, near within 25, else off.
ui::Color deviation_color(float cents);

// The note card's mode and latency text and its colour: "MIX · 16.0 ms" or "LIVE · 0.0 ms", the
// latency in samples at the sample rate (below 1 counting as 1) in milliseconds.
std::pair<std::string, ui::Color> mode_text(bool mix, uint32_t latency, double sample_rate);

// The history of the three traces, reused from frame to frame, and the work lists of a frame.
struct Scratch {
  std::vector<float> sung, tuned, target;
  std::vector<Run> runs;
  std::vector<ui::Vec2> a, b;
};

// What one frame of the display reads.
struct Inputs {
  const dsp::tap::FxTap* tap = nullptr;  // null without a tap or while not live
  dsp::tune::KeyScale key;
  dsp::tune::Mask mask{};
  ui::Color accent = palette::kAccent;
  bool live = true;
  float dt = 0;
  std::string_view mode;  // the mode and latency text and its colour
  ui::Color mode_color = kInTune;
};

// Reads the newest n values of the three rings into the scratch (zeros without a tap or with
// fewer than three rings, zero-padded in front of a short ring).
void read_traces(const dsp::tap::FxTap* tap, int n, Scratch& s);

// The target bars, the correction band, the sung and tuned traces and the now-dot of the history
// in the scratch, mapped by the view's range (clipped by the caller).
void draw_traces(ui::Painter& p, const Layout& l, const Inputs& in, const View& v, Scratch& s);

// The pitch plot and the note card: everything of the upper half of the panel.
void tune_view(ui::Painter& p, const Layout& l, const Inputs& in, View& v, Scratch& s);

// The tune panel's state.
struct TunePanel {
  View view;
  Scratch scratch;
  double last_now = -1.0;

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call);
};

template <class H>
void tune_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap,
                TunePanel& st) {
  static const model::Project kNoProject;
  const model::Project& project = fx.project ? *fx.project : kNoProject;
  const double step = st.last_now < 0.0 ? 0.0 : fx.now - st.last_now;
  st.last_now = fx.now;
  Inputs in;
  in.tap = fx.live ? tap : nullptr;
  in.key = dsp::tune::resolve_key(model.params, project.key, project.scale);
  in.mask = dsp::tune::resolve_mask(model.params, project.key, project.scale);
  in.accent = model.bypass != 0 ? palette::kTextFaint : palette::kAccent;
  in.live = fx.live;
  in.dt = float(std::clamp(step, 0.0, 0.1));
  const auto [mode, mode_color] =
      mode_text(fx.pv("mode") > 0.5, dsp::tune::latency_of(model.params, float(project.sample_rate)),
                project.sample_rate);
  in.mode = mode;
  in.mode_color = mode_color;
  tune_view(ui.painter(), layout(rect), in, st.view, st.scratch);
}

template <class H>
void TunePanel::draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
  tune_panel(fx, ui, rect, call.model, call.meters.tap.get(), *this);
}

}  // namespace fx::tune
