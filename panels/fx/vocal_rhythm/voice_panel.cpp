/*
 * Draws the voice panel's two plots, sung against output pitch over time and a voice envelope with
 * its harmonics, and words its readouts. voice_now and read_histories take the current values and
 * traces from the tap, and range_step eases the pitch window toward those traces. voice_views
 * draws from the window and the scratch as they stand, so both must be updated before it. Pitches
 * are in semitones with 69 at 440 Hz, and a value of 1 or less counts as no pitch. The envelope
 * comes from a fixed formula, not from a measured spectrum.
 */
#include "panels/fx/vocal_rhythm/voice_panel.h"

#include <algorithm>

#include "engine/dsp/tune/scale.h"
#include "engine/util/utf8.h"
#include "panels/kitx/freq_axis.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/ui/color_ops.h"

namespace fx::vocal_rhythm {

namespace {

using ui::Color;
using ui::Rect;
using ui::Vec2;

// Beyond this the knobs move the voice: 0.05 as a 32-bit float (0.0500000026), so that a knob
// standing at exactly 0.05 still reads as unmoved.
constexpr double kMoves = double(0.05f);

// A Gaussian bump over octaves: 1 at c, falling with the octaves from it over w.
double bump(double g, double c, double w) {
  const double o = std::log2(g / c) / w;
  return std::exp(-o * o);
}

}  // namespace

void range_step(PitchRange& r, std::span<const float> sung, std::span<const float> out, float pitch, float dt) {
  float lo = 0, hi = 0;
  bool any = false;
  for (std::span<const float> t : {sung, out})
    for (float v : t)
      if (v > 1) {
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
      }
  if (any) {
    // Notes 57 to 64 give centre 60.5 and a span of 7 + 6 = 13, raised to the least span of 14, so
    // a held note does not zoom the plot in too far.
    const float centre = (lo + hi) / 2, span = std::max(hi - lo + 6, 14.0f);
    if (r.span <= 0) {
      r = {centre, span};
    } else {
      // The time step is capped at 0.1 s, so even after a long pause one frame closes at most a
      // quarter of the gap; at 60 frames a second it closes about 4 %.
      const float k = std::min(2.5f * std::min(dt, 0.1f), 1.0f);
      r.centre += (centre - r.centre) * k;
      r.span += (span - r.span) * k;
    }
  } else if (r.span <= 0) {
    // With no pitch seen yet, the window covers note 57 and its shifted copy: a pitch of 12 gives
    // centre 63 and span 20, so 53 to 73. Once set, a range stays put through silence.
    r = {57 + pitch / 2, std::max(std::fabs(pitch) + 8, 14.0f)};
  }
}

VoiceNow voice_now(const dsp::tap::FxTap* tap, bool live) {
  namespace meter = dsp::tune::meter;
  // Only the tap's part is filled here; the drawing functions also read pitch, formant and the
  // colours, which the caller has to set.
  VoiceNow v;
  v.sung = meter_word(tap, meter::kSung);
  v.out = meter_word(tap, meter::kOutPitch);
  v.voiced = live && tap && meter_word(tap, meter::kSounding) > 0.5f && v.sung > 0;
  return v;
}

void read_histories(const dsp::tap::FxTap* tap, size_t n, Scratch& s) {
  if (!tap || tap->rings.size() < 2) {
    // Zeros read as no pitch in range_step and pitch_traces, so they neither move the window nor
    // draw a line.
    s.first.assign(n, 0.0f);
    s.second.assign(n, 0.0f);
    return;
  }
  hist_into(*tap->rings[dsp::tune::trace::kSung], n, s.first);
  hist_into(*tap->rings[dsp::tune::trace::kTuned], n, s.second);
}

PitchPlot pitch_plot(Rect P, PitchRange range) { return {P, {{P.min.x + 32, P.min.y + 21}, P.max}, range}; }

void note_grid(ui::Painter& p, const PitchPlot& m) {
  const float lo = m.lo(), hi = m.hi();
  for (int k = int(std::ceil(lo)); k <= int(std::floor(hi)); ++k) {
    // The remainder of a negative k is negative in C++, so 12 is added before the second one: k =
    // -1 becomes 11.
    const int pc = ((k % 12) + 12) % 12;
    const float y = std::round(m.y(float(k))) + 0.5f;
    p.line({m.plot.min.x, y}, {m.plot.max.x, y}, pc == 0 ? palette::kLine : palette::kGridMinor, 1);
    const bool named = pc == 0 || (m.range.span < 20 && (pc == 2 || pc == 4));
    // A name on a line at the plot's top or bottom edge stays whole inside the plot.
    const float yn = std::clamp(y, m.P.min.y + 5, m.P.max.y - 5);
    if (named)
      widgets::num(p, {m.P.min.x + 4, yn}, ui::Anchor::left_center(), note_name(float(k)), 8,
                   pc == 0 ? palette::kTextDim : palette::kTextFaint);
  }
}

void pitch_traces(ui::Painter& p, const PitchPlot& m, const VoiceNow& now, std::span<const float> sung,
                  std::span<const float> out, std::vector<Vec2>& work) {
  const float lo = m.lo(), hi = m.hi();
  auto trace = [&](std::span<const float> v, Color c, float width) {
    const size_t n = v.size();
    if (n < 2) return;
    const float dx = m.plot.width() / float(n - 1);
    work.clear();
    auto flush = [&] {
      if (work.size() >= 2) p.polyline(work, false, c, width);
      work.clear();
    };
    for (size_t i = 0; i < n; ++i) {
      const float x = v[i];
      if (!(x > 1 && x > lo - 2 && x < hi + 2)) {
        flush();
        continue;
      }
      // A step over 1.5 semitones between neighbours, such as 60 to 62, starts a new line, so a
      // leap is not drawn as a steep slope.
      if (i > 0 && std::fabs(x - v[i - 1]) > 1.5f) flush();
      work.push_back({m.plot.min.x + dx * float(i), m.y(x)});
    }
    flush();
  };
  work.reserve(std::max(sung.size(), out.size()));
  trace(sung, palette::kSung, 1.4f);
  trace(out, now.accent, 2.2f);
  if (!now.voiced) return;
  const float x = m.P.max.x - 10, ys = m.y(now.sung), yo = m.y(now.out);
  p.line({x, ys}, {x, yo}, ui::at_opacity(now.accent, 0xB2), 2);
  p.circle_filled({x, ys}, 3.5f, palette::kSung);
  p.circle_filled({x, yo}, 4.5f, now.accent);
}

double voice_env_db(double g) {
  // At 700 Hz the first bump gives 14 dB and the slope of -6 dB per octave from 500 Hz takes off
  // 2.9, leaving about 11.1. The 0.1 stops the slope's rise below 50 Hz and keeps its logarithm
  // finite.
  return 14 * bump(g, 700, 0.35) + 10 * bump(g, 1200, 0.3) + 8 * bump(g, 2700, 0.3) -
         6 * std::log2(std::max(g / 500, 0.1));
}

Rect formant_area(Rect F) { return {{F.min.x + 6, F.min.y + 25}, {F.max.x - 6, F.max.y - 12}}; }

void formant_plot(ui::Painter& p, Rect F, const VoiceNow& now, FormantWork& work) {
  const Rect A = formant_area(F);
  kitx::FreqAxis{A, 80, 8000}.grid(p);
  formant_curves(p, A, now, work);
}

void formant_curves(ui::Painter& p, Rect A, const VoiceNow& now, FormantWork& work) {
  const kitx::FreqAxis axis{A, 80, 8000};
  auto x = [&](double f) { return axis.x_of(std::max(f, 1.0)); };
  auto y = [&](double db) { return A.max.y - A.height() * float(std::clamp((db + 24) / 46, 0.0, 1.0)); };
  const double f0 = now.voiced ? 440 * std::exp2((double(now.sung) - 69) / 12) : 165;
  // While voiced, the shift is the measured distance from sung to output pitch; otherwise
  // now.pitch moves a fixed 165 Hz fundamental, so the plot still answers to the setting.
  const double shift = now.voiced ? double(now.out) - double(now.sung) : double(now.pitch);
  // A formant of 12 gives R = 2, and reading the envelope at f / R moves its 700 Hz peak to 1400
  // Hz. Pitch moves the harmonics through f1 alone, while R moves only the envelope that sets
  // their heights.
  const double R = std::exp2(double(now.formant) / 12);
  const double f1 = f0 * std::exp2(shift / 12);
  const Color sung_line = ui::at_opacity(palette::kSung, 0x59), shifted_line = ui::at_opacity(now.accent, 0x8C);
  for (int k = 1; k < 80 && k * f0 < 8000; ++k)
    p.line({x(k * f0), A.max.y}, {x(k * f0), y(voice_env_db(k * f0))}, sung_line, 1);
  for (int k = 1; k < 80 && k * f1 < 8000; ++k)
    p.line({x(k * f1), A.max.y}, {x(k * f1), y(voice_env_db(k * f1 / R))}, shifted_line, 1.5f);
  // The two envelopes over 80 Hz .. 8 kHz, evenly spaced in log frequency across the plot.
  auto curve = [&](double ratio) {
    for (size_t i = 0; i < work.curve.size(); ++i) {
      const double t = double(i) / double(work.curve.size() - 1);
      work.curve[i] = {A.min.x + A.width() * float(t), y(voice_env_db(80 * std::pow(100.0, t) / ratio))};
    }
  };
  // Both envelopes share work.curve, so the sung one must be drawn before curve(R) overwrites it.
  curve(1);
  p.polyline(work.curve, false, ui::at_opacity(palette::kSung, 0xCC), 1.2f);
  curve(R);
  kitx::fill_grad(p, work.curve, ui::at_opacity(now.second, 0x2D), ui::at_opacity(now.second, 0x05), A.max.y,
                  work.base);
  p.polyline(work.curve, false, now.second, 2);
}

void voice_views(ui::Painter& p, Rect view, const VoiceNow& now, const Scratch& s, VoicePanel& st) {
  const float split = view.min.y + 0.58f * view.height();
  const Rect P{view.min, {view.max.x, split - 4}};
  const Rect F{{view.min.x, split + 4}, view.max};

  const PitchPlot m = pitch_plot(P, st.range);
  display_open(p, P);
  note_grid(p, m);
  pitch_traces(p, m, now, s.first, s.second, st.work);
  title_key(p, P, "PITCH \u00b7 SUNG \u2192 OUT", "PITCH", {{"SUNG", palette::kSung}, {"OUT", now.accent}});
  display_close(p, P);

  display_open(p, F);
  formant_plot(p, F, now, st.formants);
  title_key(p, F, "VOICE ENVELOPE \u00b7 FORMANTS", "FORMANTS",
            {{"SUNG", palette::kSung}, {"SHIFTED", now.second}, {"HARMONICS", now.accent}});
  display_close(p, F);
}

std::string semis_text(double v) { return std::fabs(v) < 0.005 ? std::string("0 st") : fmt::format("{:+.1f} st", v); }

std::string_view pitch_word(double pitch) {
  return pitch > kMoves ? "HIGHER" : pitch < -kMoves ? "LOWER" : "AS SUNG";
}

std::string_view formant_word(double formant) {
  return formant > kMoves ? "SMALLER \u00b7 BRIGHTER" : formant < -kMoves ? "BIGGER \u00b7 DARKER" : "NATURAL";
}

std::string latency_text(uint64_t samples, double rate) {
  if (samples == 0) return "NO LATENCY";
  return fmt::format("LOOK-AHEAD {:.0f} MS", double(samples) * 1000.0 / rate);
}

std::string key_text(const model::Plugin& model, const model::Project& project, bool follow) {
  if (follow) return utf8::upper(fmt::format("KEY {} {}", project.key, project.scale));
  // Both results index their tables directly, so the limits passed here must match the last
  // entries of the note names and the scale list.
  const int key = dsp::tune::whole_param(model.params, "key", 0, 0, 11);
  const int scale = dsp::tune::whole_param(model.params, "scale", 0, 0, 12);
  return utf8::upper(
      fmt::format("KEY {} {}", util::pitch::kSharpNames[size_t(key)], dsp::tune::scales()[size_t(scale)].label));
}

}  // namespace fx::vocal_rhythm
