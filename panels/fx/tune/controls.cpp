/*
 * Places the pitch corrector's controls and turns clicks on them into parameter edits. The
 * functions keep no state: positions come from the panel's layout alone, and the edits are built
 * from the key, scale and note states the caller passes in. A note click runs through next_state
 * into note_edit, which shares put_notes with scale_edit. The edits are only returned here;
 * sending them is left to the caller.
 */
#include "panels/fx/tune/controls.h"

#include <algorithm>

#include "engine/analysis/key_index.h"

namespace fx::tune {

ControlLayout control_layout(const Layout& l) {
  ControlLayout c;
  // The note row: twelve buttons, then the two switches.
  c.W = l.wide ? 108 : 60;
  // The 12 points are a gap of 9 before the first switch and 3 between the two, so the second ends
  // exactly at l.R.
  c.Xn = l.R - 2 * c.W - 12;
  c.pitch = (c.Xn - l.L) / 12;
  const float top = l.yN, bottom = l.yL - 34;
  for (size_t i = 0; i < 12; ++i) {
    const float x = l.L + float(i) * c.pitch;
    c.notes[i] = {{x, top}, {x + c.pitch - 3, bottom}};
  }
  c.hard = {{c.Xn + 9, top}, {c.Xn + 9 + c.W, bottom}};
  c.midi = {{c.Xn + 12 + c.W, top}, {c.Xn + 12 + 2 * c.W, bottom}};
  // The control row: widths in units of u, gaps of 5.
  const float u = (l.R - l.L - 20) / (l.wide ? 10.0f : 9.2f);
  float x = l.L;
  // Each call takes the next stretch of the row and moves x on, so the calls below must stay in
  // left-to-right order. Their units add up to 10 when wide and 9.2 when narrow, the divisors of
  // u; the 20 points taken off there are the four gaps.
  auto next = [&](float units) {
    const ui::Rect r{{x, l.yL - 28}, {x + units * u, l.yL - 6}};
    x = r.max.x + 5;
    return r;
  };
  c.mode = next(2);
  c.key = next(1.2f);
  c.scale = next(l.wide ? 2.6f : 2.2f);
  c.follow = next(1.8f);
  c.voice = next(l.wide ? 2.4f : 2.0f);
  // The lower section: five knob cells centred, then the fields along the bottom.
  const float cell = std::min((l.R - l.L) / 5, l.K + 96);
  // Knob 2 sits on the centre line, with two cells to either side.
  for (size_t k = 0; k < 5; ++k) c.knobs[k] = {(l.L + l.R) / 2 + (float(k) - 2) * cell, l.yL + 10 + l.K / 2};
  // Eleven fields and the formant switch share the row; the switch takes two fields' width
  // (rather than 1.4) so that "Formant follows pitch" fits inside it.
  const float f = (l.R - l.L - 24) / 13.0f;
  for (size_t j = 0; j < 11; ++j) {
    const float x0 = l.L + 12 + float(j) * f;
    c.fields[j] = {{x0, l.B - 42}, {x0 + f - 6, l.B - 10}};
  }
  const float x0 = l.L + 12 + 11 * f;
  c.formant = {{x0, l.B - 30}, {x0 + 2 * f - 6, l.B - 10}};
  return c;
}

// Any value other than 0 or 1 counts as bypass and goes to on.
uint8_t next_state(uint8_t state) { return state == 1 ? 0 : state == 0 ? 2 : 1; }

// The tonic's stronger tint applies only while the note is on; the hover tint goes over whatever
// fill was chosen.
ui::Color note_fill(int pc, uint8_t state, bool tonic, ui::Color accent, bool hovered) {
  const ui::Color base = black_key(pc) ? kButtonBlack : kButtonWhite;
  const ui::Color fill = state == 1   ? ui::mix(base, accent, tonic ? 0.42f : 0.26f)
                         : state == 0 ? palette::kBackground
                                      : base;
  return hovered ? ui::mix(fill, palette::kWhite, 0.07f) : fill;
}

ui::Color note_text(uint8_t state, ui::Color accent) {
  return state == 1 ? ui::mix(accent, palette::kWhite, 0.45f) : state == 0 ? palette::kTextFaint : palette::kTextDim;
}

namespace {

void put_notes(nlohmann::json& edit, const dsp::tune::Mask& mask) {
  for (size_t i = 0; i < 12; ++i) edit[std::string(dsp::tune::kNoteParams[i])] = int(mask[i]);
}

}  // namespace

// All twelve states go out, not just the clicked one, so the notes shown under a named scale carry
// over into the custom one. A click index outside 0 to 11 advances nothing but still pins the key
// and the custom scale.
nlohmann::json note_edit(dsp::tune::KeyScale shown, const dsp::tune::Mask& mask, int clicked) {
  dsp::tune::Mask states = mask;
  if (clicked >= 0 && clicked < 12) states[size_t(clicked)] = next_state(states[size_t(clicked)]);
  nlohmann::json edit = {{"follow_project", 0}, {"key", shown.key}, {"scale", dsp::tune::kCustom}};
  put_notes(edit, states);
  return edit;
}

nlohmann::json key_edit(dsp::tune::KeyScale shown, int key) {
  return {{"follow_project", 0}, {"key", key}, {"scale", shown.scale}};
}

// A named scale leaves the note parameters out of the edit; only the custom one writes them.
nlohmann::json scale_edit(dsp::tune::KeyScale shown, const dsp::tune::Mask& mask, int scale) {
  nlohmann::json edit = {{"follow_project", 0}, {"key", shown.key}, {"scale", scale}};
  if (scale == dsp::tune::kCustom) put_notes(edit, mask);
  return edit;
}

std::string speed_text(double ms) { return ms < 0.05 ? std::string("0 ms") : kit::Fmt::show(kit::Fmt::Ms, ms); }

std::string vibrato_text(double v) {
  if (v > 0.995) return "keep";
  if (v < 0.005) return "flat";
  return kit::Fmt::show(kit::Fmt::Pct, v);
}

// Key and scale fall back separately: an unreadable key still goes with the project's own scale if
// that one reads.
dsp::tune::KeyScale project_key_scale(const model::Plugin& model, const model::Project& project) {
  const int own = dsp::tune::whole_param(model.params, "key", 0, 0, 11);
  return {analysis::key_index(project.key).value_or(own),
          dsp::tune::scale_index(project.scale).value_or(dsp::tune::kChromatic)};
}

}  // namespace fx::tune
