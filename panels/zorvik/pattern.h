#pragma once
// The "PATTERN" card: a two-tab editor for the synth's note generator. The Arp tab sets the
// arpeggiator's mode, rate, octaves, gate, swing and latch and shows the key it plays and the step
// it is on. The Sequencer tab draws the 16-step pattern as a pitch grid (each column dragged for
// its note, three rows of flag lamps for on, accent and glide, a row of length cells) with the
// playhead from the tap, and records steps from the keys the synth counts: once REC is armed each
// new key writes the next step, relative to the first key. Every edit is a parameter value sent
// through the panel host.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/zorvik/seq.h"
#include "engine/dsp/zorvik/synth.h"
#include "engine/model/plugin.h"
#include "panels/kit/fmt.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik/kit.h"
#include "panels/zorvik/state.h"

namespace zorvik {

// ---- colours ----
inline constexpr ui::Color kPatternAccent = palette::kZorvikAmber;  // the card, lamps, playing steps
inline constexpr ui::Color kAccentedStep = palette::kZorvikOrange;
inline constexpr ui::Color kGlideFlag = palette::kZorvikLamp;
inline constexpr ui::Color kRecordRed = palette::kZorvikRed;
inline constexpr ui::Color kStepDotUnlit = ui::Color::rgb(51, 42, 36);  // step dots and flag cells
inline constexpr ui::Color kBeyondLength = palette::kZorvikUnlit;      // steps past the pattern length
inline constexpr ui::Color kRestInside = ui::Color::rgb(74, 61, 52);
inline constexpr ui::Color kGridLine = ui::Color::rgb(27, 21, 18);
inline constexpr ui::Color kZeroLine = ui::Color::rgb(45, 36, 30);
inline constexpr ui::Color kBarBand = ui::Color::rgb(14, 11, 10);     // steps 5-8 and 13-16
inline constexpr ui::Color kBarSeparator = ui::Color::rgb(38, 30, 25);
inline constexpr ui::Color kTieLine = ui::Color::rgb(240, 230, 220);

extern const std::array<std::string_view, 2> kPatternTabs;
extern const std::array<std::string_view, 7> kStepRates;  // `arp_rate`, `seq_rate`

// One choice row of the Arp tab: the parameter, its label, its segments and the value the first
// segment sends (segment k sends k + offset).
struct ArpRow {
  std::string_view name, label;
  std::span<const std::string_view> options;
  int offset;
};
extern const std::array<ArpRow, 3> kArpRows;

// ---- the pattern ----

// A step's five parameters, in the order of their rows.
enum class StepField : uint8_t { Note = 0, On = 1, Tie = 2, Accent = 3, Glide = 4 };
// The parameter of step i (0-based) for a field: `seq_s1_note` for (0, Note).
std::string_view step_name(size_t i, StepField f);

// A note parameter as the step's offset: rounded half away from zero and held to -128..127 (not
// a number reads 0); the pattern length `seq_length` rounded and held to 1..16.
int step_note(double value);
int pattern_length(double value);

struct Pattern {
  std::array<dsp::zorvik::seq::Step, 16> steps{};
  int length = 16;
};
// The 16 steps and the length from the live parameter values.
template <class Host>
Pattern read_pattern(const Host& host) {
  Pattern pt;
  for (size_t i = 0; i < pt.steps.size(); ++i) {
    dsp::zorvik::seq::Step& s = pt.steps[i];
    s.note = int8_t(step_note(host.model(step_name(i, StepField::Note))));
    s.on = host.model(step_name(i, StepField::On)) > 0.5;
    s.tie = host.model(step_name(i, StepField::Tie)) > 0.5;
    s.accent = host.model(step_name(i, StepField::Accent)) > 0.5;
    s.glide = host.model(step_name(i, StepField::Glide)) > 0.5;
  }
  pt.length = pattern_length(host.model("seq_length"));
  return pt;
}

// The grid's pitch scale: 24 semitones below zero when some step lies below -12, else 12; +24 at
// 6 points below the grid's top, `semitone` points per semitone and `p24` points for 24 of them.
struct PitchScale {
  int span = 12;
  float semitone = 0, top = 0, zero = 0, p24 = 0;
  float y(double note) const { return zero - float(note) * p24 / 24; }
};
PitchScale pitch_scale(const Pattern& pt, float gy0, float gy1);

// A step column's drag: the note at the press moved up by 24 semitones per `p24` points of upward
// travel (a third of that with Shift), rounded, held to min(start, -span) .. +24.
double step_drag(double start, float dy, float p24, int span, bool fine);

// A key that step recording writes: step `step` (0-based) gets the note, its on flag, and the
// pattern length grows to `length`.
struct RecordedKey {
  size_t step;
  int note;
  int length;
};
// One frame of step recording with the tap's key counter and last key (0 without a tap) and the
// reference key kept between frames (none when none is kept; set when the first step is written).
// Answers the write, if a new key arrived; advances or disarms the recording in `st`.
std::optional<RecordedKey> record_key(ZorvikUi& st, float count, float last_key, std::optional<int>& root, int length);

// A meter word of the tap, 0 without one; the step word as a whole number, -1 without a step.
float pattern_word(const dsp::tap::FxTap* tap, int word);
int step_word(const dsp::tap::FxTap* tap);

// The parameter row a control of this card needs its range from. The names here are fixed, so a
// name that is no synth row is a broken invariant and stops the program.
const dsp::ParamSpec& pattern_row(std::string_view name);

// The id the test host finds a length cell by: "qw_len.7" for the cell of length 8.
std::string_view length_cell_name(size_t i);

// What step recording keeps under ("qw_rec_root", instance id): the key of the first step.
struct RecordRoot {
  int key = 0;
};

// ---- the two tabs ----

// A slider field of the Sequencer tab's top row: the value's share of its range filled in, the
// label and the value in percent; dragged sideways over its width for the whole range.
template <class Host>
void slider_field(Host& host, const ui::Ui& ui, ui::Rect r, std::string_view name, std::string_view label) {
  const dsp::ParamSpec& row = pattern_row(name);
  ui.expose(name, r);
  const ui::Response resp = ui::sense(ui, r, ui.make_id("qw_sf", name));
  const double w = std::max(double(r.width()), 1.0);
  const double v = param::drag_param(host, ui, resp, name, [&row, w](double start, float dx, float, bool fine) {
    return start + (row.max - row.min) * double(dx) / w * (fine ? 0.25 : 1.0);
  });
  ui::Painter& p = ui.painter();
  p.rect_filled(r, 4, resp.hovered || resp.dragged ? palette::kZorvikRaised : palette::kZorvikWell);
  const double f = std::clamp((v - row.min) / std::max(row.max - row.min, 1e-12), 0.0, 1.0);
  if (f > 0) p.rect_filled({r.min, {r.min.x + float(f) * r.width(), r.max.y}}, 4, alpha(kPatternAccent, 0.22f));
  const float cy = r.centre().y;
  widgets::caps(p, {r.min.x + 7, cy}, ui::Anchor::left_center(), label, palette::kZorvikQuiet);
  widgets::num(p, {r.max.x - 7, cy}, ui::Anchor::right_center(), kit::fixed(v * 100, 0) + "%", 10, palette::kZorvikBright);
  ui::hover_text(ui, resp, row.help);
}

template <class Host>
void qw_arp(Host& host, const ui::Ui& ui, ui::Rect c, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  for (size_t i = 0; i < kArpRows.size(); ++i) {
    const ArpRow& a = kArpRows[i];
    const float y = c.min.y + 2 + 30 * float(i);
    widgets::caps(p, {c.min.x, y + 11}, ui::Anchor::left_center(), a.label, palette::kZorvikDim);
    const ui::Rect r{{c.min.x + 64, y}, {c.max.x, y + 22}};
    const double k = std::round(host.model(a.name)) - a.offset;
    const size_t selected = k >= 0 ? param::choice_index(k) : a.options.size();
    ui.expose(a.name, r);
    if (std::optional<size_t> hit = seg_at(ui, r, ui.make_id("qw_arp", a.name), a.options, selected, seg_look()))
      rset(host, a.name, double(*hit) + a.offset);
  }

  const bool on = host.model("arp_on") > 0.5;
  const ui::Color knob = on ? kPatternAccent : palette::kZorvikDim;
  const float w = (c.width() - 80) / 2;
  rk(host, ui, model, "arp_gate", "GATE", knob, {c.min.x + w / 2, c.min.y + 120}, 40, 0.0f, false);
  rk(host, ui, model, "arp_swing", "SWING", knob, {c.min.x + 3 * w / 2, c.min.y + 120}, 40, 0.0f, false);
  rlamp(host, ui, {{c.max.x - 76, c.min.y + 110}, {c.max.x, c.min.y + 130}}, model, "arp_latch", "LATCH", kPatternAccent);

  const float y0 = std::min(c.min.y + 166, c.max.y - 12);
  const ui::Rect keys{{c.min.x, y0 + 16}, c.max};
  if (keys.height() > 24) {
    const float pitch = pattern_word(tap, dsp::zorvik::synth::kWordPitch1);
    const int note = std::isfinite(pitch) ? int(std::lround(std::clamp(pitch, -1000.0f, 1000.0f))) : 0;
    const bool held = pattern_word(tap, dsp::zorvik::synth::kWordKeyHeld) > 0.5f ||
                      pattern_word(tap, dsp::zorvik::synth::kWordGenRunning) > 0.5f;
    keyboard(p, keys, 36, 96, note > 0 && held, note, kPatternAccent);
  }
  const int at = step_word(tap);
  const float dx = c.width() / 16;
  for (int i = 0; i < 16; ++i) {
    const ui::Vec2 dot{c.min.x + dx * (float(i) + 0.5f), y0};
    if (on && i == at) {
      p.circle_filled(dot, 7, alpha(kPatternAccent, 0.25f));
      p.circle_filled(dot, 3, kPatternAccent);
    } else {
      p.circle_filled(dot, 3, kStepDotUnlit);
    }
  }
}

// The Sequencer tab: step recording first (it may change what the grid then shows), then the top
// row, the grid with its drag columns, the flag lamps, the legend and the length cells.
template <class Host>
void qw_seq(Host& host, const ui::Ui& ui, ui::Rect c, const model::Plugin& model, ZorvikUi& st,
            const dsp::tap::FxTap* tap) {
  using dsp::zorvik::synth::kWordGenRunning;
  using dsp::zorvik::synth::kWordLastNote;
  using dsp::zorvik::synth::kWordNoteOns;
  ui::Painter& p = ui.painter();

  if (st.seq_rec) {
    ui::Memory& mem = ui.memory();
    const ui::Id rid = ui::Id::root().with("qw_rec_root", model.instance_id);
    std::optional<int> root;
    if (const RecordRoot* r = mem.get<RecordRoot>(rid)) root = r->key;
    const std::optional<int> before = root;
    if (std::optional<RecordedKey> k = record_key(st, pattern_word(tap, kWordNoteOns), pattern_word(tap, kWordLastNote),
                                                  root, pattern_length(host.model("seq_length")))) {
      // Kept for the editor's life: a reference that lapsed while the card was hidden would make
      // the next key the reference again.
      if (root && root != before) mem.keep(rid, RecordRoot{*root});
      nlohmann::json o = nlohmann::json::object();
      o[std::string(step_name(k->step, StepField::Note))] = k->note;
      o[std::string(step_name(k->step, StepField::On))] = 1;
      o["seq_length"] = k->length;
      param::send_json(host, std::move(o), std::nullopt);
    }
  }

  // Top row: rate, gate and swing fields, latch.
  const ui::Rect rate{c.min, {c.min.x + std::min(0.42f * c.width(), 300.0f), c.min.y + 22}};
  ui.expose("seq_rate", rate);
  if (std::optional<size_t> k = seg(ui, rate, "qw_seq_rate", kStepRates, param::choice_index(host.model("seq_rate"))))
    rset(host, "seq_rate", double(*k));
  const float x0 = rate.max.x + 10, fw = std::max((c.max.x - x0 - 80) / 2, 60.0f);
  slider_field(host, ui, {{x0, c.min.y}, {x0 + fw, c.min.y + 22}}, "seq_gate", "GATE");
  slider_field(host, ui, {{x0 + fw + 6, c.min.y}, {x0 + 2 * fw + 6, c.min.y + 22}}, "seq_swing", "SWING");
  rlamp(host, ui, {{c.max.x - 72, c.min.y}, {c.max.x, c.min.y + 22}}, model, "seq_latch", "LATCH", kPatternAccent);

  // The grid.
  const Pattern pt = read_pattern(host);
  const float gy0 = c.min.y + 30, gy1 = c.max.y - 67, sw = c.width() / 16;
  const PitchScale sc = pitch_scale(pt, gy0, gy1);
  const ui::Rect grid{{c.min.x, gy0}, {c.max.x, gy1}};
  p.rect_filled(grid, 5, palette::kZorvikWell);
  for (int b : {4, 12}) p.rect_filled({{c.min.x + float(b) * sw, gy0 + 1}, {c.min.x + float(b + 4) * sw, gy1 - 1}}, 0, kBarBand);
  for (int b : {4, 8, 12}) p.line({c.min.x + float(b) * sw, gy0 + 4}, {c.min.x + float(b) * sw, gy1 - 4}, kBarSeparator, 1.0f);
  for (int n : {24, 12, -12, -24}) {
    if (n == -24 && sc.span != 24) continue;
    p.line({c.min.x + 2, sc.y(n)}, {c.max.x - 2, sc.y(n)}, kGridLine, 1.0f);
  }
  p.line({c.min.x + 2, sc.zero}, {c.max.x - 2, sc.zero}, kZeroLine, 1.0f);

  const int at = step_word(tap);
  const bool running = host.model("seq_on") > 0.5 && pattern_word(tap, kWordGenRunning) > 0.5f;
  const float hw = (sw - 8) / 2;
  for (size_t i = 0; i < pt.steps.size(); ++i) {
    const dsp::zorvik::seq::Step& s = pt.steps[i];
    const float left = c.min.x + float(i) * sw, cx = left + sw / 2;
    const bool head = running && int(i) == at, inside = int(i) < pt.length;
    if (head) p.rect_filled({{left + 1, gy0 + 2}, {left + sw - 1, gy1 - 2}}, 3, alpha(kPatternAccent, 0.12f));

    const std::string_view note_name = step_name(i, StepField::Note);
    const ui::Rect col{{left, gy0}, {left + sw, gy1}};
    ui.expose(note_name, col);
    const ui::Response resp = ui::sense(ui, col, ui.make_id("qw_step", i));
    const double shown = param::drag_param(host, ui, resp, note_name, [&sc](double start, float, float dy, bool fine) {
      return step_drag(start, dy, sc.p24, sc.span, fine);
    });
    if (resp.double_clicked) rset(host, note_name, 0.0);
    ui::hover_text(ui, resp, "Drag the step's pitch (semitones from the held key) \xC2\xB7 double-click for 0");
    if (resp.hovered || resp.dragged) {
      const long v = std::lround(std::clamp(shown, -1000.0, 1000.0));
      widgets::num(p, {cx, gy0 + 9}, ui::Anchor::center(), (v >= 0 ? "+" : "") + std::to_string(v), 9.5f,
                   palette::kZorvikBright);
    }

    if (!s.on) {
      p.circle({cx, sc.zero}, 3, inside ? kRestInside : kBeyondLength, 1.0f);
      continue;
    }
    const ui::Color colour = !inside ? kBeyondLength : s.accent ? kAccentedStep : kPatternAccent;
    const float y = sc.y(s.note);
    p.rect_filled({{cx - hw, std::min(y, sc.zero)}, {cx + hw, std::max(y, sc.zero) + 0.5f}}, 2,
                  alpha(colour, head ? 0.55f : 0.28f));
    if (head) p.rect_filled({{cx - hw - 3, y - 5.5f}, {cx + hw + 3, y + 5.5f}}, 4, alpha(colour, 0.35f));
    p.rect_filled({{cx - hw, y - 2.5f}, {cx + hw, y + 2.5f}}, 2, head ? palette::kWhite : colour);
    if (inside && sw > 22 && s.note != 0)
      widgets::num(p, {cx, y - 10.5f}, ui::Anchor::center(), std::to_string(int(s.note)), 9,
                   head ? palette::kZorvikBright : alpha(colour, 0.8f));
  }
  for (size_t i = 0; i + 1 < pt.steps.size(); ++i) {
    const dsp::zorvik::seq::Step &a = pt.steps[i], &b = pt.steps[i + 1];
    if (!a.on || !b.on || !(a.glide || a.tie)) continue;
    const ui::Vec2 from{c.min.x + (float(i) + 0.5f) * sw, sc.y(a.note)}, to{c.min.x + (float(i) + 1.5f) * sw, sc.y(b.note)};
    if (a.glide)
      p.line(from, to, alpha(kPatternAccent, 0.8f), 2.0f);
    else
      p.line(from, to, alpha(kTieLine, 0.4f), 1.0f);
  }
  if (st.seq_rec) {
    const float left = c.min.x + float(std::min<uint32_t>(st.rec_step, 15)) * sw;
    p.rect({{left + 1, gy0 + 1}, {left + sw - 1, gy1 - 1}}, 3, kRecordRed, 1.5f);
  }
  p.rect(grid, 5, palette::kZorvikBorder, 1.0f);

  // Flag lamps: on, accent, glide.
  struct FlagRow {
    StepField field;
    std::string_view legend;
    ui::Color colour;
  };
  static constexpr std::array<FlagRow, 3> kFlags{{{StepField::On, "STEP", kPatternAccent},
                                                  {StepField::Accent, "ACCENT", kAccentedStep},
                                                  {StepField::Glide, "GLIDE", kGlideFlag}}};
  for (size_t k = 0; k < kFlags.size(); ++k) {
    const float y = gy1 + 11.5f + 15 * float(k);
    for (size_t i = 0; i < pt.steps.size(); ++i) {
      const dsp::zorvik::seq::Step& s = pt.steps[i];
      const bool flag = k == 0 ? s.on : k == 1 ? s.accent : s.glide;
      const float left = c.min.x + float(i) * sw;
      const ui::Vec2 dot{left + sw / 2, y};
      const std::string_view name = step_name(i, kFlags[k].field);
      const ui::Rect cell{{left, y - 7.5f}, {left + sw, y + 7.5f}};
      ui.expose(name, cell);
      const ui::Response resp = ui::sense(ui, cell, ui.make_id("qw_lamp", k, i));
      const bool head = running && int(i) == at;
      if (int(i) < pt.length && flag) {
        p.circle_filled(dot, head ? 7.0f : 5.0f, alpha(kFlags[k].colour, head ? 0.45f : 0.2f));
        p.circle_filled(dot, 3, head ? palette::kWhite : kFlags[k].colour);
      } else {
        p.circle_filled(dot, 3, resp.hovered ? palette::kZorvikQuiet : kStepDotUnlit);
      }
      if (resp.clicked) rset(host, name, flag ? 0.0 : 1.0);
      ui::hover_text(ui, resp, pattern_row(name).help);
    }
  }

  // Legend and length cells.
  const float ly = gy1 + 57;
  float x = c.min.x, legend_end = c.min.x;
  for (const FlagRow& f : kFlags) {
    p.circle_filled({x + 4, ly}, 3, f.colour);
    legend_end = widgets::caps(p, {x + 11, ly}, ui::Anchor::left_center(), f.legend, palette::kZorvikDim).max.x;
    x = legend_end + 14;
  }
  for (size_t n = 16; n >= 1; --n) {
    const float left = c.min.x + float(n - 1) * sw;
    if (left < legend_end + 34) break;
    const ui::Rect cell{{left, ly - 7}, {left + sw, ly + 7}};
    ui.expose(length_cell_name(n - 1), cell);
    const ui::Response resp = ui::sense(ui, cell, ui.make_id("qw_len", n - 1));
    const ui::Color colour = int(n) == pt.length ? kPatternAccent : resp.hovered ? palette::kZorvikBright : palette::kZorvikDim;
    widgets::num(p, cell.centre(), ui::Anchor::center(), uint64_t(n), 9, colour);
    ui::hover_text(ui, resp, "Click to make this the last step");
    if (resp.clicked) rset(host, "seq_length", double(n));
  }
}

// The card over `rect`: header with the tab choice, the running label and the ON lamp (and on the
// Sequencer tab of a card wider than 520 the WIDE and REC lamps), then the chosen tab.
template <class Host>
void qw_pattern(Host& host, const ui::Ui& ui, ui::Rect r, const model::Plugin& model, ZorvikUi& st,
                const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const ui::Rect c = card(p, r, "PATTERN", kPatternAccent);
  const ui::Rect tabs{{r.min.x + 92, r.min.y + 4}, {r.min.x + 242, r.min.y + 24}};
  ui.expose("qw_ptab.0", {tabs.min, {tabs.centre().x, tabs.max.y}});
  ui.expose("qw_ptab.1", {{tabs.centre().x, tabs.min.y}, tabs.max});
  if (std::optional<size_t> k = seg(ui, tabs, "qw_ptab", kPatternTabs, st.pattern_tab ? 1 : 0)) st.pattern_tab = *k == 1;
  if (pattern_word(tap, dsp::zorvik::synth::kWordGenRunning) > 0.5f)
    widgets::caps(p, {r.min.x + 252, r.min.y + 14}, ui::Anchor::left_center(), "RUNNING", kPatternAccent);
  // On a card too narrow for the lamp's 64 points beside the tabs, the lamp starts after them.
  const ui::Rect on{{std::max(r.max.x - 74, tabs.max.x + 6), r.min.y + 4}, {r.max.x - 10, r.min.y + 24}};
  rlamp(host, ui, on, model, st.pattern_tab ? "seq_on" : "arp_on", "ON", kPatternAccent);
  if (st.pattern_tab && r.width() > 520) {
    const ui::Rect wide{{on.min.x - 70, on.min.y}, {on.max.x - 70, on.max.y}};
    ui.expose("qw_focus", wide);
    const ui::Response w = lamp(ui, wide, "qw_focus", "WIDE", st.seq_wide, kPatternAccent);
    ui::hover_text(ui, w, "Give the sequencer the whole lower half");
    if (w.clicked) st.seq_wide = !st.seq_wide;
    const ui::Rect rec{{on.min.x - 140, on.min.y}, {on.max.x - 140, on.max.y}};
    ui.expose("qw_rec", rec);
    const ui::Response rr = lamp(ui, rec, "qw_rec", "REC", st.seq_rec, kRecordRed);
    ui::hover_text(ui, rr,
                   "Step recording: each key you play writes the next step (from step 1), relative to the first key");
    if (rr.clicked) {
      st.seq_rec = !st.seq_rec;
      st.rec_step = 0;
      st.rec_count = -1;
    }
  }
  if (st.pattern_tab)
    qw_seq(host, ui, c, model, st, tap);
  else
    qw_arp(host, ui, c, model, tap);
}

}  // namespace zorvik
