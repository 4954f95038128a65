#pragma once
// The editor of the voice shifter "voice": in the view, the pitch view (the sung pitch against
// the pitch going out, over a note grid) above the formant view (a fixed model of a voice's
// harmonics and formant envelope as sung and as shifted); the PITCH and FORMANT knobs in the side
// box; the switches, the key or robot note, the mode and three knobs in the knob row with the
// latency below them. The pitch view's range is smoothed between frames in the panel's state;
// the two histories live in the vocal kit's scratch, so that a steady frame reuses them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/tune.h"
#include "engine/dsp/vocal_rhythm/voice.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/util/pitch_classes.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/space/mod_kit.h"
#include "panels/fx/vocal_rhythm/hero_knob.h"
#include "panels/fx/vocal_rhythm/kit.h"
#include "panels/kit/choice.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"
#include "panels/widgets/text.h"

namespace fx::vocal_rhythm {

// The side box's width (0.72 of it below the wide width).
inline constexpr float kVoiceSide = 250.0f;

// The pitch view's range in semitones: its centre and span, a span of 0 or less before the first
// frame set it.
struct PitchRange {
  float centre = 0, span = 0;
};

// One frame of the range: toward the values above 1 of both histories (centre between their
// least and most, span their spread + 6, at least 14) by min(2.5 dt, 1), or at once when it was
// never set; with no such value a range never set starts at 57 + pitch / 2 with span
// max(|pitch| + 8, 14), and a set one stays.
void range_step(PitchRange& r, std::span<const float> sung, std::span<const float> out, float pitch, float dt);

// What the two views read of this frame: the voice now (voiced only while live with a tap that
// says so and a sung pitch above 0), the knobs and the colours.
struct VoiceNow {
  bool voiced = false;
  float sung = 0, out = 0;  // meter words 0 and 7, read even when not voiced
  float pitch = 0, formant = 0;
  ui::Color accent = palette::kAccent, second = palette::kVoiceFormant;
};
VoiceNow voice_now(const dsp::tap::FxTap* tap, bool live);

// The two histories in the scratch's first (sung) and second (out) vectors, n long: from rings
// 0 and 1 of the tap, zeros without one or with fewer than two rings.
void read_histories(const dsp::tap::FxTap* tap, size_t n, Scratch& s);

// The pitch view's rectangles: P the view with its head strip, `plot` the traces' area from 32
// points in and 21 points below P's top.
struct PitchPlot {
  ui::Rect P, plot;
  PitchRange range;
  float lo() const { return range.centre - range.span / 2; }
  float hi() const { return range.centre + range.span / 2; }
  float y(float v) const { return plot.max.y - plot.height() * (v - lo()) / range.span; }
};
PitchPlot pitch_plot(ui::Rect P, PitchRange range);

// The note grid: a line per whole note of the range (C lines brighter) and the names of the Cs,
// and of the Ds and Es while the span is under 20 semitones.
void note_grid(ui::Painter& p, const PitchPlot& m);
// The sung trace and the out trace of the histories (index i of n at plot left + width i/(n-1)),
// broken where a value is not drawn (1 or less, or more than 2 semitones outside the range) and
// before a jump of more than 1.5 semitones; then the live marker while voiced. `work` holds the
// points of one polyline.
void pitch_traces(ui::Painter& p, const PitchPlot& m, const VoiceNow& now, std::span<const float> sung,
                  std::span<const float> out, std::vector<ui::Vec2>& work);

// The formant view's model of a voice: the envelope in dB at `hz`.
double voice_env_db(double hz);
// The formant view's plot area in F: 6 points in at the sides, 25 below the top, 12 above the
// bottom, 80 Hz to 8 kHz across.
ui::Rect formant_area(ui::Rect F);
// The two envelope curves of 121 points and the base line under the shifted one's fill.
struct FormantWork {
  std::array<ui::Vec2, 121> curve{}, base{};
};
// The formant view's frequency grid, then its curves.
void formant_plot(ui::Painter& p, ui::Rect F, const VoiceNow& now, FormantWork& work);
// The sung and the shifted harmonics (lines up to the envelope at each, below 8 kHz, fewer than
// 80) and the sung and the shifted envelope in the plot area A. The sung voice is the meter
// words' pitch while voiced, else 165 Hz; it is shifted by the words' difference while voiced,
// else by the pitch knob; the formant knob moves the shifted envelope by its ratio.
void formant_curves(ui::Painter& p, ui::Rect A, const VoiceNow& now, FormantWork& work);

// The texts of the side box and the knob row.
std::string semis_text(double v);                        // "0 st" within 0.005, else "{:+.1f} st"
std::string_view pitch_word(double pitch);               // HIGHER, LOWER, AS SUNG
std::string_view formant_word(double formant);           // SMALLER · BRIGHTER, BIGGER · DARKER, NATURAL
std::string latency_text(uint64_t samples, double rate);  // NO LATENCY, LOOK-AHEAD 16 MS
// "KEY C MAJOR": the project's key and scale names while following the project, else the device's
// own key and scale, upper-cased.
std::string key_text(const model::Plugin& model, const model::Project& project, bool follow);

// The voice shifter panel's state.
struct VoicePanel {
  PitchRange range;
  double last_now = -1.0;
  std::vector<ui::Vec2> work;
  FormantWork formants;

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call);
};

