#pragma once
// The chord device's panel: each frame refreshes the derived view of the device, gathers the
// running processor's activity and fades the slot glow, refreshes the next-chord suggestions,
// draws the top bar (wordmark, set steps, set name box, mode switch, key and scale, genre line)
// and fills the body with the set browser or the main view. Every change goes out through the
// host as a one-shot parameter change or the command "lumare_set"; the next frame redraws from
// the model.
//
//   lumare::LumareUi st;                                       // kept while the editor is open
//   lumare::lumare_panel(host, ui, rect, "plugin", model, st);  // every frame
#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/lumare/library.h"
#include "engine/lumare/theory.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/host/panel_host.h"
#include "panels/kit/choice.h"
#include "panels/lumare/browser.h"
#include "panels/lumare/controls.h"
#include "panels/lumare/derived.h"
#include "panels/lumare/draw.h"
#include "panels/lumare/frame.h"
#include "panels/lumare/layout.h"
#include "panels/lumare/mark.h"
#include "panels/lumare/play.h"
#include "panels/lumare/progressions.h"
#include "panels/lumare/state.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"

namespace lumare {

inline constexpr std::array<std::string_view, 12> kScaleLabels = {
    "Major",      "Minor",    "Harmonic minor", "Melodic minor",    "Dorian",           "Phrygian",
    "Lydian",     "Mixolydian", "Major pentatonic", "Minor pentatonic", "Blues", "Locrian"};
inline constexpr std::array<std::string_view, 12> kKeyLabels = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                                "F#", "G",  "Ab", "A",  "Bb", "B"};
inline constexpr std::string_view kDot = "  \xC2\xB7  ";  // two blanks, a middle dot, two blanks

// The JSON command "lumare_set" with the track and one member.
template <host::PanelHost H, class V>
void send_set(H& host, std::string_view track, std::string_view member, V&& value) {
  host.command("lumare_set", nlohmann::json{{"track", std::string(track)}, {std::string(member), std::forward<V>(value)}});
}

// The top bar.
template <host::PanelHost H>
void lm_top_bar(H& host, const ui::Ui& ui, ui::Rect area, std::string_view track, LumareUi& st,
                std::optional<size_t> current) {
  ui::Painter& p = ui.painter();
  const Derived& d = st.derived;
  // The song's key comes from the host: it is shown only as hover text and never sent.
  std::optional<std::string> song_key;
  if (std::optional<host::Json> k = host.hook("song_key", host::Json::object()); k && k->is_string())
    song_key = k->template get<std::string>();
  const TopBar t = top_bar_layout(area, song_key.has_value());
  const float cy = area.min.y + 23;

  lumare_mark::paint(ui, t.mark);

  // The set steps.
  const auto& sets = library::sets();
  static constexpr std::string_view kStepLabel[2] = {"\xE2\x80\xB9", "\xE2\x80\xBA"};
  static constexpr std::string_view kStepTip[2] = {"Previous chord set", "Next chord set"};
  for (size_t i = 0; i < 2; ++i) {
    ui.expose(fmt::format("lm_step.{}", i), t.step[i]);
    const ui::Response r = ui::sense(ui, t.step[i], ui.make_id("lm_step", int(i)), ui::Focus::Take);
    wx::tbtn_at(ui, t.step[i], r, kStepLabel[i], false, palette::kLumareOrange);
    ui::hover_text(ui, r, kStepTip[i]);
    if (r.clicked && !sets.empty()) send_set(host, track, "set", sets[step_target(current, sets.size(), i)].name);
  }

  // The set name box.
  ui.expose("lm_setname", t.setname);
  const ui::Response box = ui::sense(ui, t.setname, ui.make_id("lm_setname"));
  p.rect_filled(t.setname, 3.0f,
                st.browser_open ? palette::kLumareCurrent : box.hovered ? palette::kControlHover : palette::kControl);
  p.rect(t.setname.inset(0.5f), 3.0f, palette::kOutline, 1.0f);
  widgets::text_clipped(p, {{t.setname.min.x + 9, t.setname.min.y}, {t.setname.max.x - 22, t.setname.max.y}}, d.name,
                        palette::kText, 12.5f);
  const float mid = t.setname.centre().y, right = t.setname.max.x;
  p.triangle_filled({right - 14.5f, mid - 1.5f}, {right - 7.5f, mid - 1.5f}, {right - 11, mid + 2.5f}, palette::kTextDim);
  ui::hover_text(ui, box, "Browse chord sets by genre and mood");
  if (box.clicked) st.browser_open = !st.browser_open;

  // The mode switch and its hover text.
  ui.expose("lm_mode", t.mode);
  if (std::optional<size_t> pick = kit::segmented(ui, t.mode, "lm_mode", {"Chords", "Scale lock"},
                                                  host.model("mode") > 0.5 ? 1 : 0, palette::kLumareTeal))
    param::send_json(host, nlohmann::json{{"mode", double(*pick)}}, std::nullopt);
  ui::Response tip;
  tip.id = ui.make_id("lm_mode_tip");
  tip.rect = t.mode;
  tip.hovered = ui.input().pointer && t.mode.contains(*ui.input().pointer);
  ui::hover_text(ui, tip, "Chords: keys play chords. Scale lock: no chords; every note (a melody) snaps into the key.");

  // Match song key, when the host knows the song's key.
  if (t.match) {
    ui.expose("lm_match", *t.match);
    const ui::Response m = ui::sense(ui, *t.match, ui.make_id("lm_match"), ui::Focus::Take);
    wx::tbtn_at(ui, *t.match, m, "Match song key", false, palette::kLumareGreen);
    ui::hover_text(ui, m,
                   fmt::format("Move the set to the song's key ({}); a minor set goes to the relative minor of a major key",
                               *song_key));
    if (m.clicked) send_set(host, track, "match_song_key", true);
  }

  // Scale and key.
  ui.expose("lm_scale", t.scale);
  const size_t scale = d.scale < kScaleLabels.size() ? size_t(d.scale) : 0;
  if (std::optional<size_t> pick = kit::dropdown(ui, t.scale, "lm_scale", kScaleLabels, scale); pick && *pick != scale)
    send_set(host, track, "scale", std::string(theory::SCALES[*pick].id));
  ui.expose("lm_key", t.key);
  const size_t tonic = d.tonic < kKeyLabels.size() ? d.tonic : 0;
  if (std::optional<size_t> pick = kit::dropdown(ui, t.key, "lm_key", kKeyLabels, tonic); pick && *pick != tonic)
    send_set(host, track, "key", std::string(kKeyLabels[*pick]));
  float key_left = t.key.min.x;
  if (t.key_caption)
    key_left = widgets::caps(p, {t.key.min.x - 7, cy}, ui::Anchor::right_center(), "KEY", palette::kTextFaint).min.x;

  // The genre line.
  const float L = t.setname.max.x + 12, R2 = key_left - 14;
  if (R2 - L > 60) {
    std::string genre = d.genre;
    for (char& c : genre) c = char(std::toupper(static_cast<unsigned char>(c)));
    const ui::Rect cap = widgets::caps(p, {L, cy}, ui::Anchor::left_center(), genre, palette::kLumareOrange);
    if (R2 - L > 300) {
      const float from = cap.max.x + 10;
      widgets::text_clipped(p, {{from, area.min.y + 12}, {std::max(R2, from), area.min.y + 34}},
                            fmt::format("{}{}{}", d.moods, kDot, d.about), palette::kTextDim, 11.0f);
    }
  }
}

