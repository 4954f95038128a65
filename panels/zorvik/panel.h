#pragma once
// The Zorvik editor panel: the background, the one-row header (mark, title, preset stepping, the
// preset button, the loaded factory preset's category and about text, the output meter, the CPU
// read-out, the voicing choice and the voice lamps) and the body below it, which is exactly one
// of the preset browser, the full view, the medium layout or the compact layout. The panel owns
// no audio: values come from the host, the model snapshot and the synth's tap; every edit leaves
// through the host. It asks for another frame at the end of every frame.
#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/zorvik/presets.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/host/panel_host.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/zorvik/browser.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik/filter.h"
#include "panels/zorvik/full.h"
#include "panels/zorvik/kit.h"
#include "panels/zorvik/oscillators.h"
#include "panels/zorvik/pattern.h"
#include "panels/zorvik/state.h"

namespace zorvik {

// ---- the frame's tap values ----

// The meter's peak after one frame: the tap's word 1 taken (read and cleared at once) against the
// previous peak decayed by 0.88; without a tap the decayed peak alone.
float peak_step(dsp::tap::FxTap* tap, float peak);
// The meter's fill 0..1 for a peak, -48 dB .. 0 dB.
float meter_fill(float peak);
// The bar's colour: red above a peak of 0.7, else the ramp from the accent (empty) to amber (full).
ui::Color meter_colour(float peak);

// ---- the loaded preset ----

struct Loaded {
  std::string name;               // the state's preset name, "Init" without one
  std::optional<size_t> factory;  // the first factory preset of that name (byte-equal)
};
Loaded loaded_preset(const model::Plugin& model);
// The factory preset a stepping button loads: the previous (next = false) or next one with
// wrap-around, or the first when the loaded name is no factory preset.
size_t step_target(std::optional<size_t> factory, bool next);

// ---- the header's geometry ----

// Whether the category (for a factory preset) and the voicing control show, and the about text.
inline bool shows_category(float w) { return w >= 760; }
inline bool shows_about(float w) { return w > 1100; }
// The preset button's width for inner width W.
inline float preset_button_width(float w) { return std::min(0.26f * w, 250.0f); }

// ---- the body ----

enum class BodyKind { browser, full, medium, compact };
// The narrowest body the full view's five columns fit (the oscillators and the filter at 240).
inline constexpr float kMinFullWidth = 940.0f;
// What fills `body`: the browser while open; the full view from a height of 390 when the body is
// wide enough for its five columns (kMinFullWidth); else the medium layout from a width of 900;
// else the compact layout.
BodyKind body_kind(bool browser_open, ui::Rect body);
ui::Rect body_rect(ui::Rect rect);

struct MediumLayout {
  ui::Rect oscillators, filter, pattern;
};
MediumLayout medium_layout(ui::Rect body);
struct CompactLayout {
  ui::Rect filter, osc_strip, pattern_strip;
};
CompactLayout compact_layout(ui::Rect body);

// A compact card: fill and 1-point outline, radius 7.
void compact_card(ui::Painter& p, ui::Rect r);
// Mini card j of the oscillator strip.
ui::Rect mini_card(ui::Rect strip, size_t j);
// The wave a click on mini card j sends for the current wave value.
double next_wave(size_t j, double wave);
// The pattern strip's step display below its header, from the model's values.
struct StepCell {
  ui::Color colour;
  bool on = false;
  float note = 0;
  float accent = 0;
};
void step_display(ui::Painter& p, ui::Rect card, float bottom, const std::array<StepCell, 16>& steps, int active,
                  bool running);
// The header's right side: meter, CPU text; answers the left edge of the "CPU" label.
float meter_and_cpu(ui::Painter& p, float right, float cy, float peak, float cpu);
// Two voice lamps centred at x0 and x0 + 10 on cy for `voices` in use.
void voice_lamps(ui::Painter& p, float x0, float cy, float voices);

extern const std::array<std::string_view, 2> kVoicings;

// ---- the views of the compact layout ----

template <class Host>
void qw_osc_strip(Host& host, const ui::Ui& ui, ui::Rect strip, const model::Plugin& model,
                  const dsp::tap::FxTap* tap, bool live) {
  ui::Painter& p = ui.painter();
  compact_card(p, strip);
  const bool glow = live && tap && tap->load(8) > 0.5f;
  for (size_t j = 0; j < 3; ++j) {
    const OscRow& row = kOscRows[j];
    const ui::Rect c = mini_card(strip, j);
    p.rect_filled(c, 5, palette::kZorvikWell);
    const double wave = std::max(0.0, std::round(host.model(row.wave)));
    const Wave d = wave_desc(wave, host.model(row.shape));
    const ui::Rect pic{{c.min.x + 5, c.min.y + 14}, {c.max.x - 5, c.max.y - 4}};
    const std::string mix = fmt::format("mix_osc{}", j + 1);
    if (host.model(mix) > 0)
      wave_line(p, pic, d, row.colour, glow);
    else
      wave_line(p, pic, d, zorvik::mix(row.colour, palette::kZorvikGround, 0.6f), false);
    const size_t foot = size_t(std::clamp(std::round(host.model(row.octave)), 0.0, 4.0));
    widgets::caps(p, {c.min.x + 6, c.min.y + 9}, ui::Anchor::left_center(), fmt::format("{}  {}", j + 1, kFootage[foot]),
                  zorvik::mix(row.colour, palette::kZorvikBright, 0.3f));
    ui.expose(fmt::format("qw_nw.{}", j), c);
    const ui::Response resp = ui::sense(ui, c, ui.make_id("qw_nw", j));
    if (resp.clicked) rset(host, row.wave, next_wave(j, wave));
    ui::hover_text(ui, resp, "Click for the next wave");
  }
}

template <class Host>
void qw_pattern_strip(Host& host, const ui::Ui& ui, ui::Rect r, float bottom, const model::Plugin& model,
                      const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  compact_card(p, r);
  const double seq = host.model("seq_on"), arp = host.model("arp_on");
  const std::string_view title = seq > 0.5 ? "SEQUENCE" : arp > 0.5 ? "ARPEGGIO" : "PATTERN OFF";
  widgets::caps(p, {r.min.x + 10, r.min.y + 12}, ui::Anchor::left_center(), title,
                std::max(seq, arp) > 0.5 ? palette::kZorvikAmber : palette::kZorvikDim);
  rlamp(host, ui, {{r.max.x - 62, r.min.y + 4}, {r.max.x - 6, r.min.y + 22}}, model,
        arp > 0.5 && seq <= 0.5 ? "arp_on" : "seq_on", "ON", palette::kZorvikAmber);
  const int length = int(std::clamp(std::round(host.model("seq_length")), 1.0, 16.0));
  std::array<StepCell, 16> steps{};
  for (int k = 0; k < 16; ++k) {
    StepCell& s = steps[size_t(k)];
    const bool in = k < length && seq > 0.5;
    const bool accent = host.model(fmt::format("seq_s{}_accent", k + 1)) > 0.5;
    s.colour = in ? (accent ? palette::kZorvikOrange : palette::kZorvikAmber) : palette::kZorvikUnlit;
    s.on = host.model(fmt::format("seq_s{}_on", k + 1)) > 0.5;
    s.note = float(host.model(fmt::format("seq_s{}_note", k + 1)));
  }
  const int active = tap ? int(tap->load(5)) : -1;
  const bool running = tap && tap->load(16) > 0.5f;
  step_display(p, r, bottom, steps, active, running);
}

// ---- the panel ----

template <class Host>
void zorvik_panel(Host& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, const model::Plugin& model,
                  float& peak, ZorvikUi& st) {
  ui::Painter& p = ui.painter();
  p.rect_filled(rect, 0, palette::kZorvikGround);
  const std::shared_ptr<dsp::tap::FxTap> tap_ref = host.tap();
  dsp::tap::FxTap* tap = tap_ref.get();
  peak = peak_step(tap, peak);
  const bool is_live = live(tap);
  const float cpu = tap ? tap->load(0) * 100.0f : 0.0f;

  const float x0 = rect.min.x, y0 = rect.min.y, W = rect.width() - 20, R = rect.max.x - 10, cy = y0 + 27;
  mark(ui, {{x0 + 10, y0 + 11}, {x0 + 42, y0 + 43}});
  const ui::Rect T = widgets::text(p, {x0 + 52, cy}, ui::Anchor::left_center(), "Z O R V I K", 13,
                                   palette::kZorvikBright, 600);
  const Loaded loaded = loaded_preset(model);
  const auto presets = dsp::zorvik::presets::all();

  for (size_t i = 0; i < 2; ++i) {
    const float bx = T.max.x + 18 + 26 * float(i);
    const ui::Rect b{{bx, y0 + 14}, {bx + 24, y0 + 40}};
    ui.expose(fmt::format("qw_step.{}", i), b);
    const ui::Response resp = ui::sense(ui, b, ui.make_id("qw_step", i));
    p.rect_filled(b, 4, resp.hovered ? palette::kZorvikRaised : palette::kZorvikCard);
    widgets::text(p, b.centre(), ui::Anchor::center(), i == 0 ? "\xE2\x80\xB9" : "\xE2\x80\xBA", 15,
                  resp.hovered ? palette::kZorvikBright : palette::kZorvikQuiet);
    ui::hover_text(ui, resp, i == 0 ? "Previous preset" : "Next preset");
    if (resp.clicked && !presets.empty())
      host.command("zorvik_patch", nlohmann::json{{"track", std::string(track)},
                                                  {"preset", std::string(presets[step_target(loaded.factory, i == 1)].name)},
                                                  {"from", "panel"}});
  }

  const ui::Rect pb{{T.max.x + 72, y0 + 14}, {T.max.x + 72 + preset_button_width(W), y0 + 40}};
  ui.expose("qw_preset", pb);
  const ui::Response presp = ui::sense(ui, pb, ui.make_id("qw_preset"));
  p.rect_filled(pb, 5, st.browser_open ? palette::kZorvikPresetOpen
                       : presp.hovered ? palette::kZorvikRaised
                                       : palette::kZorvikWell);
  p.rect(pb, 5, st.browser_open ? palette::kZorvikOrange : palette::kZorvikBorder, 1);
  widgets::text_clipped(p, {{pb.min.x + 10, pb.min.y}, {pb.max.x - 22, pb.max.y}}, loaded.name, palette::kZorvikBright,
                        13);
  p.triangle_filled({pb.max.x - 16, cy - 2}, {pb.max.x - 8, cy - 2}, {pb.max.x - 12, cy + 3}, palette::kZorvikQuiet);
  ui::hover_text(ui, presp, "Browse presets: categories, tags, search, favourites");
  if (presp.clicked) st.browser_open = !st.browser_open;

  if (shows_category(W) && loaded.factory) {
    const auto& fp = presets[*loaded.factory];
    std::string cat(fp.category);
    for (char& c : cat) c = char(std::toupper(static_cast<unsigned char>(c)));
    const ui::Rect cr = widgets::caps(p, {pb.max.x + 12, cy}, ui::Anchor::left_center(), cat, palette::kZorvikOrange);
    if (shows_about(W))
      widgets::text_clipped(p, {{cr.max.x + 10, y0 + 10}, {R - 430, y0 + 44}}, fp.about, palette::kZorvikQuiet, 11);
  }

  const float L = meter_and_cpu(p, R, cy, peak, cpu);
  if (shows_category(W)) {
    const ui::Rect seg{{L - 134, y0 + 16}, {L - 14, y0 + 38}};
    rseg(host, ui, seg, model, "voicing", kVoicings, palette::kZorvikOrange);
    voice_lamps(p, seg.min.x - 22, cy, tap ? tap->load(15) : 0.0f);
  }

  const ui::Rect body = body_rect(rect);
  switch (body_kind(st.browser_open, body)) {
    case BodyKind::browser:
      zorvik_browser(host, ui, body, track, st, loaded.name);
      break;
    case BodyKind::full:
      zorvik_full(host, ui, body, model, st, tap, is_live);
      break;
    case BodyKind::medium: {
      const MediumLayout m = medium_layout(body);
      qw_oscillators(host, ui, m.oscillators, model, tap, is_live);
      qw_filter(host, ui, m.filter, model, st, tap, is_live, false);
      if (!st.pattern_tab && host.model("seq_on") > 0.5) st.pattern_tab = true;
      qw_pattern(host, ui, m.pattern, model, st, tap);
      break;
    }
    case BodyKind::compact: {
      const CompactLayout c = compact_layout(body);
      qw_filter(host, ui, c.filter, model, st, tap, is_live, false);
      qw_osc_strip(host, ui, c.osc_strip, model, tap, is_live);
      qw_pattern_strip(host, ui, c.pattern_strip, body.max.y, model, tap);
      break;
    }
  }
  ui.request_repaint();
}

// The panel as the editor keeps it for one open Zorvik editor: its UI state and the header
// meter's peak.
struct ZorvikPanel {
  std::unique_ptr<ZorvikUi> ui = std::make_unique<ZorvikUi>();
  float peak = 0.0f;

  // The panel needs a full panel host (commands, its tap); the list's dispatcher is also built
  // for the smaller hosts of effect-panel tests, where it draws nothing.
  template <class H>
  void draw(fx::Fx<H>& fx, const ui::Ui& u, ui::Rect rect, const fx::FxCall& call) {
    if constexpr (host::PanelHost<H>) zorvik_panel(fx.host, u, rect, call.target, call.model, peak, *ui);
  }
};

}  // namespace zorvik
