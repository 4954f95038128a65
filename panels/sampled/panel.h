#pragma once
// The editor of the multi-sample instrument "sampled" (Pendra): a header with the instrument's
// artwork, mark, wordmark, title, summary and picker; without an instrument the load status or
// the empty library's import card; with one the articulation choice, the keyboard (and on
// fretted instruments the fretboard) lit by what the player sounds, and the playing controls.
// The panel changes its device only through parameter sends and device commands; it reads the
// loaded instrument from the load cache the player shares.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/sampled/player/player.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/fx.h"
#include "panels/fx/vocoder/ostrel.h"
#include "panels/host/link.h"
#include "panels/host/panel_host.h"
#include "panels/kit/choice.h"
#include "panels/param/widgets.h"
#include "panels/sampled/picker.h"
#include "panels/sampled/view.h"
#include "panels/theme/palette.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace panels::sampled {

using Json = nlohmann::json;

// Starts an SFZ import: a host that answers the hook "sampled_import_sfz" imports itself;
// otherwise the host opens the file dialog whose choice comes back as the reply "sm_sfz".
// Nothing while an import is under way.
template <class H>
void import_sfz(H& host, bool importing, std::string_view track) {
  if (importing) return;
  if (host.hook("sampled_import_sfz", Json{{"target", track}})) return;
  static const std::string kExtensions[] = {"sfz"};
  host.pick_file("sm_sfz", "Import an SFZ instrument", "SFZ", std::span<const std::string>(kExtensions));
}

namespace detail {

// The empty library's card: what Pendra plays, the import button and the capture link.
template <class H>
void empty_card(H& host, const ui::Ui& ui, const HeaderLayout& h, ui::Rect rect, SampledUi& s, std::string_view track) {
  ui::Painter& p = ui.painter();
  const float cx = (h.L + h.R) / 2, cy = (rect.min.y + 10 + rect.max.y - 10) / 2 + 20;
  widgets::text(p, {cx, cy - 62}, ui::Anchor::center(), "No instruments installed yet", 20.0f, palette::kPendraLight, 600);
  // The line is broken after its colon where the panel is narrower than the whole line.
  constexpr std::string_view kWhat =
      "Pendra plays sampled instruments: SFZ libraries, and instruments recorded with Kestrune Orvane.";
  if (widgets::text_width(p, kWhat, 13.0f) <= h.R - h.L - 20) {
    widgets::text(p, {cx, cy - 30}, ui::Anchor::center(), kWhat, 13.0f, palette::kPendraSecondary);
  } else {
    const size_t colon = kWhat.find(':');
    widgets::text(p, {cx, cy - 38}, ui::Anchor::center(), kWhat.substr(0, colon + 1), 13.0f, palette::kPendraSecondary);
    widgets::text(p, {cx, cy - 22}, ui::Anchor::center(), kWhat.substr(colon + 2), 13.0f, palette::kPendraSecondary);
  }
  const ui::Rect button{{cx - 100, cy - 3}, {cx + 100, cy + 31}};
  const ui::Response resp = ui::sense(ui, button, ui.make_id("sm_empty_import", track));
  ui.expose("sm_empty_import", button);
  p.rect_filled(button, 3.0f, resp.hovered ? palette::kPendraImportHover : palette::kPendraCardHover);
  p.rect(button, 3.0f, palette::kPendraAccent, 1.0f);
  widgets::text(p, button.centre(), ui::Anchor::center(), s.importing ? "Importing\u2026" : "Import SFZ\u2026", 13.0f,
                palette::kPendraLight, 600);
  if (resp.hovered) ui::set_cursor(ui::Cursor::PointingHand);
  ui::hover_text(ui, resp,
                 "Pick an .sfz file: its samples stay where they are, and the instrument shows up here and in Kestrune");
  if (resp.clicked) import_sfz(host, s.importing, track);
  // Under the button (the stated cy + 22 would run through its lower half).
  widgets::text(p, {cx, cy + 41}, ui::Anchor::center(),
                "Hundreds of free SFZ instruments are out there, from grand pianos to upright basses.", 11.5f,
                palette::kPendraDim);
  const std::string_view capture = "Record your own instrument with Kestrune Orvane \u2197";
  if (const std::optional<std::string> address = ostrel::link_address(ostrel::web_address_setting()))
    host::link(ui, {cx, cy + 50}, host::Align::Centre, capture, *address, "sm_orvane", palette::kPendraSecondary,
               palette::kPendraAccent);
  else
    widgets::text(p, {cx, cy + 50}, ui::Anchor{ui::Align::Center, ui::Align::Start}, capture, 11.0f,
                  palette::kPendraSecondary);
}

}  // namespace detail