// The body: the set browser while it is open, else the compact main view (pads over the key
// map, with the now-playing box when wide) or the full one (pads, key map and now-playing, the
// control row and, with room, the progressions card).
template <host::PanelHost H>
void lm_body(H& host, const ui::Ui& ui, ui::Rect area, std::string_view track, LumareUi& st) {
  const Body b = body_layout(area, st.browser_open);
  if (b.kind == Body::Kind::browser) return lm_browser(host, ui, b.browser, track, st);
  const bool compact = b.kind == Body::Kind::compact;
  lm_pads(host, ui, b.pads, track, st, compact);
  lm_keys(host, ui, b.keys, track, st, compact);
  if (b.now) lm_now(ui.painter(), *b.now, st, compact);
  if (compact) return;
  lm_controls(host, ui, b.controls);
  if (b.progressions) lm_progressions(host, ui, *b.progressions, track, st);
}

// One frame of the panel into `area`.
template <host::PanelHost H>
void lumare_panel(H& host, const ui::Ui& ui, ui::Rect area, std::string_view track, const model::Plugin& model,
                  LumareUi& st) {
  derive(st.derived, model);
  const std::shared_ptr<dsp::tap::FxTap> tap = host.tap();
  if (take_activity(st, tap.get())) ui.request_repaint();
  refresh_next(st, model);
  if (st.current_of != st.derived.fingerprint) {
    st.current = current_set(st.derived);
    st.current_of = st.derived.fingerprint;
  }
  ui.painter().rect_filled(area, 0.0f, palette::kBackground);
  lm_top_bar(host, ui, area, track, st, st.current);
  lm_body(host, ui, area, track, st);
}

// The panel as a line of the panel list: its state and its drawer. A slot still held when the
// panel goes (the editor closes under a pressed key or pad) is stopped through the host that
// drew it, so no chord is left sounding on the track's instrument.
struct LumarePanel {
  LumareUi state;
  std::function<void(uint8_t)> release;  // sends the stop of a held slot

  LumarePanel() = default;
  LumarePanel(const LumarePanel&) = delete;
  LumarePanel& operator=(const LumarePanel&) = delete;
  ~LumarePanel() {
    if (state.held && release) release(*state.held);
  }

  template <class H>
  void draw(fx::Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const fx::FxCall& call) {
    if constexpr (host::PanelHost<H>) {
      lumare_panel(fx.host, ui, rect, call.target, call.model, state);
      if (!release)
        release = [h = &fx.host, track = std::string(call.target)](uint8_t slot) { audition_stop(*h, track, slot); };
    }
  }
};

}  // namespace lumare