// The pitch view and the formant view of the panel's view area, from the histories in `s`.
void voice_views(ui::Painter& p, ui::Rect view, const VoiceNow& now, const Scratch& s, VoicePanel& st);

template <class H>
void voice_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap,
                 VoicePanel& st) {
  static const model::Project kNoProject;
  const model::Project& project = fx.project ? *fx.project : kNoProject;
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const double since = st.last_now < 0.0 ? 0.0 : fx.now - st.last_now;
  st.last_now = fx.now;
  const float dt = float(std::clamp(since, 0.0, 0.1));

  const VocalAreas a = layout(p, rect, kVoiceSide);
  const dsp::tap::FxTap* live_tap = fx.live ? tap : nullptr;
  VoiceNow now = voice_now(live_tap, fx.live);
  now.pitch = float(fx.pv("pitch"));
  now.formant = float(fx.pv("formant"));
  now.accent = inline_panel::accent(model, palette::kAccent);
  now.second = inline_panel::accent(model, palette::kVoiceFormant);
  {
    ScratchLease s(ui, scratch_id(ui, "voice_scr", model.instance_id));
    read_histories(live_tap, a.wide ? 600 : 360, *s);
    range_step(st.range, s->first, s->second, now.pitch, dt);
    voice_views(p, a.view, now, *s, st);
  }

  // The side box: PITCH above FORMANT, each with the word for where it moves the voice.
  const ui::Rect& sd = a.side;
  const float mid = sd.min.y + sd.height() / 2;
  const float ks = std::max(std::min(a.knob, sd.height() / 2 - 80), 34.0f);
  const float cx = sd.centre().x;
  const bool robot = fx.pv("robot") > 0.5;
  const int robot_note = self_robot_note(model);
  const float upper = hero_knob(fx, ui, {sd.min, {sd.max.x, mid}}, model, "pitch", "PITCH", ks, now.accent,
                                [robot, robot_note](double v) {
                                  return robot ? fmt::format("ROBOT {}", util::pitch::kSharpNames[size_t(robot_note)])
                                               : semis_text(v);
                                });
  const float lower = hero_knob(fx, ui, {{sd.min.x, mid}, sd.max}, model, "formant", "FORMANT", ks, now.second,
                                [](double v) { return semis_text(v); });
  p.line({sd.min.x + 10, mid}, {sd.max.x - 10, mid}, palette::kSeparator, 1);
  widgets::caps(p, {cx, std::min(upper + 14, mid - 9)}, ui::Anchor::center(), pitch_word(fx.pv("pitch")),
                palette::kTextDim);
  widgets::caps(p, {cx, std::min(lower + 14, sd.max.y - 9)}, ui::Anchor::center(), formant_word(fx.pv("formant")),
                palette::kTextDim);

  // The knob row.
  const ui::Rect& row = a.row;
  const float cy = row.min.y + 8 + a.row_h / 2;
  const float w = a.wide ? 84 : 64;
  auto cell = [&](float x0, float x1) { return ui::Rect{{x0, cy - 10}, {x1, cy + 12}}; };
  float x = row.min.x + 10;
  param::toggle_param(host, ui, cell(x, x + w), "quantize", "QUANTIZE", now.accent);
  param::toggle_param(host, ui, cell(x + w + 6, x + 2 * w + 6), "robot", "ROBOT", now.accent);
  x = row.min.x + 10 + 2 * (w + 6);
  if (robot) {
    const float dw = a.wide ? 64 : 52;
    const ui::Rect box = cell(x, x + dw);
    ui.expose("robot_note", box);
    if (std::optional<size_t> pick = kit::dropdown(ui, box, std::tuple("robot_note", std::string_view(model.instance_id)),
                                                   util::pitch::kSharpNames, size_t(robot_note))) {
      nlohmann::json edit = nlohmann::json::object();
      edit["robot_note"] = double(*pick);
      fx.fx_send(edit);
    }
    x += dw + 6;
  } else if (fx.pv("quantize") > 0.5) {
    const ui::Rect t = widgets::caps(p, {x, cy + 1}, ui::Anchor::left_center(),
                                     key_text(model, project, fx.pv("follow_project") > 0.5), palette::kTextDim);
    x = t.max.x + 10;
  }
  static const std::vector<std::string> kModes = {"LIVE", "MIX"};
  const ui::Rect seg = cell(x, x + (a.wide ? 110 : 86));
  space::expose_segments(ui, seg, "mode", kModes.size());
  param::choice_param(host, ui, seg, "mode", kModes, now.accent);
  const float frac = std::min((seg.max.x + 8 - row.min.x) / row.width(), 0.75f);
  const float first = row.min.x + row.width() * frac;
  const float step = row.width() * (1 - frac) / 3;
  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"drive_db", "DRIVE"}, {"mix", "MIX"}, {"output_db", "OUTPUT"}};
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, now.accent, param::Formatter{},
                    first + (float(i) + 0.5f) * step, cy + 2, a.row_h);
  widgets::caps(p, {row.min.x + 10, row.max.y - 10}, ui::Anchor::left_center(),
                latency_text(dsp::vocal_rhythm::voice::latency_of(model.params, float(project.sample_rate)),
                             project.sample_rate),
                palette::kTextFaint);
}

template <class H>
void VoicePanel::draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
  voice_panel(fx, ui, rect, call.model, call.meters.tap.get(), *this);
}

}  // namespace fx::vocal_rhythm