// One frame of the panel over `rect` for the device `model` (its state text), with the player's
// tap (none before the instance is built) and the instance's sample rate.
template <class H>
void panel(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, const model::Plugin& model, SampledUi& s,
           const dsp::tap::FxTap* tap, double instance_rate) {
  namespace meter = dsp::sampled::player::meter;
  // Replies of the listing, the file dialog and the import.
  if (std::optional<commands::Outcome> r = host.reply("sm_list")) {
    s.listing = false;
    s.catalog = r->is_value() ? entries(r->value) : std::vector<Entry>{};
  }
  if (std::optional<commands::Outcome> r = host.reply("sm_sfz"); r && r->is_value() && r->value.is_string()) {
    s.importing = true;
    host.status("Importing SFZ\u2026", false);
    host.request("sm_import", "sampled_import_sfz", Json{{"path", r->value}});
  }
  if (std::optional<commands::Outcome> r = host.reply("sm_import")) {
    s.importing = false;
    s.catalog.reset();
    if (!r->is_value()) {
      host.status(r->error, true);
    } else {
      auto [message, path] = import_message(r->value);
      host.status(message, false);
      if (path) host.command("sampled_load", Json{{"track", track}, {"instrument", *path}});
    }
  }
  const double rate = tap && tap->rate() > 1000 ? double(tap->rate()) : instance_rate;
  s.derive(model, rate);
  if (!s.catalog && !s.listing) {
    s.listing = true;
    host.request("sm_list", "sampled_instruments", Json::object());
  }
  const bool lit = s.lights(tap);
  if (lit || (!s.inst && s.load_key != 0) || s.importing || (tap && tap->load(meter::kInstrument) == 0.5f))
    ui.request_repaint();

  ui::Painter& p = ui.painter();
  const ui::Color accent = palette::kPendraAccent;
  p.rect_filled(rect, 0.0f, palette::kPendraGround);
  const HeaderLayout h = header_layout(rect);
  paint_header(ui, h, s);
  std::optional<size_t> selected;
  std::optional<std::string_view> name;
  if (s.inst) {
    name = s.inst->manifest.name;
    if (s.catalog)
      for (size_t i = 0; i < s.catalog->size(); ++i)
        if ((*s.catalog)[i].name == s.inst->manifest.name) {
          selected = i;
          break;
        }
  }
  if (std::optional<std::string> pick = picker(ui, s.catalog, s.art_cache, h.picker, track, selected, name)) {
    if (*pick == kImportSfz)
      import_sfz(host, s.importing, track);
    else
      host.command("sampled_load", Json{{"track", track}, {"instrument", *pick}});
    s.catalog.reset();
  }

  if (!s.inst) {
    if (s.load_key == 0 && s.catalog && s.catalog->empty())
      detail::empty_card(host, ui, h, rect, s, track);
    else
      paint_status_line(p, h, rect, s);
    return;
  }
  const load::InstPtr inst = s.inst;  // held for the frame: a pick above changes nothing until derive
  const BodyLayout b = body_layout(h, rect);

  // The articulation row: the player's live articulation highlighted, the stored one otherwise.
  const size_t stored = stored_articulation(*inst, model.state);
  const int live = int(fx::meter_word_or(tap, meter::kArticulation, -1.0f));
  widgets::caps(p, {h.L, b.art_row.centre().y}, ui::Anchor::left_center(), "ARTICULATION", palette::kPendraDim);
  const size_t n = std::min<size_t>(s.choices.size(), 64);
  const ui::Rect seg{{h.L + 92, b.art_row.min.y},
                     {h.L + 92 + std::min(118.0f * float(n), h.W - 92), b.art_row.max.y}};
  size_t highlighted = 0;
  {
    std::optional<size_t> by_live, by_stored;
    for (size_t i = 0; i < n; ++i) {
      if (!by_live && live >= 0 && s.choices[i].first == size_t(live)) by_live = i;
      if (!by_stored && s.choices[i].first == stored) by_stored = i;
    }
    highlighted = by_live ? *by_live : by_stored ? *by_stored : 0;
  }
  std::vector<std::string_view> labels;
  labels.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    labels.emplace_back(s.choices[i].second);
    const float w = seg.width() / float(n);
    ui.expose("sm_art." + std::to_string(i),
              {{seg.min.x + w * float(i), seg.min.y}, {seg.min.x + w * float(i + 1), seg.max.y}});
  }
  if (n > 0)
    if (std::optional<size_t> pick = kit::segmented(ui, seg, std::tuple("sm_art", track), labels, highlighted, accent))
      host.command("sampled_articulation",
                   Json{{"track", track}, {"articulation", inst->arts[s.choices[*pick].first].id}});
  if (live >= 0 && size_t(live) != stored && size_t(live) < inst->arts.size())
    widgets::caps(p, {seg.max.x + 10, b.art_row.centre().y}, ui::Anchor::left_center(), "KEYSWITCHED", accent);

  // The instrument: a fretboard over a keyboard strip, or the about card over a keyboard.
  const ui::Rect& area = b.area;
  ui::Rect keys_rect = area;
  if (inst->strings > 0) {
    const bool narrow = h.W < 760;
    const float kh = std::clamp((narrow ? 0.13f : 0.18f) * area.height(), narrow ? 16.0f : 22.0f, 46.0f);
    keys_rect = {{area.min.x, area.max.y - kh}, area.max};
    const ui::Rect board_rect{area.min, {area.max.x, keys_rect.min.y - 8}};
    if (board_rect.height() >= 40) {
      const Board board = board_of(board_rect, inst->strings, inst->frets);
      paint_board(p, board, s, *inst, fx::meter_word_or(tap, meter::kFret, 0.0f), accent,
                  s.look ? s.look->shade : palette::kPendraShadeBase);
      const ui::Response resp = ui::sense(ui, board.neck, ui.make_id("sm_board", track));
      ui.expose("sm_board", board.neck);
      ui::hover_text(ui, resp, "Click a fret to hear the note on that string");
      if (resp.clicked && ui.input().pointer)
        if (std::optional<BoardHit> hit = board_hit(board, *ui.input().pointer))
          host.command("sampled_audition",
                       Json{{"track", track},
                            {"note", std::min(int(inst->opens[size_t(hit->string)]) + hit->fret, 127)},
                            {"string", hit->row + 1},
                            {"velocity", 96}});
    }
  } else {
    const float kh = std::clamp(0.6f * area.height(), 60.0f, 150.0f);
    keys_rect = {{area.min.x, area.max.y - kh}, area.max};
    const ui::Rect card{area.min, {area.max.x, keys_rect.min.y - 8}};
    if (card.height() > 0) {
      p.rect_filled(card, 4.0f, palette::kPendraCard);
      p.push_clip(card);
      widgets::paragraph(p, {card.min.x + 12, card.min.y + 12}, inst->manifest.about, card.width() - 24, 12.5f,
                         palette::kPendraSecondary);
      p.pop_clip();
      p.rect(card, 4.0f, palette::kPendraRule, 1.0f);
    }
  }
  const Keys keys = keys_of(keys_rect, s.key_lo, s.key_hi);
  paint_keys(p, keys, s, *inst, live, accent);
  {
    const ui::Response resp = ui::sense(ui, keys.rect, ui.make_id("sm_keys", track));
    ui.expose("sm_keys", keys.rect);
    ui::hover_text(ui, resp,
                   s.switches.empty() ? "Playable range lit"
                                      : "Tinted keys are keyswitches: playing one switches articulation");
    if (resp.clicked && ui.input().pointer)
      if (std::optional<uint8_t> note = key_at(keys, ui.input().pointer->x)) {
        const auto& range = inst->manifest.range;
        if (const int a = inst->keyswitch[*note]; a != -1)
          host.command("sampled_articulation", Json{{"track", track}, {"articulation", inst->arts[size_t(a)].id}});
        else if (*note >= range[0] && *note <= range[1])
          host.command("sampled_audition", Json{{"track", track}, {"note", *note}, {"velocity", 96}});
      }
  }

  // The playing controls.
  const float cx = b.side ? b.controls.min.x : h.L, ct = b.controls.min.y;
  const std::vector<KnobItem> items = knob_items(*inst, h.R - cx < 760);
  float end = ct;
  const std::vector<ui::Vec2> at = knob_centres(cx, h.R, ct, b.ks, items.size(), &end);
  for (size_t i = 0; i < items.size(); ++i)
    param::knob_fmt(host, ui, items[i].name, items[i].label, accent, param::Formatter{}, at[i].x, at[i].y, b.ks);
  if (inst->strings > 0) {
    const float y = end + 8;
    param::toggle_param(host, ui, {{cx, y}, {cx + 76, y + 22}}, "legato", "Legato", accent);
    param::toggle_param(host, ui, {{cx + 82, y}, {cx + 200, y + 22}}, "chan_strings", "String / channel", accent);
    const ui::Rect label = widgets::caps(p, {cx + 214, y + 11}, ui::Anchor::left_center(), "STRING", palette::kPendraDim);
    const size_t count = std::min<size_t>(s.lock_labels.size(), 64);
    const float x0 = label.max.x + 8, x1 = std::min(x0 + 48.0f * float(count), h.R);
    if (x1 - x0 > 60) {
      const ui::Rect lock{{x0, y}, {x1, y + 22}};
      const float w = lock.width() / float(count);
      for (size_t i = 0; i < count; ++i)
        ui.expose("string_lock." + std::to_string(i), {{x0 + w * float(i), y}, {x0 + w * float(i + 1), y + 22}});
      std::vector<std::string_view> lock_labels(s.lock_labels.begin(), s.lock_labels.begin() + std::ptrdiff_t(count));
      const size_t shown = param::choice_index(host.model("string_lock"));
      if (std::optional<size_t> pick = kit::segmented(ui, lock, std::tuple("seg", track, "string_lock"), lock_labels,
                                                      shown, accent))
        param::send_one(host, "string_lock", double(*pick), std::nullopt);
    }
  }
}

// The panel list instantiates every panel's drawer with every host that draws through it; a host
// made for other panels' tests, without the commands, requests and dialogs this panel needs,
// draws nothing here.
template <class Fx, class Call>
void SampledUi::draw(Fx& fx, const ui::Ui& ui, ui::Rect rect, const Call& call) {
  if constexpr (host::PanelHost<std::remove_reference_t<decltype(fx.host)>>)
    panel(fx.host, ui, rect, call.target, call.model, *this, call.meters.tap.get(),
          fx.project ? fx.project->sample_rate : 48000.0);
}

}  // namespace panels::sampled
