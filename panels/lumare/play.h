/*
 * Draws the playing views from LumareUi and, in the same pass, turns presses and clicks into host
 * commands and parameter changes. Chord names and trigger keys come from st.derived, and lighting
 * from st.activity, st.glow and st.held; play_model maps notes and cells to slots and places the
 * chord pads. Keyboard keys and chord pads both end in lm_hold, so lm_keys and lm_pads must be
 * given the same LumareUi for a press in one view to stop a slot held in the other. Layout,
 * outside-keys and octave changes are sent out and not stored here. The pad map and the
 * now-playing card only draw.
 */
#pragma once
// The chord panel's playing views: the chord pads, the key map card (a two-octave keyboard or the
// 4 x 4 pad map, with the layout, outside-keys and octave controls), the now-playing card, and
// the press-and-hold audition that keys and pads share. At most one slot is held at a time; a
// press on another key or pad stops the held slot before it starts its own.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/host/panel_host.h"
#include "panels/kit/choice.h"
#include "panels/lumare/controls_model.h"
#include "panels/lumare/draw.h"
#include "panels/lumare/play_model.h"
#include "panels/lumare/state.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/context.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"

namespace lumare {

// The audition commands of one slot.
template <host::PanelHost H>
void audition_start(H& host, std::string_view track, uint8_t slot) {
  // The velocity is fixed at 100, wherever on the key or pad the press lands. The track name is
  // copied into the message, which therefore does not depend on the view's storage.
  host.command("lumare_audition",
               nlohmann::json{{"on", true}, {"slot", slot}, {"track", std::string(track)}, {"velocity", 100}});
}
template <host::PanelHost H>
void audition_stop(H& host, std::string_view track, uint8_t slot) {
  host.command("lumare_audition", nlohmann::json{{"on", false}, {"slot", slot}, {"track", std::string(track)}});
}

// Hold-to-audition for one drawn key or pad of `slot`: a press starts it (stopping any other held
// slot first), the release of that press stops it. A slot has a pad and a key, so the release is
// taken only from the widget whose press holds it; an idle widget of the same slot leaves it held.
template <host::PanelHost H>
void lm_hold(H& host, const ui::Response& resp, std::string_view track, LumareUi& st, uint8_t slot) {
  const bool down = resp.held;
  // A held widget comes through here on every pass, so this return is what makes one press send
  // one start. It also leaves held_by with the widget that began the hold.
  if (down && st.held == slot) return;
  if (down) {
    // The old slot is stopped before the new one is recorded and started. Its own widget may
    // report the release later; by then st.held names another slot, so no second stop is sent.
    const std::optional<uint8_t> before = std::exchange(st.held, std::nullopt);
    if (before) audition_stop(host, track, *before);
    st.held = slot;
    st.held_by = resp.id;
    audition_start(host, track, slot);
  } else if (st.held == slot && st.held_by == resp.id) {
    // Clearing the hold makes the stop go out once, since later idle passes no longer match
    // st.held.
    st.held.reset();
    audition_stop(host, track, slot);
  }
}

namespace detail {

// Gives null past the end of the derived slots, so callers test the pointer before drawing a
// chord. The slot list may be shorter than the slot numbers in use.
inline const Slot* slot_at(const LumareUi& st, size_t i) {
  return i < st.derived.slots.size() ? &st.derived.slots[i] : nullptr;
}
// `held` is a slot whose trigger key is `note`.
inline bool held_on(const LumareUi& st, int note) {
  // The comparison goes through the slot's trigger key, so holding a chord pad also lights the
  // matching key on the keyboard.
  const Slot* s = st.held ? slot_at(st, *st.held) : nullptr;
  return s && s->key == note;
}
inline bool lit_key(const LumareUi& st, int note) {
  // The range test must stay in front of the array read. A keyboard or pad note lights either from
  // a reported trigger key or from an audition held with the pointer.
  return (note >= 0 && note < 128 && st.activity.keys[size_t(note)]) || held_on(st, note);
}

}  // namespace detail

// The key map card.
template <host::PanelHost H>
void lm_keys(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, LumareUi& st, bool compact) {
  ui::Painter& p = ui.painter();
  const Derived& d = st.derived;
  // The keyboard covers base to base + 23, both included, which is 24 notes. Every loop below and
  // key_slot rely on the same span.
  const int base = d.base_note;
  const std::string title = d.pads ? std::string("PADS  \xC2\xB7  16 FROM C1")
                                   : fmt::format("KEYS  \xC2\xB7  {}\xE2\x80\x93{}", note_name(base), note_name(base + 23));
  const ui::Rect c = card(p, rect, title, palette::kLumareTeal);
  const float x0 = c.min.x, y0 = c.min.y, x1 = c.max.x, y1 = c.max.y;

  // Header controls in the title band.
  if (!compact || rect.width() > 560) {
    // The controls are laid out from the right edge leftwards, each placed from the min.x of the
    // one before. Widening one therefore moves those to its left towards the title.
    const float R = rect.max.x, T = rect.min.y;
    const ui::Rect seg{{R - 108, T + 4}, {R - 8, T + 21}};
    ui.expose("layout.0", {seg.min, {seg.centre().x, seg.max.y}});
    ui.expose("layout.1", {{seg.centre().x, seg.min.y}, seg.max});
    // The marked choice is read from the host on each pass and a pick is only sent, so the control
    // keeps no copy of the layout that could drift from the device.
    if (auto pick = kit::segmented(ui, seg, std::tuple("seg", "plugin", "layout"), {"Keys", "Pads"},
                                   rounded_index(host.model("layout"), 2), palette::kLumareTeal))
      host::send_one(host, "layout", double(*pick), std::nullopt);
    const ui::Rect out{{seg.min.x - 6 - 118, T + 4}, {seg.min.x - 6, T + 21}};
    ui.expose("lm_outside", out);
    if (auto pick = kit::dropdown(ui, out, "lm_outside", {"Others: ignored", "Others: pass", "Others: in key"},
                                  rounded_index(host.model("outside"), 3)))
      param::send_json(host, nlohmann::json{{"outside", double(*pick)}}, std::nullopt);
    // The pad map has fixed notes, so the octave buttons appear only with the keyboard.
    if (!d.pads) {
      const ui::Rect plus{{out.min.x - 8 - 20, T + 4}, {out.min.x - 8, T + 21}};
      const ui::Rect minus{{plus.min.x - 2 - 20, T + 4}, {plus.min.x - 2, T + 21}};
      static constexpr std::string_view kLabel[2] = {"\xE2\x88\x92", "+"};
      const ui::Rect at[2] = {minus, plus};
      for (int i = 0; i < 2; ++i) {
        ui.expose(fmt::format("lm_oct.{}", i), at[i]);
        const ui::Response r = ui::sense(ui, at[i], ui.make_id("lm_oct", i), ui::Focus::Take);
        wx::tbtn_at(ui, at[i], r, kLabel[i], false, palette::kLumareTeal);
        ui::hover_text(ui, r, "Move the trigger keys an octave");
        // The new base stays within 0 to 96, so the highest trigger key is at most 96 + 23 = 119,
        // inside the 0 to 127 note range. From 48 the buttons send 36 or 60; at 0 minus sends 0
        // again, and at 96 plus sends 96 again.
        if (r.clicked)
          param::send_json(host, nlohmann::json{{"base_note", i == 0 ? std::clamp(base - 12, 0, 96) : std::min(base + 12, 96)}},
                           std::nullopt);
      }
    }
  }

  if (d.pads) {
    // The pad map: notes rise from the bottom row.
    const float cw = (x1 - x0 - 12) / 4, ch = (y1 - y0 - 12) / 4;
    for (int i = 0; i < 16; ++i) {
      // Screen y grows downwards, so the row is flipped. Cell 5 goes to column 1 and row 3 - 1 =
      // 2, the second row from the bottom. The 12 taken off each side above is the three gaps of
      // 4.
      const float cx = x0 + float(i % 4) * (cw + 4), cy = y0 + float(3 - i / 4) * (ch + 4);
      const ui::Rect cell{{cx, cy}, {cx + cw, cy + ch}};
      const uint8_t slot = map_cell_slot(i);
      // A cell lights for its own trigger note or while its slot glows, so a chord started
      // elsewhere shows here too. The slot is checked against kSlots before it indexes glow.
      const bool lit = detail::lit_key(st, 36 + i) || (slot < kSlots && st.glow[slot] > 0.5f);
      p.rect_filled(cell, 3.0f, lit ? palette::kLumareCellLit : palette::kControl);
      p.rect(cell.inset(0.5f), 3.0f, palette::kOutline, 1.0f);
      if (const Slot* s = detail::slot_at(st, slot))
        fit_text(p, cell.centre(), ui::Anchor::center(), s->name, palette::kText, 12, 9, cw - 8);
      widgets::num(p, {cx + 5, cy + 8}, ui::Anchor::left_center(), note_name(36 + i), 8.5f, palette::kTextFaint);
    }
    return;
  }

  // The keyboard. The black keys lie over the white ones, so they are sensed first and take
  // the pointer where they are; they are drawn after the white keys.
  const float band = compact ? 16.0f : 20.0f, top = y0 + band, h = y1 - top;
  // Any 24 notes in a row hold 14 white and 10 black keys, so the white width comes out as a
  // fourteenth of the card, and the array of 10 below fits exactly.
  int whites = 0;
  for (int n = base; n <= base + 23; ++n) whites += !is_black(n);
  const float w = (x1 - x0) / float(std::max(whites, 1));
  struct Black {
    int note;
    float centre;
    ui::Rect key;
    ui::Response resp;
  };
  std::array<Black, 10> blacks{};
  size_t nb = 0;
  // Counts the white keys passed so far. A black key has no column of its own and sits on the
  // boundary before white key k.
  int k = 0;
  for (int n = base; n <= base + 23; ++n) {
    if (!is_black(n)) {
      ++k;
      continue;
    }
    // White keys are drawn w - 1 wide, so the middle of the gap between two of them lies half a
    // unit left of the column edge.
    const float cx = x0 + w * float(k) - 0.5f;
    // Black keys take 56% of the height but leave 40 below them for the chord name and number, and
    // never drop under 30%. With h = 80 that is min(44.8, 40) = 40; with h = 50 it is max(10, 15)
    // = 15.
    const float bottom = top + std::max(std::min(0.56f * h, h - 40), 0.3f * h);
    const ui::Rect key{{cx - 0.31f * w, top}, {cx + 0.31f * w, bottom}};
    ui.expose(fmt::format("lm_bkey.{}", n), key);
    // The response is kept with the geometry because the drawing loop runs after the white keys,
    // and sensing there would come too late to claim the pointer.
    if (nb < blacks.size()) blacks[nb++] = {n, cx, key, ui::sense(ui, key, ui.make_id("lm_bkey", n))};
  }
  k = 0;
  for (int n = base; n <= base + 23; ++n) {
    if (is_black(n)) continue;
    const ui::Rect key{{x0 + w * float(k), top}, {x0 + w * float(k) + w - 1, y1}};
    const bool high = n - base >= 12;
    const std::optional<uint8_t> slot = key_slot(n, base);
    p.rect_filled(key, 3.0f, detail::lit_key(st, n) ? palette::kLumareWhiteLit
                             : high                 ? palette::kLumareWhiteHigh
                                                    : palette::kLumareWhiteLow);
    const float mid = key.centre().x;
    if (const Slot* s = slot ? detail::slot_at(st, *slot) : nullptr) {
      fit_text(p, {mid, y1 - 30}, ui::Anchor::center(), s->name, palette::kLumareKeyText, 11, 7.5f, w - 4);
      // Main slots 0 to 6 and rich slots 7 to 13 both read 1 to 7: slot 9 shows 9 % 7 + 1 = 3. The
      // colour of the number tells the octaves apart.
      widgets::caps(p, {mid, y1 - 14}, ui::Anchor::center(), std::to_string(*slot % 7 + 1),
                    high ? palette::kLumareNumHigh : palette::kLumareNumLow);
    }
    // The C's name stays above the chord name where the keys are short (at 800 x 500 it would
    // print over it).
    if (!compact && n % 12 == 0)
      widgets::num(p, {key.min.x + 3, std::min(top + 7 + 0.58f * (y1 - top), y1 - 42)}, ui::Anchor::left_center(),
                   note_name(n), 8.0f, palette::kLumareCName);
    ui.expose(fmt::format("lm_key.{}", n), key);
    const ui::Response r = ui::sense(ui, key, ui.make_id("lm_key", n));
    if (slot) lm_hold(host, r, track, st, *slot);
    ++k;
  }
  for (size_t i = 0; i < nb; ++i) {
    const Black& b = blacks[i];
    const bool lit = detail::lit_key(st, b.note);
    p.rect_filled(b.key, 2.0f, lit ? palette::kLumareBlackLit : palette::kLumareBlack);
    const std::optional<uint8_t> slot = key_slot(b.note, base);
    // Neighbouring black keys have centres w apart, so below w = 50 the chip is held to w - 2,
    // which leaves a gap of 2. At w = 40 the bounds are 52, 76 and 38, and 38 wins. The 1e9 means
    // no third bound.
    const float chip_w = std::min({1.3f * w, 2 * w - 4, w < 50 ? w - 2 : 1e9f});
    const float chip_y = y0 + band / 2 - 1;
    const ui::Rect chip{{b.centre - chip_w / 2, chip_y - (band - 4) / 2}, {b.centre + chip_w / 2, chip_y + (band - 4) / 2}};
    p.rect_filled(chip, 3.0f,
                  lit ? ui::mix(palette::kControl, palette::kLumareViolet, 0.5f)
                      : ui::mix(palette::kRaised, palette::kLumareViolet, 0.16f));
    if (const Slot* s = slot ? detail::slot_at(st, *slot) : nullptr)
      fit_text(p, {b.centre, chip_y}, ui::Anchor::center(), s->name, palette::kText, 10, 7, chip_w - 4);
    // Uses the response sensed before the white keys. The chip above the key is only drawn and
    // takes no press.
    if (slot) lm_hold(host, b.resp, track, st, *slot);
  }
  // Seven white keys fill the first octave when the base is a C, so the line falls where the
  // second begins.
  if (!compact) p.line({x0 + 7 * w, top}, {x0 + 7 * w, y1}, palette::kLumareOctaveLine, 1.5f);
}

// The chord pads.
template <host::PanelHost H>
void lm_pads(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, LumareUi& st, bool compact) {
  ui::Painter& p = ui.painter();
  // places.pads and kPadSlots run in parallel: entry i is the rectangle for slot kPadSlots[i].
  // Entries 0 to 6 are the main chords and 7 to 11 the colour chords.
  const PadPlaces places = pad_places(rect, compact);
  if (places.divider)
    p.line({*places.divider, rect.min.y + 10}, {*places.divider, rect.max.y - 10}, palette::kSeparator, 1.0f);
  for (size_t i = 0; i < kPadSlots.size(); ++i) {
    const uint8_t slot = kPadSlots[i];
    const ui::Rect pad = places.pads[i];
    const bool colour = i >= 7;
    const ui::Color accent = colour ? palette::kLumareViolet : palette::kLumareTeal;
    ui.expose(fmt::format("lm_pad.{}", slot), pad);
    const ui::Response r = ui::sense(ui, pad, ui.make_id("lm_pad", int(slot)));
    // Runs before the check for a derived slot further down, so a pad without a chord still sends
    // its audition commands.
    lm_hold(host, r, track, st, slot);
    const float glow = st.glow[slot];
    // The order of st.next matters: its first entry gets the stronger border and NEXT, the others
    // OR. A glow above 0.5 replaces the suggestion border.
    const auto next = std::find_if(st.next.begin(), st.next.end(), [&](const Next& n) { return n.slot == slot; });
    const bool suggested = next != st.next.end();
    const bool first = suggested && next == st.next.begin();
    p.rect_filled(pad, 5.0f, ui::mix(r.hovered ? palette::kControlHover : palette::kControl, accent, 0.1f + 0.55f * glow));
    if (glow > 0.5f)
      p.rect(pad.inset(0.75f), 5.0f, ui::mix(accent, palette::kWhite, 0.3f), 1.5f);
    else if (suggested)
      p.rect(pad.inset(first ? 1.0f : 0.65f), 5.0f,
             ui::Color::from_straight(palette::kLumareGreen.r, palette::kLumareGreen.g, palette::kLumareGreen.b,
                                      first ? 242 : 153),
             first ? 2.0f : 1.3f);
    else
      p.rect(pad.inset(0.5f), 5.0f, palette::kOutline, 1.0f);

    const Slot* s = detail::slot_at(st, slot);
    // Main pads read 1 to 7 and colour pads C1 to C5, so i = 7 gives C1.
    const std::string label = colour ? fmt::format("C{}", i - 6) : std::to_string(i + 1);
    const float x = pad.min.x, y = pad.min.y, pw = pad.width();
    widgets::caps(p, {x + 8, y + 11}, ui::Anchor::left_center(), label, ui::mix(accent, palette::kText, 0.3f));
    if (!s) continue;
    if (pw > 76) fit_text(p, {pad.max.x - 8, y + 11}, ui::Anchor::right_center(), s->roman, palette::kTextDim, 10, 8, 0.55f * pw);
    fit_text(p, {pad.centre().x, pad.centre().y + (compact ? 3.0f : 1.0f)}, ui::Anchor::center(), s->name,
             glow > 0.5f ? palette::kWhite : palette::kText, compact ? 15.0f : 19.0f, 10.5f, pw - 12);
    // Small pads drop the whole bottom row, including NEXT and OR; the green border then carries
    // the suggestion alone.
    if ((!compact || pad.height() > 70) && pw > 60) {
      const float by = pad.max.y - 10;
      widgets::num(p, {x + 8, by}, ui::Anchor::left_center(), note_name(s->key), 9.0f, palette::kTextFaint);
      const ui::Color dot = s->func == "passing"     ? palette::kLumareViolet
                            : s->func == "secondary" ? palette::kLumareSecondary
                            : s->func == "chromatic" ? palette::kLumareChromatic
                            : s->func == "borrowed"  ? palette::kLumareTeal
                                                     : palette::kTextFaint;
      p.circle_filled({pad.max.x - 10, by}, 3.0f, dot);
      if (suggested)
        widgets::caps(p, {pad.max.x - 18, by}, ui::Anchor::right_center(), first ? "NEXT" : "OR", palette::kLumareGreen);
    }
    if (r.hovered) {
      std::string names;
      for (size_t k = 0; k < s->note_names.size(); ++k) names += (k ? " " : "") + s->note_names[k];
      std::string text = fmt::format("{}  \xC2\xB7  {}  \xC2\xB7  {}\n{}\nClick and hold to hear it through the track's "
                                     "instrument. Key {}.",
                                     s->name, s->roman, s->about, names, note_name(s->key));
      // next may be the end iterator, so its reason is read only when suggested is true.
      if (suggested) text = fmt::format("{}\nSuggested next ({}).", text, next->reason);
      ui::hover_text(ui, r, text);
    }
  }
}

// The now-playing card.
inline void lm_now(ui::Painter& p, ui::Rect rect, const LumareUi& st, bool compact) {
  const ui::Rect c = card(p, rect, "NOW PLAYING", palette::kLumareOrange);
  const float x0 = c.min.x, y0 = c.min.y, x1 = c.max.x, y1 = c.max.y;
  // The last slot keeps its name on the card after the notes end; only the text colour dims.
  const Slot* s = st.last_slot ? detail::slot_at(st, *st.last_slot) : nullptr;
  bool active = false;
  // Looks at all notes, so a note outside the 36 to 96 drawn below brightens the text without
  // lighting a key.
  for (bool n : st.activity.notes) active = active || n;
  const float cy = y0 + (compact ? 10.0f : 16.0f);
  const ui::Rect name = widgets::text(p, {x0 + 2, cy}, ui::Anchor::left_center(), s ? std::string_view(s->name) : "\xE2\x80\x94",
                                      compact ? 18.0f : 26.0f, active ? palette::kText : palette::kTextDim, 600);
  // The description starts after the measured name. The max with from keeps the clip rectangle
  // from turning inside out when a long name reaches past the card.
  const float from = name.max.x + 12;
  widgets::text_clipped(p, {{from, cy - 9}, {std::max(x1, from), cy + 9}},
                        s ? fmt::format("{}  \xC2\xB7  {}", s->roman, s->about) : std::string("Play a key or a pad"),
                        palette::kTextDim, 11.0f);

  const float top = cy + (compact ? 14.0f : 22.0f), bottom = y1 - (compact ? 16.0f : 22.0f);
  // Notes 36 to 96 are five octaves and a closing C: 5 * 7 + 1 = 36 white keys.
  const float w = (x1 - x0) / 36;
  int k = 0;
  for (int n = 36; n <= 96; ++n) {
    if (is_black(n)) continue;
    const ui::Rect key{{x0 + w * float(k), top}, {x0 + w * float(k) + w - 0.8f, bottom}};
    p.rect_filled(key, 2.0f, st.activity.notes[size_t(n)] ? palette::kLumareOrange : palette::kLumareNowWhite);
    if (!compact && n % 12 == 0)
      widgets::num(p, {key.centre().x, bottom - 6}, ui::Anchor::center(), std::to_string(n / 12 - 1), 7.5f,
                   palette::kLumareOctaveDigit);
    ++k;
  }
  // The black keys need a second pass because they overlap the white ones. For note 37, k is 1,
  // which centres the key on the edge between the first two white keys.
  k = 0;
  for (int n = 36; n <= 96; ++n) {
    if (!is_black(n)) {
      ++k;
      continue;
    }
    const float left = x0 + w * float(k) - 0.32f * w;
    p.rect_filled({{left, top}, {left + 0.64f * w, top + 0.58f * (bottom - top)}}, 1.0f,
                  st.activity.notes[size_t(n)] ? palette::kLumareNowBlack : palette::kLumareBlack);
  }
  // Stays empty when no slot has played, so the line under the keys is then blank.
  std::string line;
  if (s)
    for (size_t i = 0; i < s->note_names.size(); ++i) line += (i ? "  " : "") + s->note_names[i];
  widgets::text_clipped(p, {{x0 + 2, bottom + 2}, {std::max(x1, x0 + 2), y1}}, line,
                        active ? palette::kText : palette::kTextFaint, compact ? 10.0f : 11.5f);
}

}  // namespace lumare
