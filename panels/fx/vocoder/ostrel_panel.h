/*
 * Draws one frame of the vocoder editor and sends the user's picks straight to the host. Both
 * entry points, panel and State::draw, end in panel_with, which does all the work in a fixed
 * order: choices from the parameters, then levels and pitch from the tap, then the layout, then
 * the drawing from the header down. Nothing picked is stored here; a pick shows once the host's
 * parameter reads back changed. State carries only what must outlive a frame, namely the smoothed
 * levels, the held pitch and the checked address, so the same State has to be passed each frame.
 */
#pragma once
// The editor of the device "vocoder": a header that says in words what is playing, the band
// display (the voice's bands above the divider, the shaped carrier's below, with five trail rows),
// the notes of the key, a row of choices (carrier, note source, chord, key, scale), the knob row
// and, on large panels, the synth row. It reads parameters through the host and the device's tap;
// picks go out as one-shot edits. The plug-in's host has no multi-track session, so the carrier
// is the built-in synth or the sidechain input and the panel never sends the "vocoder" command.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/scale.h"
#include "engine/dsp/vocoder/vocoder.h"
#include "panels/fx/fx.h"
#include "panels/fx/vocoder/ostrel.h"
#include "panels/host/link.h"
#include "panels/host/panel_host.h"
#include "panels/kit/choice.h"
#include "panels/kit/fmt.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "engine/util/pitch_classes.h"

namespace ostrel {

// What the panel keeps between frames.
struct State {
  std::string key;                              // the instance key it was last drawn for
  // Room for 21 frames because the oldest trail row lies 4 * 5 = 20 frames behind the newest one,
  // at index 20. The envelope read borrows the first 32 values before the peak read fills the
  // whole array.
  std::array<float, 21 * kBandsMax> scratch{};  // tap frames, oldest first
  std::array<float, kBandsMax> level{};         // smoothed live band levels, 0..1
  std::array<float, kBandsMax> peak{};          // smoothed band output peaks, 0..1
  float held_pitch = 0.0f;                      // the held sung pitch (fractional MIDI note)
  float hold = 0.0f;                            // its hold time left, seconds
  std::optional<std::string> address;           // the checked web address, none when refused
  bool address_read = false;
  double last_now = -1.0;                       // the frame time of the last frame (-1 before)

  // Everything belongs to the instance drawn last: another key starts afresh.
  void reset_for(std::string_view k) {
    // The address, its read flag and last_now are left alone, so a change of key neither reads the
    // web address setting again nor restarts the frame clock.
    key = std::string(k);
    scratch.fill(0.0f);
    level.fill(0.0f);
    peak.fill(0.0f);
    held_pitch = hold = 0.0f;
  }

