// The chord panel's playing views: press-and-hold auditions, the key map (keyboard and pad map),
// the chord pads and the now-playing card.
#include <gtest/gtest.h>

#include "panels/lumare/play.h"
#include "panels/lumare/play_model.h"
#include "tests/panels/lumare/lm_host.h"

namespace {

using lumare_test::json;
using lumare_test::LmHost;
using lumare_test::PanelRig;

// Expected commands are compared as whole JSON objects, so an extra or missing argument fails a
// test just as a wrong slot does.
json start(int slot) { return {{"on", true}, {"slot", slot}, {"track", "plugin"}, {"velocity", 100}}; }
json stop(int slot) { return {{"on", false}, {"slot", slot}, {"track", "plugin"}}; }

// Keeps the order in which the commands were sent, because the hold tests depend on a stop coming
// before the next start. Other commands are passed over.
std::vector<json> auditions(const LmHost& h) {
  std::vector<json> out;
  for (const auto& [name, args] : h.commands_seen)
    if (name == "lumare_audition") out.push_back(args);
  return out;
}

// A tap whose held-keys words hold `note`.
std::shared_ptr<dsp::tap::FxTap> tap_with_key(int note) {
  auto tap = dsp::tap::FxTap::make(0, 16);
  // Held notes are packed sixteen to a word, one bit each: note 48 goes to the fourth key word (48
  // / 16 = 3) as bit 0, value 1. The largest bit, 32768, is still exact in a float.
  tap->store(lumare::proc::kWordKeys + note / 16, float(1u << (note % 16)));
  return tap;
}

TEST(LumareHold, SlidingOntoTheNextKeyKeepsTheFirstChord) {
  PanelRig r;
  r.frame();
  // The key rectangles exist only after a frame has been drawn, hence the frame above.
  const ui::Vec2 a = r.exposed.at("lm_key.48").centre(), b = r.exposed.at("lm_key.50").centre();
  auto draw = [&](const ui::Ui& u) { r.draw(u); };
  r.frames.frame({a, false}, draw);
  r.frames.frame({a, true}, draw);
  EXPECT_EQ(r.st.held, std::optional<uint8_t>(0));
  // The button stays down while the pointer moves to key 50. The press belongs to the key it began
  // on, so slot 0 stays held and no new start goes out.
  r.frames.frame({b, true}, draw);
  r.frames.frame({b, true}, draw);
  EXPECT_EQ(r.st.held, std::optional<uint8_t>(0));
  r.frames.frame({b, false}, draw);
  r.frames.frame({b, false}, draw);
  EXPECT_FALSE(r.st.held);
  // The stop names slot 0 although the pointer was released over another key.
  EXPECT_EQ(auditions(r.host), (std::vector<json>{start(0), stop(0)}));
}

TEST(LumareHold, APressStopsAHeldSlotWhoseWidgetWasNotDrawnFirst) {
  LmHost host;
  lumare::LumareUi st;
  st.held = 0;  // from a press whose widget was not drawn since
  ui::Response pad;
  pad.id = ui::Id::root().with("lm_pad", 2);
  pad.held = true;
  lumare::lm_hold(host, pad, "plugin", st, 2);
  // Only one slot sounds at a time, so the old slot's stop has to go out before the new slot's
  // start.
  EXPECT_EQ(auditions(host), (std::vector<json>{stop(0), start(2)}));
  lumare::lm_hold(host, pad, "plugin", st, 2);  // still down: nothing more
  EXPECT_EQ(auditions(host).size(), 2u);
  ui::Response other;  // an idle widget of the same slot does not end the press
  // The id differs from the pad's, so its idle state must not be taken for the pad's release.
  other.id = ui::Id::root().with("lm_key", 52);
  lumare::lm_hold(host, other, "plugin", st, 2);
  EXPECT_EQ(st.held, std::optional<uint8_t>(2));
  pad.held = false;
  lumare::lm_hold(host, pad, "plugin", st, 2);
  EXPECT_FALSE(st.held);
  EXPECT_EQ(auditions(host).back(), stop(2));

  // Through the panel: pad 3 pressed while slot 0 is held.
  PanelRig r;
  r.frame();
  r.st.held = 0;
  r.click("lm_pad.2");
  const std::vector<json> sent = auditions(r.host);
  // The click's release can add commands after these two, so only the first two are checked.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], stop(0));
  EXPECT_EQ(sent[1], start(2));
}

TEST(LumareHold, ClosingTheEditorStopsAHeldSlot) {
  LmHost host;
  {
    // The inner scope destroys the panel while the host, declared outside it, is still alive to
    // record the stop.
    lumare::LumarePanel panel;
    fx::FxUi fx_ui;
    fx::Fx<LmHost> fx{0.0, host, nullptr, fx_ui, 0.0, true};
    rig::Rig frames({1100, 720});
    fx::FxMeters meters;
    const model::Plugin m = lumare_test::default_model();
    // One drawn frame is needed first: it is where the panel meets the host and the track name
    // that its stop command carries.
    frames.frame({}, [&](const ui::Ui& u) { panel.draw(fx, u, {{0, 0}, {1100, 720}}, fx::FxCall{"plugin", m, meters}); });
    // Set directly rather than by a press, so no start is expected in the list below.
    panel.state.held = 5;
  }
  EXPECT_EQ(auditions(host), (std::vector<json>{stop(5)}));
}

TEST(LumareKeys, TheKeyboardMap) {
  PanelRig r;
  r.frame();
  // The literal is split before B4 because B and 4 are hex digits and would otherwise be read as
  // part of the \x93 escape.
  EXPECT_TRUE(r.shows("KEYS  \xC2\xB7  C3\xE2\x80\x93" "B4"));
  for (int n = 48; n <= 71; ++n)
    EXPECT_TRUE(r.exposed.count((lumare::is_black(n) ? "lm_bkey." : "lm_key.") + std::to_string(n))) << n;
  EXPECT_FALSE(r.exposed.count("lm_key.72"));
  // White keys take slots 0 to 13 from left to right, and black keys follow from 14. With base 48,
  // note 60 is the eighth white key, so slot 7; note 61 is the sixth black key, so 14 + 5 = 19.
  EXPECT_EQ(lumare::key_slot(60, 48), std::optional<uint8_t>(7));
  EXPECT_EQ(lumare::key_slot(49, 48), std::optional<uint8_t>(14));
  EXPECT_EQ(lumare::key_slot(61, 48), std::optional<uint8_t>(19));
  EXPECT_EQ(lumare::key_slot(71, 48), std::optional<uint8_t>(13));
  // The map covers 24 notes from its base, 48 to 71, so the notes just outside on either side have
  // no slot.
  EXPECT_FALSE(lumare::key_slot(72, 48));
  EXPECT_FALSE(lumare::key_slot(47, 48));
  r.click("lm_bkey.61");
  EXPECT_EQ(auditions(r.host).front(), start(19));
}

TEST(LumareKeys, OctaveButtonsStayWithin0To96) {
  struct Case {
    double base;
    const char* button;
    double sent;
  };
  // A step is 12 semitones, clamped at the ends: 96 + 12 is sent as 96 and 5 - 12 as 0.
  for (const Case& c : {Case{96, "lm_oct.1", 96}, Case{5, "lm_oct.0", 0}, Case{48, "lm_oct.1", 60}, Case{48, "lm_oct.0", 36}}) {
    PanelRig r;
    r.model.params["base_note"] = c.base;
    r.host.values["base_note"] = c.base;
    r.click(c.button);
    // A click makes three host events with the new value in the middle one. At the upper limit
    // they are still sent, though the value stays 96.
    ASSERT_EQ(r.host.events.size(), 3u) << c.base;
    EXPECT_EQ(r.host.events[1].param, "base_note");
    EXPECT_EQ(r.host.events[1].value, c.sent) << c.base << c.button;
  }
}

TEST(LumareKeys, HeaderControlsInACompactCardFrom561Wide) {
  // The two widths sit on either side of the limit: 560 still hides the header controls and 561
  // shows them.
  for (float w : {560.0f, 561.0f}) {
    PanelRig r;
    // The card is drawn without the whole panel here, so the derived chords must be worked out by
    // hand first.
    lumare::derive(r.st.derived, r.model);
    std::map<std::string, ui::Rect> seen;
    r.frames.frame({}, [&](const ui::Ui& base) {
      ui::Ui u = base;
      // The lambda captures nothing and reaches the map through the pointer passed beside it, so
      // the map must outlive the frame.
      u.set_exposer([](void* to, std::string_view n, ui::Rect x) { (*static_cast<std::map<std::string, ui::Rect>*>(to))[std::string(n)] = x; },
                    &seen);
      lumare::lm_keys(r.host, u, {{10, 10}, {10 + w, 200}}, "plugin", r.st, true);
    });
    EXPECT_EQ(seen.count("lm_outside"), w > 560 ? 1u : 0u) << w;
    EXPECT_EQ(seen.count("lm_oct.0"), w > 560 ? 1u : 0u) << w;
  }
}

TEST(LumareKeys, ThePadMapLightsTheHeldKey) {
  PanelRig r;
  r.model.params["layout"] = 1;
  r.host.values["layout"] = 1;
  r.host.shown_tap = tap_with_key(48);
  r.frame();
  EXPECT_TRUE(r.shows("PADS  \xC2\xB7  16 FROM C1"));
  // Cells count upward from the bottom row, four to a row, so cell 12 of 0 to 15 starts the top
  // row.
  EXPECT_EQ(lumare::map_cell_slot(12), 7);  // note 48: rich chord 1
  EXPECT_EQ(lumare::map_cell_slot(7), 14);
  EXPECT_EQ(lumare::map_cell_slot(15), 10);
  // The lit cell is the top row's first, and it names rich chord 1.
  const lumare::Body b = lumare::body_layout(r.rect, false);
  // The first cell's corner lies 8 points in and 24 down from the card's corner. These numbers
  // must follow the card's padding if that changes.
  const ui::Vec2 inner{b.keys.min.x + 8, b.keys.min.y + 24};
  size_t lit = 0;
  for (const ui::Shape& s : r.frames.rec.shapes())
    if (s.kind == ui::Shape::Kind::RectFilled && s.color == palette::kLumareCellLit) {
      ++lit;
      EXPECT_NEAR(s.points[0].x, inner.x, 1e-3);
      EXPECT_NEAR(s.points[0].y, inner.y, 1e-3);
    }
  EXPECT_EQ(lit, 1u);
  EXPECT_TRUE(r.shows(r.st.derived.slots[7].name));
  EXPECT_FALSE(r.exposed.count("lm_oct.0"));  // no octave buttons in the pads layout
}

TEST(LumarePads, WideAndNarrowPlaces) {
  const lumare::PadPlaces wide = lumare::pad_places({{8, 40}, {1092, 154.24f}}, false);
  // Seven main pads and five at 0.8 of their width share 1084 points, less ten gaps of 5 and one
  // of 14: (1084 - 64) / 11 = 92.73, and 0.8 of that is 74.18.
  EXPECT_NEAR(wide.pads[0].width(), 92.73f, 5e-3);
  EXPECT_NEAR(wide.pads[7].width(), 74.18f, 5e-3);
  ASSERT_TRUE(wide.divider);
  // The divider stands in the middle of the 14-point gap: 8 + 7 * 92.73 + 6 * 5 + 7 = 694.09.
  EXPECT_NEAR(*wide.divider, 694.09f, 5e-3);
  EXPECT_NEAR(wide.pads[7].min.x - wide.pads[6].max.x, 14, 1e-3);
  EXPECT_NEAR(wide.pads[11].max.x, 1092, 1e-2);
  EXPECT_FALSE(lumare::pad_places({{8, 40}, {1092, 154.24f}}, true).divider);
  // A narrow card puts the pads in two rows: seven of (450 - 30) / 7 = 60, then five of (450 - 20)
  // / 5 = 86. Each row is (105 - 5) / 2 = 50 high, so the second starts at 55.
  const lumare::PadPlaces narrow = lumare::pad_places({{0, 0}, {450, 105}}, false);
  EXPECT_FLOAT_EQ(narrow.pads[0].width(), 60);
  EXPECT_FLOAT_EQ(narrow.pads[0].height(), 50);
  EXPECT_FLOAT_EQ(narrow.pads[7].min.y, 55);
  EXPECT_FLOAT_EQ(narrow.pads[7].width(), 86);
}

// Draws the pads alone into `rect`.
void pads_frame(PanelRig& r, ui::Rect rect, bool compact) {
  lumare::derive(r.st.derived, r.model);
  r.frames.frame({}, [&](const ui::Ui& u) { lumare::lm_pads(r.host, u, rect, "plugin", r.st, compact); });
}

TEST(LumarePads, TheInfoRowNeedsRoom) {
  // At full size, a pad 60 wide hides the info row and one 61 wide shows it. In a compact card the
  // height decides too: rows of (145 - 5) / 2 = 70 hide it and rows of 77.5 show it.
  struct Case {
    ui::Rect rect;
    bool compact, info;
  };
  // Narrow rows: main pads (W - 30) / 7 wide; slot 1's key is D3.
  for (const Case& c : {Case{{{0, 0}, {450, 200}}, false, false}, Case{{{0, 0}, {457, 200}}, false, true},
                        Case{{{0, 0}, {457, 145}}, true, false}, Case{{{0, 0}, {457, 160}}, true, true}}) {
    PanelRig r;
    pads_frame(r, c.rect, c.compact);
    EXPECT_EQ(r.shows("D3"), c.info) << c.rect.max.x << " " << c.rect.max.y;
  }
}

TEST(LumarePads, FillsOutlinesAndSuggestions) {
  PanelRig r;
  // Each entry is a slot and a reason. The first gets the thick outline and NEXT, the second the
  // thinner, fainter one and OR.
  r.st.next = {{1, "the dominant resolves"}, {2, "a genre staple"}};
  pads_frame(r, {{8, 40}, {1092, 154.24f}}, false);
  std::vector<ui::Shape> fills, outlines;
  for (const ui::Shape& s : r.frames.rec.shapes()) {
    // The corner radius of 5 picks out the pads' own shapes, which are recorded in slot order.
    if (s.kind == ui::Shape::Kind::RectFilled && s.radius == 5.0f) fills.push_back(s);
    if (s.kind == ui::Shape::Kind::Rect && s.radius == 5.0f) outlines.push_back(s);
  }
  ASSERT_EQ(fills.size(), 12u);
  ASSERT_EQ(outlines.size(), 12u);
  EXPECT_EQ(fills[0].color, ui::Color::rgb(46, 59, 66));
  EXPECT_EQ(fills[7].color, ui::Color::rgb(53, 54, 68));
  EXPECT_EQ(outlines[0].width, 1.0f);
  EXPECT_EQ(outlines[0].color, palette::kOutline);
  EXPECT_EQ(outlines[1].width, 2.0f);
  EXPECT_EQ(outlines[1].color, ui::Color::from_straight(0x58, 0xB9, 0x8A, 242));
  EXPECT_EQ(outlines[2].width, 1.3f);
  EXPECT_EQ(outlines[2].color, ui::Color::from_straight(0x58, 0xB9, 0x8A, 153));
  EXPECT_TRUE(r.shows("NEXT"));
  EXPECT_TRUE(r.shows("OR"));
  EXPECT_TRUE(r.shows("C5"));
  // A lit pad: brighter fill, the accent outline.
  r.st.glow[0] = 1.0f;
  pads_frame(r, {{8, 40}, {1092, 154.24f}}, false);
  for (const ui::Shape& s : r.frames.rec.shapes())
    if (s.kind == ui::Shape::Kind::Rect && s.radius == 5.0f) {
      EXPECT_EQ(s.width, 1.5f);
      // Only the first outline, pad 0's, is looked at, since the others are not lit.
      break;
    }
}

TEST(LumareNow, NothingPlayedAndTheKeyboard) {
  PanelRig r;
  // Slots end at 23, so 30 stands for no chord played yet.
  r.st.last_slot = 30;
  lumare::derive(r.st.derived, r.model);
  r.frames.frame({}, [&](const ui::Ui& u) { lumare::lm_now(u.painter(), {{700, 160}, {1092, 330}}, r.st, false); });
  EXPECT_TRUE(r.shows("\xE2\x80\x94"));
  EXPECT_TRUE(r.shows("Play a key or a pad"));
  size_t whites = 0;
  for (const ui::Shape& s : r.frames.rec.shapes()) whites += s.kind == ui::Shape::Kind::RectFilled && s.color == palette::kLumareNowWhite;
  // Five octaves of seven white keys and one more make 36.
  EXPECT_EQ(whites, 36u);

  r.st.last_slot = 0;
  // Note 45 is A2, the lowest note of the Am9 in slot 0.
  r.st.activity.notes[45] = true;
  r.frames.frame({}, [&](const ui::Ui& u) { lumare::lm_now(u.painter(), {{700, 160}, {1092, 330}}, r.st, false); });
  bool weighted = false;
  for (const ui::Shape& s : r.frames.rec.shapes())
    if (s.kind == ui::Shape::Kind::Text && s.text == "Am9") weighted = s.weight == 600 && s.color == palette::kText;
  EXPECT_TRUE(weighted);
  EXPECT_TRUE(r.shows("A2  C4  E4  G4  B4"));
  whites = 0;
  for (const ui::Shape& s : r.frames.rec.shapes()) whites += s.kind == ui::Shape::Kind::RectFilled && s.color == palette::kLumareNowWhite;
  EXPECT_EQ(whites, 35u);  // A2 sounds
}

TEST(LumarePlayNames, NoteNames) {
  // The octave is note / 12 - 1, so 60 gives 4 and 0 gives -1. Black keys are spelled as flats.
  EXPECT_EQ(lumare::note_name(60), "C4");
  EXPECT_EQ(lumare::note_name(0), "C-1");
  EXPECT_EQ(lumare::note_name(70), "Bb4");
  EXPECT_EQ(lumare::note_name(127), "G9");
}

}  // namespace
