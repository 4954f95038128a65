#pragma once
// The editor of the drum machine "tamblo": a header with the kit mark, the kit name with its
// previous/next buttons and the browser button, the Mixed/Raw switch and the produced-mix menu,
// the song-to-kit link, the kit's category and description, the kit status and the output
// meter; under it a card for a kit that is not installed (or still downloading), the kit
// browser, or the kit view: the pad grid, the kit bus and mic mixer cards and the pad editor.
//
// The panel changes its device only through host parameter sends and drum commands; it reads the
// device's tap (pad flashes, pad compressor reduction, output peaks, voices, kit readiness)
// without locking and the kit load cache by the derived load key.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/commands/outcome.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/dsp/tamblo/resolve.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/util/utf8.h"
#include "panels/fx/fx.h"
#include "panels/host/link.h"
#include "panels/host/panel_host.h"
#include "panels/kit/choice.h"
#include "panels/param/widgets.h"
#include "panels/tamblo/bus.h"
#include "panels/tamblo/draw.h"
#include "panels/tamblo/pads.h"
#include "panels/tamblo/state.h"
#include "panels/tamblo/toggle.h"
#include "panels/tamblo/views.h"
#include "panels/theme/palette.h"
#include "panels/ui/cursor.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/text_layout.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"

namespace panels::tamblo {

using Json = nlohmann::json;

// A panel whose inner width reaches this takes the wide layout and shows the whole header.
inline constexpr float kWideFrom = 760.0f;

// What the frame read from the device's tap (all 0 without one).
struct TapRead {
  std::array<float, 128> hits{};        // per note, the hit strength of the last block
  std::array<float, 128> reductions{};  // per note, the pad compressor's reduction in dB
  float peak_left = 0, peak_right = 0;
  float voices = 0, ready = 0, bus_gr = 0;
};

// Reads the tap once: the newest 128 values of both rings, the two peak words read and cleared
// in one exchange each (a peak the audio thread raises in between is never lost), the voice
// count, kit readiness and kit bus reduction.
TapRead read_tap(dsp::tap::FxTap* tap);

// The meters of one frame: peaks fall by 0.88, pad reductions by 0.9 and flashes by 0.86 per
// frame; a flash also follows a click's hit time for a quarter second. Answers whether any
// flash is still above 0.01.
bool update_meters(TambloUi& s, std::array<float, 2>& peaks, const TapRead& t, double now);

// The kit status text of the header, or empty.
std::string kit_status_text(const tk::Status& status, float ready);

// The output meter's bar fraction and colour for a linear peak.
float meter_fraction(float peak);
ui::Color meter_colour(float peak);

// The "installed" entries of a kit list answer (objects only); empty without one.
std::vector<const Json*> installed_kits(const std::optional<Json>& kits);
// The path of the kit a step button loads: `dir` −1 for the previous, +1 for the next entry
// after the one whose "id" is `current`, else the first entry; none for an empty list.
std::optional<std::string> step_target(const std::vector<const Json*>& installed, const std::string* current, int dir);

// The number of characters (code points) of UTF-8 text.
size_t char_count(std::string_view text);

// The missing-kit card's title verb for an install stage.
std::string_view download_verb(std::string_view stage);
// The byte text of a download: "starting", "{:.0} MB" or "{:.0} / {:.0} MB".
std::string download_bytes(uint64_t done, uint64_t total);

// Asks for the kit list ("tb_kits") unless a request is out.
template <class H>
void tb_refresh_kits(H& host, TambloUi& s, bool online) {
  if (s.kits_pending) return;
  s.kits_pending = true;
  s.kits_asked_at = host.now();
  host.request("tb_kits", "tamblo_kits", Json{{"online", online}});
}

namespace detail {

// The replies of the kit list, a saved kit and the two sample file picks, in that order.
template <class H>
void take_replies(H& host, TambloUi& s, std::string_view track) {
  if (std::optional<commands::Outcome> r = host.reply("tb_kits")) {
    s.kits_pending = false;
    if (r->is_value())
      s.kits = std::move(r->value);
    else
      host.status(r->error, true);
  }
  if (std::optional<commands::Outcome> r = host.reply("tb_save")) {
    if (r->is_value()) {
      const Json* saved = r->value.is_object() && r->value.contains("saved") ? &r->value["saved"] : nullptr;
      host.status(fmt::format("Saved kit {}", saved && saved->is_string() ? saved->get<std::string>() : ""), false);
      s.kits.reset();
    } else {
      host.status(r->error, true);
    }
  }
  for (const auto& [key, mode] : {std::pair{"tb_pick_replace", ""}, std::pair{"tb_pick_rr", "rr"}}) {
    std::optional<commands::Outcome> r = host.reply(key);
    if (!r || !r->is_value() || !r->value.is_string()) continue;  // a dialog that gave nothing: dropped
    Json args{{"track", std::string(track)}, {"pad", unsigned(s.pick_note)}, {"file", r->value}};
    if (*mode) args["mode"] = mode;
    host.command("tamblo_sample_assign", args);
  }
}

// The header band T..T + 30. Answers nothing; sends what its controls ask for.
template <class H>
void header(H& host, const ui::Ui& ui, TambloUi& s, std::string_view track, ui::Rect rect,
            const std::optional<dsp::tamblo::Missing>& missing, const tk::Status& status, const TapRead& tap,
            const std::array<float, 2>& peaks) {
  ui::Painter& p = ui.painter();
  const Derived& d = s.derived;
  const ui::Color accent = palette::kTambloAccent;
  const float L = rect.min.x + 8, T = rect.min.y + 8, R = rect.max.x - 8, W = R - L, mid = T + 15;
  const bool wide = W >= kWideFrom;

  const std::string_view name = d.manifest ? std::string_view(d.manifest->name)
                                : missing  ? std::string_view(missing->name)
                                           : std::string_view("No kit loaded");
  mark(p, ui::Rect::centred({L + 14, mid}, 30), accent);

  const std::vector<const Json*> installed = installed_kits(s.kits);
  if (!s.kits && !s.kits_pending) tb_refresh_kits(host, s, false);

  static constexpr std::string_view kStepIds[] = {"tb_step:0", "tb_step:1"};
  for (int i = 0; i < 2; ++i) {
    const ui::Rect b{{L + 34 + 24 * float(i), T + 3}, {L + 34 + 24 * float(i) + 22, T + 27}};
    ui.expose(kStepIds[i], b);
    const ui::Response resp = ui::sense(ui, b, ui.make_id("tb_step", i), ui::Focus::Take);
    wx::tbtn_at(ui, b, resp, i == 0 ? "\u2039" : "\u203A", false, accent);
    ui::hover_text(ui, resp, i == 0 ? "Previous kit" : "Next kit");
    if (resp.clicked)
      if (std::optional<std::string> path = step_target(installed, d.manifest ? &d.manifest->id : nullptr, i == 0 ? -1 : 1))
        host.command("tamblo_kit_load", Json{{"track", std::string(track)}, {"kit", *path}});
  }

  // The kit name button: opens and closes the browser.
  const float kx = L + 84, kw = std::clamp(W * 0.26f, 150.0f, 260.0f);
  const ui::Rect kb{{kx, T + 3}, {kx + kw, T + 27}};
  ui.expose("tb_kitname", kb);
  const ui::Response kr = ui::sense(ui, kb, ui.make_id("tb_kitname"));
  p.rect_filled(kb, 3.0f, s.browser_open ? palette::kTambloOpen : kr.hovered ? palette::kTambloButtonHover : palette::kTambloButton);
  p.rect(kb, 3.0f, palette::kTambloLine, 1.0f);
  widgets::text_clipped(p, {{kb.min.x + 9, kb.min.y}, {kb.max.x - 22, kb.max.y}}, name, palette::kText, 12.5f);
  p.triangle_filled({kb.max.x - 14.5f, T + 13.5f}, {kb.max.x - 7.5f, T + 13.5f}, {kb.max.x - 11, T + 17.5f},
                    palette::kTextDim);
  if (kr.hovered) ui::set_cursor(ui::Cursor::PointingHand);
  ui::hover_text(ui, kr, "Browse kits: installed and downloadable");
  if (kr.clicked) {
    s.browser_open = !s.browser_open;
    if (s.browser_open) tb_refresh_kits(host, s, false);
  }
  float x1 = kb.max.x + 10;

  // Mixed or raw, and the produced mix.
  if (d.manifest && !d.manifest->mixes.empty()) {
    const bool raw = d.state.raw;
    const ui::Rect sw{{x1, T + 4}, {x1 + 118, T + 26}};
    ui.expose("tb_rawsw:0", {sw.min, {sw.min.x + 59, sw.max.y}});
    ui.expose("tb_rawsw:1", {{sw.min.x + 59, sw.min.y}, sw.max});
    if (std::optional<size_t> pick = ::kit::segmented(ui, sw, "tb_rawsw", {"Mixed", "Raw"}, raw ? 1 : 0, accent))
      host.command("tamblo_mix", Json{{"track", std::string(track)}, {"raw", *pick == 1}});
    ui::Response tip;
    tip.id = ui.make_id("tb_rawsw_tip");
    tip.rect = sw;
    tip.hovered = ui.input().pointer && sw.contains(*ui.input().pointer);
    ui::hover_text(ui, tip,
                   "Mixed: the kit as produced (pad EQ, compression, bus). Raw: the samples as recorded. Your own "
                   "edits stay on top either way.");
    const std::vector<tk::MixDef>& mixes = d.manifest->mixes;
    auto index_of = [&](const std::optional<std::string>& n) -> std::optional<size_t> {
      if (!n) return std::nullopt;
      for (size_t i = 0; i < mixes.size(); ++i)
        if (mixes[i].name == *n) return i;
      return std::nullopt;
    };
    const size_t selected = index_of(d.base.mix).value_or(index_of(d.state.mix).value_or(0));
    std::vector<std::string_view> names;
    names.reserve(mixes.size());
    for (const tk::MixDef& m : mixes) names.emplace_back(m.name);
    const ui::Rect dd{{x1 + 124, T + 4}, {x1 + 242, T + 26}};
    ui.expose("tb_mixsel", dd);
    if (std::optional<size_t> pick = ::kit::dropdown(ui, dd, "tb_mixsel", names, selected))
      host.command("tamblo_mix", Json{{"track", std::string(track)}, {"mix", mixes[*pick].name}});
    if (raw) p.rect_filled({{dd.min.x + 1, dd.min.y + 1}, {dd.max.x - 1, dd.max.y - 1}}, 3.0f, palette::kTambloVeil);
    x1 = dd.max.x + 12;
  }

  // The output meter.
  for (int ch = 0; ch < 2; ++ch) {
    const float y0 = T + 6 + 10 * float(ch);
    const ui::Rect well{{R - 54, y0}, {R, y0 + 8}};
    p.rect_filled(well, 2.0f, palette::kTambloWell);
    const float f = meter_fraction(peaks[size_t(ch)]);
    if (f > 0) p.rect_filled({well.min, {well.min.x + 54 * f, well.max.y}}, 2.0f, meter_colour(peaks[size_t(ch)]));
  }
  float limit = R - 66;

  // The song-to-kit link.
  if (wide) {
    static constexpr std::string_view kLink = "Break a song into a kit: open in Kestrune";
    const float h = ui::text_size(p.fonts(), {ui::Family::Ui, 11.0f}, kLink).y;
    ui::Rect lr;
    if (const std::optional<std::string> address = host::link_address(host::web_address_setting()))
      lr = host::link(ui, {limit, mid - h / 2}, host::Align::Right, kLink, *address, "tb_extract", palette::kTextFaint,
                      palette::kText);
    else
      lr = widgets::text(p, {limit, mid}, ui::Anchor::right_center(), kLink, 11.0f, palette::kTextFaint);
    mark(p, ui::Rect::centred({lr.min.x - 12, mid}, 14), accent);
    limit = lr.min.x - 36;
  }

  // The kit status and the voices.
  const std::string st = kit_status_text(status, tap.ready);
  bool status_drawn = false;
  auto fits = [&](const std::string& t) { return x1 + 96 < limit - 5.9f * float(char_count(t)); };
  if ((wide || status.loading()) && !st.empty() && fits(st)) {
    const ui::Rect r = widgets::num(p, {limit, mid}, ui::Anchor::right_center(), st, 9.5f,
                                    status.ready() ? palette::kTextFaint : accent);
    limit = r.min.x - 14;
    status_drawn = true;
  }
  if (status_drawn && wide) {
    const std::string v = fmt::format("{} VOICES", unsigned(std::max(tap.voices, 0.0f)));
    if (fits(v)) limit = widgets::num(p, {limit, mid}, ui::Anchor::right_center(), v, 9.5f, palette::kTextFaint).min.x - 14;
  }

  // The category and one line about the kit.
  // The category only where it ends before the texts on the right (at 900 points it would run
  // into the song-to-kit link).
  const std::string category = d.manifest ? utf8::upper(d.manifest->category) : std::string();
  const bool category_fits =
      ui::text_size(p.fonts(), {ui::Family::Ui, widgets::kCapsSize, 400, widgets::kCapsSpacing}, category).x + x1 + 4 <=
      limit;
  if (wide && d.manifest && category_fits) {
    const ui::Rect cr = widgets::caps(p, {x1, mid}, ui::Anchor::left_center(), category, accent);
    if (limit - cr.max.x > 80) {
      std::string_view about = d.manifest->about;
      if (d.state.raw) {
        about = "Raw: the samples as recorded, only the kit's level calibration.";
      } else if (d.base.mix) {
        for (const tk::MixDef& m : d.manifest->mixes)
          if (m.name == *d.base.mix) {
            if (!m.about.empty()) about = m.about;
            break;
          }
      }
      widgets::text_clipped(p, {{cr.max.x + 10, mid - 8}, {limit, mid + 8}}, about, palette::kTextDim, 11.0f);
    }
  }
}

// The card of a kit that is not installed, by its install stage.
template <class H>
void missing_card(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect body, const dsp::tamblo::Missing& m) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = palette::kTambloAccent;
  p.rect_filled(body, 4.0f, palette::kTambloWell);
  const float cw = std::min(body.width() - 40, 460.0f), ch = 132.0f;
  const ui::Vec2 c = body.centre();
  const ui::Rect card_r{{c.x - cw / 2, c.y - ch / 2}, {c.x + cw / 2, c.y + ch / 2}};
  p.rect_filled(card_r, 5.0f, palette::kTambloCard);
  p.rect(card_r, 5.0f, palette::kTambloLine, 1.0f);
  const float cl = card_r.min.x + 18, cr = card_r.max.x - 18, ct = card_r.min.y + 16, cb = card_r.max.y - 16;
  auto title = [&](const std::string& t, float size) {
    widgets::text(p, {cl, ct + 10}, ui::Anchor::left_center(), t, size, palette::kText);
  };
  auto line = [&](std::string_view t) {
    widgets::text(p, {cl, ct + 30}, ui::Anchor::left_center(), t, 11.0f, palette::kTextDim);
  };
  if (m.stage == "unavailable") {
    title(fmt::format("{} isn't installed on this computer.", m.name), 12.5f);
    line("It isn't in the kit library either. Pick another kit; your pad settings stay.");
    if (wx::button_at(ui, {{cl, cb - 30}, {cl + 112, cb - 2}}, "tb_browse2", "Browse kits", wx::kNoIcon,
                      wx::Tone::Secondary, true)
            .clicked)
      s.browser_open = true;
    return;
  }
  if (m.stage == "failed") {
    title(m.default_kit ? std::string("Couldn't download the starter kit. Check your connection.")
                        : fmt::format("Couldn't download {}. Check your connection.", m.name),
          12.5f);
    if (m.error)
      widgets::text_clipped(p, {{cl, ct + 26}, {cr, ct + 42}}, *m.error, palette::kTextFaint, 10.5f);
    if (wx::button_at(ui, {{cl, cb - 30}, {cl + 96, cb - 2}}, "tb_retry", "Retry", wx::kNoIcon, wx::Tone::Secondary, true)
            .clicked)
      host.command("tamblo_pack_install", Json{{"id", m.id}, {"wait", false}});
    if (wx::button_at(ui, {{cl + 104, cb - 30}, {cl + 216, cb - 2}}, "tb_browse", "Browse kits", wx::kNoIcon,
                      wx::Tone::Primary, true)
            .clicked)
      s.browser_open = true;
    return;
  }
  // Waiting or under way: the card follows the download every frame.
  ui.request_repaint();
  title(fmt::format("{} {}\u2026", download_verb(m.stage), m.name), 13.0f);
  line(m.default_kit ? "Your first drum kit is downloading. It plays as soon as it lands."
                     : "This project's kit is downloading. It loads by itself when it lands.");
  const ui::Rect bar{{cl, cb - 26}, {cr, cb - 18}};
  p.rect_filled(bar, 4.0f, palette::kTambloWell);
  const bool counting = m.stage == "waiting" || m.stage == "downloading";
  const float f = !counting ? 1.0f : m.total == 0 ? 0.0f : std::min(float(double(m.bytes) / double(m.total)), 1.0f);
  if (f > 0) p.rect_filled({bar.min, {bar.min.x + bar.width() * f, bar.max.y}}, 4.0f, accent);
  widgets::num(p, {cr, cb - 4}, ui::Anchor::right_center(), download_bytes(m.bytes, m.total), 9.5f, palette::kTextFaint);
}

}  // namespace detail