  template <class H>
  void draw(fx::Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const fx::FxCall& call);
};

inline constexpr const auto& kKeyNames = util::pitch::kSharpNames;
// The labels of the `scale` row's 13 values: the pitch corrector's scale table without its
// custom row, in the same order.
inline const std::array<std::string_view, 13>& scale_names() {
  // Built once, on the first call. The table of scales must have at least 13 rows, and its order
  // must match the values of `scale`, since a row's index is the value that gets sent.
  static const std::array<std::string_view, 13> names = [] {
    std::array<std::string_view, 13> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = dsp::tune::scales()[i].label;
    return a;
  }();
  return names;
}
// Indexed by the chord parameter, 0 to 5. The first word is empty because header_line answers
// chord 0 with a sentence of its own before it looks here.
inline constexpr std::string_view kChordWords[6] = {"", "Octaves", "Fifths", "Triads", "Sevenths", "Open chords"};

// What the frame shows, derived from the parameters alone.
struct Shown {
  // panel_with clamps each number before it is stored, and header_line, scale_mask and the
  // dropdowns index their tables with them unchecked. Keep chord in 0..5, key in 0..11 and scale
  // in 0..12.
  bool carrier_on = false, routed = false;
  int notes = 0, chord = 0, key = 0, scale = 0, root = 48;
};

inline std::string lower(std::string_view s) {
  std::string out(s);
  // Changes ASCII capitals only; every other byte passes through, so the result does not depend on
  // the locale.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

inline int clamped_round(double v, int lo, int hi) {
  // NaN and both infinities give lo. Anything else is clamped while still a double, so a huge
  // value cannot overflow the cast to int. With the range 0..12, 2.5 becomes 3 and 40 becomes 12.
  if (!std::isfinite(v)) return lo;
  return int(std::clamp(std::round(v), double(lo), double(hi)));
}

// The header line of the plug-in panel (no session): by the first case that applies.
inline std::string header_line(const Shown& s) {
  // A routed carrier wins over the note source, because the built-in synth's notes do not matter
  // then. The remaining cases follow `notes`: 0 melody, 1 held chord, 2 MIDI, and 3 harmony
  // through the default.
  if (s.routed) return "The sidechain input speaks the words";
  switch (s.notes) {
    case 0:
      if (s.chord == 0) return "One note on the sung melody";
      return fmt::format("{} on every sung note, from {} {}", kChordWords[s.chord], kKeyNames[s.key],
                         lower(scale_names()[size_t(s.scale)]));
    case 1: return fmt::format("One held chord on {}", note_name(s.root));
    case 2: return "Plays the notes the host sends it";
    default:
      return fmt::format("Chords from {} {} that move only when the melody leaves them", kKeyNames[s.key],
                         lower(scale_names()[size_t(s.scale)]));
  }
}

// The pitch classes of the key and scale shown.
inline uint32_t scale_mask(int key, int scale) {
  uint32_t m = 0;
  // Bit c stands for pitch class c, and the modulo wraps intervals that pass the octave: key 9
  // with interval 4 gives 13, so bit 1 is set.
  for (uint8_t iv : dsp::tune::scales()[size_t(scale)].intervals) m |= 1u << ((key + iv) % 12);
  return m;
}

// One frame of the panel over `tap` (null without one); `step` is the time since the last frame.
template <class H>
void panel_with(H& host, const ui::Ui& ui, ui::Rect rect, State& st, const dsp::tap::FxTap* tap, double step) {
  namespace meter = dsp::vocoder::meter;
  using ui::Vec2;
  using ui::at_opacity;
  ui::Painter& p = ui.painter();
  constexpr std::string_view inst = "plugin";
  // The key is a constant here, so a State that this function has already drawn keeps its
  // smoothing from frame to frame.
  if (st.key != inst) st.reset_for(inst);
  // The setting is read and checked once per State; a later change to it is not seen by a State
  // that has already drawn.
  if (!st.address_read) {
    st.address = link_address(web_address_setting());
    st.address_read = true;
  }
  // A long pause counts as 0.1 s at most, a clock running backwards or a non-finite step as 0, so
  // that one odd frame can neither drive the smoothing the wrong way nor use up the pitch hold at
  // once.
  const float dt = std::isfinite(step) ? float(std::clamp(step, 0.0, 0.1)) : 0.0f;

  // 1. The ground.
  p.rect_filled(rect, 0.0f, palette::kOstrelGround);

  // 2, 3, 4. The choices shown.
  Shown s;
  // Every value that does not round to 0 counts as the sidechain; the wide limits only keep the
  // cast to int in range.
  s.carrier_on = clamped_round(host.model("carrier"), -1000000, 1000000) != 0;
  s.notes = clamped_round(host.model("notes"), 0, 3);
  s.chord = clamped_round(host.model("chord"), 0, 5);
  // A host without a `key` or `scale` parameter is never asked for its value; the panel then shows
  // entry 0.
  s.key = host.spec("key") ? clamped_round(host.model("key"), 0, 11) : 0;
  s.scale = host.spec("scale") ? clamped_round(host.model("scale"), 0, 12) : 0;
  s.root = clamped_round(host.model("root"), 0, 127);
  s.routed = s.carrier_on;
  const uint32_t in_scale = scale_mask(s.key, s.scale);

  // 5. The band count.
  const float words0 = tap ? tap->load(meter::kBands) : 0.0f;
  // The count the tap reports wins over the parameter once it is finite and at least 8. Either way
  // n ends in 8..32, which keeps the per-band arrays in bounds and the divisions by n sound.
  const int n = tap && std::isfinite(words0) && words0 >= 8.0f ? std::min(int(words0), kBandsMax)
                                                               : clamped_round(host.model("bands"), 8, 32);

  // 6. Levels, peaks and trail rows.
  std::array<std::array<float, kBandsMax>, 5> trail{};
  namespace trace = dsp::vocoder::trace;
  // Without both rings the smoothed levels keep their last values, while the trail, zeroed each
  // frame, is not drawn.
  if (tap && tap->ring(trace::kEnvelopes) && tap->ring(trace::kPeaks)) {
    const float fall = std::min(14.0f * dt, 1.0f);
    // Rises are taken at once and falls are eased. At dt 0.02 the fall is 0.28, so a level of 1
    // over silence drops to 0.72 in that frame. The cap at 1 stops long frames from overshooting
    // the target.
    auto follow = [fall](float& kept, float v) { kept = v > kept ? v : kept + (v - kept) * fall; };
    // The envelopes have to be followed into st.level before the next read, which overwrites the
    // same scratch.
    frames(*tap->ring(trace::kEnvelopes), 1, std::span(st.scratch).first(kBandsMax));
    for (int b = 0; b < n; ++b) follow(st.level[size_t(b)], lev(st.scratch[size_t(b)]));
    frames(*tap->ring(trace::kPeaks), 21, st.scratch);
    for (int b = 0; b < n; ++b) follow(st.peak[size_t(b)], lev(st.scratch[size_t(20 * kBandsMax + b)]));
    // Frame 20 is the newest and feeds the peaks above. Trail rows step back four frames at a
    // time: k = 1 reads frame 16 and k = 5 reads frame 0.
    for (int k = 1; k <= 5; ++k)
      for (int b = 0; b < n; ++b) trail[size_t(k - 1)][size_t(b)] = lev(st.scratch[size_t((20 - 4 * k) * kBandsMax + b)]);
  }

  // 7. The sung pitch, held for half a second.
  const float sung_word = tap ? tap->load(meter::kDetected) : 0.0f;
  // A word of 1 or less means no pitch was found. The last pitch then stays up while the hold runs
  // down, about 25 frames at dt 0.02, so short gaps between syllables do not make the readout
  // flicker.
  if (std::isfinite(sung_word) && sung_word > 1.0f) {
    st.held_pitch = sung_word;
    st.hold = 0.5f;
  } else {
    st.hold = std::max(st.hold - dt, 0.0f);
  }
  const float sung = st.hold > 0.0f ? st.held_pitch : 0.0f;

  // 8. The meters.
  auto word = [tap](int w) {
    const float v = tap ? tap->load(w) : 0.0f;
    // Non-finite words become 0 before use; an infinite lowest note would otherwise pass the test
    // against 1 and reach lround.
    return std::isfinite(v) ? v : 0.0f;
  };
  const uint32_t played = tap ? played_mask(tap->load(meter::kMask)) : 0u;
  const float lowest = word(meter::kLowest);
  const bool gate_open = word(meter::kGate) > 0.5f;
  // The consonant lamp needs the gate open as well, so noise below the gate does not light it.
  const bool consonant = word(meter::kSibilance) > 0.4f && gate_open;

  // Layout.
  const float W = rect.max.x - rect.min.x, Hh = rect.max.y - rect.min.y;
  const bool wide = W >= 780.0f, tall = Hh >= 400.0f;
  const float pad = wide ? 16.0f : 10.0f;
  const float L = rect.min.x + pad, T = rect.min.y + pad, R = rect.max.x - pad, B = rect.max.y - pad;
  const float h = tall ? 30.0f : 20.0f;
  const float ks = wide ? 44.0f : 30.0f;
  // The rows are stacked from the bottom up and the display takes what is left. In a wide panel
  // 400 high starting at y 0, B is 384, A is 288 and K is 238, so the display runs from 46 to 192
  // and the choice row from 204 to 226.
  const float A = wide && tall ? B - 96.0f : wide ? B - 44.0f : B - 30.0f;
  const float K = A - 50.0f;
  const ui::Rect disp{{L, T + h}, {wide ? R - 164.0f : R, K - 46.0f}};
  // One hundredth of the row's width after 36 points for gaps. The fullest row, with a held chord,
  // uses 91 units and five gaps of 6, so it fits: at 936 points u is 9.
  const float u = (R - L - 36.0f) / 100.0f;

  // Header.
  {
    const float y = T + h / 2 - 4;
    mark(p, palette::kOstrelAccent, L + 12, y);
    const ui::Rect title = label(p, kLeft | kMiddle, "OSTREL", palette::kOstrelTitle, {L + 30, y});
    widgets::text(p, {title.max.x + 14, y}, ui::Anchor::left_center(), header_line(s), 11.5f, palette::kOstrelLine);
    // The readouts are laid from the right edge inwards, each placed by the rectangle of the one
    // before. SUNG moves left only when PLAYS was drawn.
    float right = R;
    if (!s.routed && lowest > 1.0f) {
      const ui::Rect nr = widgets::num(p, {right, y}, ui::Anchor::right_center(), note_name(int(std::lround(lowest))),
                                       12.0f, palette::kOstrelAccent);
      const ui::Rect cap = label(p, kRight | kMiddle, "PLAYS", palette::kOstrelCaption, {nr.min.x - 6, y});
      right = cap.min.x - 16;
    }
    if (sung > 1.0f) {
      const ui::Rect nr = widgets::num(p, {right, y}, ui::Anchor::right_center(), note_name(int(std::lround(sung))),
                                       12.0f, palette::kOstrelVoice);
      label(p, kRight | kMiddle, "SUNG", palette::kOstrelCaption, {nr.min.x - 6, y});
    }
  }

  // Band display.
  {
    p.rect_filled(disp, 4.0f, palette::kOstrelDisplay);
    const float Y0 = disp.min.y + 8, Y1 = disp.max.y - 16;
    const float X0 = L + 12, X1 = disp.max.x - 12, S = X1 - X0;
    // The half point centres the one-point divider on a pixel row so that it stays sharp. With Y0
    // at 100 and Y1 at 300, D is 188.5, leaving slightly more height for the carrier than for the
    // voice.
    const float D = std::round(Y0 + 0.44f * (Y1 - Y0)) + 0.5f;
    const float Hu = D - Y0, Hl = Y1 - D;
    // The floors keep lo above 0 and hi above lo, so the logarithm exists and span, a divisor
    // below, is not 0.
    const double lo = std::max(host.model("low_hz"), 1.0), hi = std::max(host.model("high_hz"), lo * 1.001);
    const double span = std::log(hi / lo);
    // Logarithmic position: from 100 to 6400 Hz, 800 Hz falls in the middle. Frequencies outside
    // the range stop 8 percent past the edge, so shifted bands cannot run far off.
    auto xf = [&](double f) { return X0 + float(std::clamp(std::log(f / lo) / span, -0.08, 1.08)) * S; };
    // Paired with pop_clip below. The frame is stroked after the pop, as this clip is one point
    // inside the display and would cut into it.
    p.push_clip({{disp.min.x + 1, disp.min.y + 1}, {disp.max.x - 1, disp.max.y - 1}});
    static constexpr int kGrid[] = {100, 200, 500, 1000, 2000, 5000, 10000};
    for (int f : kGrid) {
      // Grid lines within about 5 percent of either end are left out, to keep their labels off the
      // edges.
      if (!(1.05 * lo < f && f < 0.95 * hi)) continue;
      const float x = std::round(xf(f)) + 0.5f;
      p.line({x, Y0}, {x, Y1}, at_opacity(palette::kOstrelGrid, 204), 1.0f);
      widgets::num(p, {x, disp.max.y - 8}, ui::Anchor::center(),
                   f >= 1000 ? fmt::format("{}k", f / 1000) : fmt::format("{}", f), 8.0f, palette::kOstrelCaption);
    }
    const double shift = std::exp2(host.model("formant") / 12.0);
    // Band centres are S / n apart, so this leaves a gap of 2 points between bars, down to a least
    // width of 2.
    const float w = std::max(S / float(n) - 2.0f, 2.0f);
    static constexpr uint8_t kTrailAlpha[5] = {21, 18, 15, 12, 9};
    for (int i = 0; i < n; ++i) {
      const ui::Color band = run_color(float(i) / float(std::max(n - 1, 1)));
      // The geometric centre of band i, which spaces the bars evenly on the log axis. From 100 to
      // 6400 Hz with 8 bands, band 0 sits near 130 Hz.
      const double fa = lo * std::pow(hi / lo, (i + 0.5) / n);
      const float lvl = st.level[size_t(i)], pk = st.peak[size_t(i)];
      const float xv = xf(fa);
      // A silent band still keeps a line one point high, and a full one stops 4 points short of
      // the top.
      const float vh = std::max(lvl * (Hu - 4), 1.0f);
      p.rect_filled({{xv - w / 2, D - 1 - vh}, {xv + w / 2, D - 1}}, 1.0f,
                    at_opacity(palette::kOstrelVoice, uint8_t(std::min(255.0f, (lvl * 0.55f + 0.3f) * 255.0f))));
      // Only the carrier's bars move with the formant knob: +12 semitones doubles the frequency,
      // while the voice's bar stays at fa.
      const float xc = xf(fa * shift);
      for (int k = 1; k <= 5; ++k) {
        const float th = 0.62f * Hl * trail[size_t(k - 1)][size_t(i)];
        if (th <= 1.5f) continue;
        // Older rows start lower and are fainter. The fifth, at full level, reaches 0.35 + 0.62 =
        // 0.97 of the lower half. They are drawn before the live bar so that it covers them.
        const float top = D + 1 + 0.07f * float(k) * Hl;
        p.rect_filled({{xc - w / 2, top}, {xc + w / 2, top + th}}, 1.0f, at_opacity(band, kTrailAlpha[k - 1]));
      }
      const float oh = 0.62f * Hl * pk;
      if (oh > 0.5f)
        p.rect_filled({{xc - w / 2, D + 1}, {xc + w / 2, D + 1 + oh}}, 1.0f,
                      at_opacity(band, uint8_t(std::min(255.0f, (pk * 0.45f + 0.55f) * 255.0f))));
      else
        p.rect_filled({{xc - w / 2, D + 1}, {xc + w / 2, D + 3}}, 0.0f, at_opacity(band, 89));
    }
    p.line({L, D}, {disp.max.x, D}, palette::kOstrelDivider, 1.0f);
    label(p, kLeft | kMiddle, "VOICE", at_opacity(palette::kOstrelVoiceCaption, 178), {X0, disp.min.y + 14});
    label(p, kLeft | kMiddle, s.routed ? "CARRIER INPUT, SHAPED" : "SYNTH, SHAPED",
          at_opacity(palette::kOstrelCarrierCaption, 229), {X0, disp.max.y - 26});
    // Both lamps are placed leftwards from X1, since each dot and the second caption depend on the
    // measured rectangle of the caption to their right.
    const float iy = disp.min.y + 14;
    const ui::Rect gate =
        label(p, kRight | kMiddle, "GATE OPEN", gate_open ? palette::kOstrelGate : palette::kOstrelCaption, {X1, iy});
    p.circle_filled({gate.min.x - 7, iy}, 2.5f, gate_open ? palette::kOstrelGate : palette::kOstrelDivider);
    const ui::Rect cons = label(p, kRight | kMiddle, "CONSONANT",
                                consonant ? palette::kOstrelConsonant : palette::kOstrelCaption, {gate.min.x - 22, iy});
    p.circle_filled({cons.min.x - 7, iy}, 2.5f, consonant ? palette::kOstrelConsonant : palette::kOstrelDivider);
    p.pop_clip();
    p.rect(disp, 4.0f, palette::kOstrelFrame, 1.0f);
  }

  // Notes in key.
  if (wide) {
    const float Nx = disp.max.x + 14;
    label(p, kLeft | kMiddle, s.notes != 2 && !s.routed ? "NOTES IN KEY" : "NOTES", palette::kOstrelCaption,
          {Nx, disp.min.y + 6});
    const float top = disp.min.y + 18;
    const float cw = (R - Nx) / 3, ch = std::min((disp.max.y - top) / 4, 34.0f);
    for (int i = 0; i < 12; ++i) {
      // The cells run in semitones up from the key, not from a fixed note: with key 9, cell 3 is
      // pitch class 0.
      const int pc = (s.key + i) % 12;
      const Vec2 c{Nx + float(i % 3) * cw, top + float(i / 3) * ch};
      const ui::Rect cell{c, {c.x + cw - 4, c.y + ch - 4}};
      ui::Color fill = palette::kOstrelGround, edge = palette::kOstrelFrame, text = palette::kOstrelCaption;
      // Played notes are lit only for the built-in synth. With MIDI notes or a routed carrier the
      // scale does not limit anything, so every cell that is not lit gets the in-scale look.
      if ((played >> pc & 1u) && !s.routed) {
        const ui::Color band = run_color(float(i) / 11.0f);
        fill = at_opacity(band, 216);
        edge = band;
        text = palette::kOstrelGround;
      } else if ((in_scale >> pc & 1u) || s.notes == 2 || s.routed) {
        fill = palette::kOstrelCell;
        edge = palette::kOstrelDivider;
        text = palette::kOstrelLine;
      }
      p.rect_filled(cell, 3.0f, fill);
      p.rect(cell, 3.0f, edge, 1.0f);
      widgets::text(p, {(cell.min.x + cell.max.x) / 2, (cell.min.y + cell.max.y) / 2}, ui::Anchor::center(),
                    kKeyNames[pc], 11.0f, text);
      // The sung note is rounded to the nearest semitone before the octave is dropped: 69.4
      // becomes 69, which is pitch class 9.
      if (sung > 1.0f && int(std::lround(sung)) % 12 == pc)
        p.rect_filled({{cell.min.x + 4, cell.min.y + 2}, {cell.max.x - 4, cell.min.y + 4}}, 1.0f, palette::kOstrelVoice);
    }
  }

  // Choice row.
  {
    const float y0 = K - 34, y1 = K - 12, yc = (y0 + y1) / 2;
    const ui::Rect carrier{{L, y0}, {L + 24 * u, y1}};
    ui.expose("carrier", carrier);
    ui.expose("ostrel_carrier", carrier);
    if (auto pick = kit::dropdown(ui, carrier, std::tuple("ostrel_carrier", inst),
                                  {"Carrier: built-in synth", "Carrier: sidechain input"}, s.carrier_on ? 1u : 0u))
      param::send_one(host, "carrier", double(*pick), std::nullopt);
    if (s.routed) {
      widgets::text(p, {carrier.max.x + 12, yc}, ui::Anchor::left_center(),
                    "Route an instrument to Ostrel's sidechain (Carrier) input; the voice goes in the main input.",
                    11.0f, palette::kOstrelCaption);
    } else {
      float x = carrier.max.x + 6;
      const ui::Rect source{{x, y0}, {x + 24 * u, y1}};
      ui.expose("notes", source);
      if (auto pick = kit::segmented(ui, source, std::tuple("seg", "plugin", "notes"),
                                     {"Melody", "Hold chord", "MIDI", "Harmony"}, size_t(s.notes),
                                     palette::kOstrelAccent))
        param::send_one(host, "notes", double(*pick), std::nullopt);
      x = source.max.x + 6;
      // Chord, key and scale are offered only where the panel's own choices make the notes; with
      // MIDI they come from the host.
      if (s.notes != 2) {
        const ui::Rect chord{{x, y0}, {x + 13 * u, y1}};
        ui.expose("chord", chord);
        if (auto pick = kit::dropdown(ui, chord, std::tuple("ostrel_chord", inst),
                                      {"Unison", "Octave", "Fifth", "Triad", "Seventh", "Open"}, size_t(s.chord)))
          param::send_one(host, "chord", double(*pick), std::nullopt);
        x = chord.max.x + 6;
        if (s.notes == 1) {
          ui::Rect root{{x, y0}, {x + 8 * u, y1}};
          param::field_param(host, ui, root, "root", "", kit::Fmt::Note);
          x += 8 * u + 6;
        }
        // Key and scale go out together in one send, with follow_project set to 0. The one not
        // picked is sent as it is shown, so the pair on screen becomes the device's own.
        auto send_key = [&](int key, int scale) {
          const host::Pair edit[] = {{"follow_project", 0.0}, {"key", double(key)}, {"scale", double(scale)}};
          host.send(std::span<const host::Pair>(edit), std::nullopt);
        };
        const ui::Rect key{{x, y0}, {x + 7 * u, y1}};
        ui.expose("key", key);
        if (auto pick = kit::dropdown(ui, key, std::tuple("ostrel_key", inst), kKeyNames, size_t(s.key)))
          send_key(int(*pick), s.scale);
        x = key.max.x + 6;
        const ui::Rect scale{{x, y0}, {x + 15 * u, y1}};
        ui.expose("scale", scale);
        if (auto pick = kit::dropdown(ui, scale, std::tuple("ostrel_scale", inst), scale_names(), size_t(s.scale)))
          send_key(s.key, int(*pick));
      } else {
        const ui::Rect from = widgets::text(p, {x + 8, yc}, ui::Anchor::left_center(), "Notes: from the host", 11.0f,
                                            palette::kOstrelLine);
        const ui::Rect read = widgets::text(p, {from.max.x + 14, yc}, ui::Anchor::left_center(),
                                            "Chords read from the song:", 11.0f, palette::kOstrelCaption);
        const Vec2 at{read.max.x + 5, yc - 7};
        if (st.address) {
          host::link(ui, at, host::Align::Left, "Open in Kestrune", *st.address, "chords", palette::kOstrelLine,
                     palette::kOstrelTitle);
        } else {
          // A refused address leaves the words without a link; a click says why.
          const ui::Rect r = widgets::text(p, at, ui::Anchor::left_top(), "Open in Kestrune", 11.0f,
                                           palette::kOstrelCaption);
          if (ui::sense(ui, r, ui.make_id("panel_link", "chords")).clicked)
            if constexpr (requires { host.status(std::string_view(), true); })
              host.status("The web address setting (KESTRUNE_WEB_URL) is not an absolute http or https address: "
                        "the link is off",
                        true);
        }
      }
    }
    p.line({L, K - 0.5f}, {R, K - 0.5f}, palette::kOstrelFrame, 1.0f);
  }

  // Knob row.
  {
    const float y = K + 12 + ks / 2;
    const float rw = wide ? 110.0f : 64.0f;
    // The spacing is capped at the knob size plus 100, so on a very wide panel the knobs stay
    // grouped at the left instead of spreading out.
    const float sp = std::min((R - L - rw - 12) / 6, ks + 100);
    struct Knob {
      std::string_view name, caption;
      float size;
      ui::Color colour;
      int format;  // 0 semitones, 1 whole number, 2 percent, 3 milliseconds
    };
    const Knob knobs[6] = {{"formant", "FORMANT", 1.12f * ks, palette::kOstrelFormant, 0},
                           {"bands", "BANDS", ks, palette::kOstrelAccent, 1},
                           {"clarity", "CLARITY", ks, palette::kOstrelAccent, 2},
                           {"consonants", "CONSONANTS", ks, palette::kOstrelAccent, 2},
                           {"release_ms", "RELEASE", ks, palette::kOstrelAccent, 3},
                           {"mix", "MIX", ks, palette::kOstrelAccent, 2}};
    // Indexed by Knob::format, so the order here must match the numbers listed there.
    static const param::Formatter kFormats[4] = {
        [](double v) { return kit::Fmt::show(kit::Fmt::Semis, v); },
        [](double v) { return fmt::format("{}", std::lround(v)); },
        [](double v) { return kit::Fmt::show(kit::Fmt::Pct, v); },
        [](double v) { return kit::Fmt::show(kit::Fmt::Ms, v); }};
    for (int k = 0; k < 6; ++k)
      param::knob_fmt(host, ui, knobs[k].name, knobs[k].caption, knobs[k].colour, kFormats[knobs[k].format],
                      L + sp * (float(k) + 0.5f), y, knobs[k].size);
    param::toggle_param(host, ui, {{R - rw, y - 15}, {R, y + 15}}, "freeze", wide ? "FREEZE VOWEL" : "FREEZE",
                        palette::kOstrelConsonant);
  }

  // Synth row.
  if (wide && tall) {
    // This row sits in the 96 points that A reserves under the same condition, wide and tall;
    // change both together.
    const float y0 = B - 34;
    label(p, kLeft | kMiddle, "SYNTH WAVE", palette::kOstrelCaption, {L, y0 + 5});
    const ui::Rect wave{{L, y0 + 12}, {L + 200, B}};
    ui.expose("wave", wave);
    if (auto pick = kit::segmented(ui, wave, std::tuple("seg", "plugin", "wave"), {"Saw", "Square", "Pulse", "Super"},
                                   size_t(clamped_round(host.model("wave"), 0, 3)), palette::kOstrelAccent))
      param::send_one(host, "wave", double(*pick), std::nullopt);
    label(p, kLeft | kMiddle, "OCTAVE", palette::kOstrelCaption, {L + 213, y0 + 5});
    const ui::Rect oct{{L + 212, y0 + 12}, {L + 362, B}};
    ui.expose("octave", oct);
    // Segments 0 to 4 stand for octaves -2 to +2. The 2 is added before the cast to size_t,
    // because a negative octave would wrap to a huge index; the send takes it off again.
    if (auto pick = kit::segmented(ui, oct, std::tuple("ostrel_oct", inst), {"-2", "-1", "0", "+1", "+2"},
                                   size_t(clamped_round(host.model("octave"), -2, 2) + 2), palette::kOstrelAccent))
      param::send_one(host, "octave", double(*pick) - 2.0, std::nullopt);
    struct Field {
      std::string_view name, caption;
      kit::Fmt kind;
    };
    static constexpr Field kFields[11] = {
        {"detune", "DETUNE", kit::Fmt::Pct},     {"noise", "BREATH", kit::Fmt::Pct},
        {"snap", "SNAP", kit::Fmt::Pct},         {"glide_ms", "GLIDE", kit::Fmt::Ms},
        {"attack_ms", "ATTACK", kit::Fmt::Ms},   {"sharpness", "SHARP", kit::Fmt::Pct},
        {"low_hz", "LOW", kit::Fmt::Hz},         {"high_hz", "HIGH", kit::Fmt::Hz},
        {"gate_db", "GATE", kit::Fmt::Db},       {"width", "WIDTH", kit::Fmt::Pct},
        {"output_db", "OUTPUT", kit::Fmt::Db}};
    // Eleven equal columns share what the wave and octave choices leave. At the narrowest wide
    // panel, 780 points, that is (748 - 376) / 11, about 34 each including the gap of 6.
    const float q = (R - (L + 376)) / 11;
    for (int k = 0; k < 11; ++k) {
      const float x = L + 376 + float(k) * q;
      ui::Rect r{{x, y0}, {x + q - 6, y0 + 34}};
      param::field_param(host, ui, r, kFields[k].name, kFields[k].caption, kFields[k].kind);
    }
  }
}

// One frame of the panel over the host's tap.
template <host::PanelHost H>
void panel(H& host, const ui::Ui& ui, ui::Rect rect, State& state) {
  // The shared pointer is held for the whole frame, as panel_with works with the raw one.
  const std::shared_ptr<dsp::tap::FxTap> tap = host.tap();
  panel_with(host, ui, rect, state, tap.get(), host.dt());
}

// The panel list's entry: the editor's stored tap of this frame, none when not live.
template <class H>
void State::draw(fx::Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const fx::FxCall& call) {
  // The first frame passes a step of 0 instead of the distance from the -1 marker.
  const double step = last_now < 0.0 ? 0.0 : fx.now - last_now;
  last_now = fx.now;
  // When not live the tap is null: the meters read 0, the band count comes from the parameter, and
  // a held pitch runs out over its half second.
  panel_with(fx.host, ui, rect, *this, fx.live ? call.meters.tap.get() : nullptr, step);
}

}  // namespace ostrel