// One frame of the drum panel over `rect` for the device `model`; `peaks` are the output peak
// display the editor keeps beside the panel state.
template <class H>
void panel(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, const model::Plugin& model,
           std::array<float, 2>& peaks, TambloUi& s) {
  detail::take_replies(host, s, track);
  if (s.flash.size() != 128) {
    s.flash.assign(128, 0.0f);
    s.pad_gr.assign(128, 0.0f);
    s.hit_times.assign(128, -10.0);
  }
  const std::shared_ptr<dsp::tap::FxTap> tap = host.tap();
  const double now = host.now();
  const double rate = tap && tap->rate() > 1000 ? double(tap->rate()) : host.project()->sample_rate;
  tb_derive(s, model, rate, now);
  const TapRead t = read_tap(tap.get());
  if (update_meters(s, peaks, t, now)) ui.request_repaint();
  const tk::Status status = s.status_of(s.derived.key);

  ui::Painter& p = ui.painter();
  p.rect_filled(rect, 0.0f, palette::kTambloGround);
  const Derived& d = s.derived;
  // A kit that did not resolve at the rebuild: its install record, read every frame so that a
  // download's progress moves (no file is looked at).
  const std::optional<dsp::tamblo::Missing> missing =
      d.found ? std::nullopt : dsp::tamblo::missing_status(d.state);
  if (d.manifest) s.sel_pad = select_pad(d.manifest->pads, s.sel_pad);
  detail::header(host, ui, s, track, rect, missing, status, t, peaks);

  const float L = rect.min.x + 8, T = rect.min.y + 8, R = rect.max.x - 8, B = rect.max.y - 8, W = R - L;
  const float bodyT = T + 36, bodyH = B - bodyT;
  const ui::Rect body{{L, bodyT}, {R, B}};
  if (!d.manifest) {
    if (!missing || s.browser_open) {
      if (W >= kWideFrom)
        tb_browser(host, ui, s, body, track, "");
      else
        widgets::text(p, body.centre(), ui::Anchor::center(), "Pick a kit: click the kit name above", 12.0f,
                      palette::kTextDim);
    } else {
      detail::missing_card(host, ui, s, body, *missing);
    }
    return;
  }
  const tk::Manifest& m = *d.manifest;
  const uint8_t note = *s.sel_pad;
  const ui::Color accent = palette::kTambloAccent;
  if (W < kWideFrom) {
    const ui::Rect grid{{L, bodyT}, {L + std::min(W * 0.56f, bodyH * 1.5f), B}};
    tb_pads(host, ui, s, grid, track, m.pads, note);
    const float x = grid.max.x + 8;
    const tk::PadDef* pad = m.pad(note);
    widgets::text_clipped(p, {{x, bodyT}, {R, bodyT + 18}}, pad ? std::string_view(pad->name) : std::string_view(),
                          palette::kText, 12.5f);
    const float ks = std::clamp((bodyH - 24 - 114 - 16) / 3, 18.0f, 32.0f), h = ks + 34;
    namespace r = dsp::tamblo::pad_row;
    static constexpr std::pair<size_t, std::string_view> kRow1[] = {{r::tune_st, "TUNE"}, {r::decay_ms, "DECAY"}};
    static constexpr std::pair<size_t, std::string_view> kRow2[] = {{r::level_db, "LEVEL"}, {r::drive, "DRIVE"}};
    const float y1 = bodyT + 24, y2 = y1 + h + 4, b2 = y2 + h;
    tb_row(host, ui, s, {{x, y1}, {R, y1 + h}}, track, note, std::span(kRow1), ks, accent);
    tb_row(host, ui, s, {{x, y2}, {R, b2}}, track, note, std::span(kRow2), ks, accent);
    if (b2 + 4 + h + 14 < B) {
      const float w = std::min((R - x) / 2, ks + 62), x0 = (x + R) / 2 - w, y = b2 + 4 + ks / 2 + 2;
      param::knob_fmt(host, ui, "glue", "GLUE", accent, param::Formatter{}, x0 + w / 2, y, ks);
      param::knob_fmt(host, ui, "room", "ROOM", accent, param::Formatter{}, x0 + 1.5f * w, y, ks);
    }
    widgets::caps(p, {(x + R) / 2, B - 6}, ui::Anchor::center(), "EXPAND FOR THE FULL KIT", palette::kTextFaint);
    return;
  }
  const float c = std::clamp(W * 0.4f, 380.0f, 600.0f);
  const bool m2 = m.mics.size() >= 2;
  const ui::Rect grid{{L, bodyT}, {L + c, B - 250 - (m2 ? 148.0f : 8.0f)}};
  tb_pads(host, ui, s, grid, track, m.pads, note);
  const float bus_top = grid.max.y + 8;
  tb_kit_bus(host, ui, s, model, track, L, c, bus_top, t.bus_gr);
  if (m2) tb_mic_mixer(host, ui, s, model, track, L, c, bus_top + 258, B);
  const ui::Rect right{{L + c + 8, bodyT}, {R, B}};
  if (s.browser_open)
    tb_browser(host, ui, s, right, track, m.id);
  else
    tb_editor(host, ui, s, right, track, m.pads, note, status.kit());
}

// The drum machine's line in the panel list: its state and the output peaks beside it. The
// panel needs the whole panel host (commands, requests, drops); the lighter test hosts of other
// panels draw the list without it.
struct TambloPanel {
  TambloUi state;
  std::array<float, 2> peaks{};

  template <class Fx, class Call>
  void draw(Fx& fx, const ui::Ui& ui, ui::Rect rect, const Call& call) {
    if constexpr (host::PanelHost<std::remove_reference_t<decltype(fx.host)>>)
      panel(fx.host, ui, rect, call.target, call.model, peaks, state);
  }
};

}  // namespace panels::tamblo
