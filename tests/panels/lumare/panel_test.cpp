// The chord panel's frame: the top bar's geometry and controls, the body split, the slot glow
// and the suggestions.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/lumare/library.h"
#include "panels/lumare/frame.h"
#include "panels/lumare/layout.h"
#include "tests/panels/lumare/lm_host.h"

namespace {

using lumare_test::json;
using lumare_test::PanelRig;
using Ev = host::TestHost::Event;

// Checks the panel from its pure layout functions up to whole clicks. The geometry tests call the
// layouts directly with an area at the origin, while the panel tests click exposed widgets and
// read what the recording host received: parameter gestures in its events, set, scale and key
// changes as commands. The frame tests drive the per-frame state by hand, where derive must run
// before refresh_next, because the suggestions are keyed on the derived fingerprint as well as the
// last slot.
ui::Rect area(float w, float h) { return {{0, 0}, {w, h}}; }

TEST(LumareTopBar, Geometry) {
  const lumare::TopBar t = lumare::top_bar_layout(area(1100, 720), false);
  // Margins of 8 on both sides leave 1100 - 16 = 1084. The set box takes 0.17 of that, 184.28, so
  // it runs from 90 to 274.28.
  EXPECT_FLOAT_EQ(t.W, 1084);
  EXPECT_FLOAT_EQ(t.setname.min.x, 90);
  EXPECT_NEAR(t.setname.max.x, 274.28f, 1e-3);
  EXPECT_EQ(t.mark, (ui::Rect{{8, 10}, {34, 36}}));
  EXPECT_EQ(t.step[0], (ui::Rect{{40, 11}, {62, 35}}));
  EXPECT_EQ(t.step[1], (ui::Rect{{64, 11}, {86, 35}}));
  // The right-hand group is laid out from the right edge inwards: the mode ends at 8 + 1084 =
  // 1092, the scale ends 8 before it, and the key ends 4 before the scale.
  EXPECT_EQ(t.mode, (ui::Rect{{942, 12}, {1092, 34}}));
  EXPECT_EQ(t.scale, (ui::Rect{{816, 12}, {934, 34}}));
  EXPECT_EQ(t.key, (ui::Rect{{756, 12}, {812, 34}}));
  EXPECT_FALSE(t.match);

  // The switch lies at W = 820: an area 835 wide gives 819 and loses the key caption, while 836
  // gives 820 and keeps it. The width reserved for the other controls changes with it, from 348 to
  // 496.
  const lumare::TopBar narrow = lumare::top_bar_layout(area(835, 500), true);
  EXPECT_FLOAT_EQ(narrow.W, 819);
  EXPECT_FALSE(narrow.key_caption);
  EXPECT_EQ(narrow.reserved, 348);
  EXPECT_FALSE(narrow.match);  // too narrow even when the host knows the key
  const lumare::TopBar at = lumare::top_bar_layout(area(836, 500), false);
  EXPECT_TRUE(at.key_caption);
  EXPECT_EQ(at.reserved, 496);
  EXPECT_FLOAT_EQ(at.setname.width(), 140);  // clamp(0.17 W, 140, 220)
  // The set box keeps at least 70 points; at 480 wide the scale drop-down gives up width so that
  // the key's starts after the set box.
  EXPECT_FLOAT_EQ(lumare::top_bar_layout(area(400, 300), false).setname.width(), 70);
  // With W = 464 the mode starts at 322 and the scale ends at 314. At their usual widths of 118
  // and 56 the key would start at 136, inside a set box that reaches at least 160.
  const lumare::TopBar small = lumare::top_bar_layout(area(480, 300), false);
  EXPECT_GE(small.key.min.x, small.setname.max.x + 4);
  EXPECT_EQ(small.scale.max.x, 314);
  EXPECT_GE(small.scale.min.x, small.key.max.x + 4);

  const lumare::TopBar matched = lumare::top_bar_layout(area(1100, 720), true);
  ASSERT_TRUE(matched.match);
  // The match button takes the 112 points next to the mode, and the scale moves left by 120, which
  // is that width plus a gap of 8.
  EXPECT_EQ(*matched.match, (ui::Rect{{822, 12}, {934, 34}}));
  EXPECT_EQ(matched.scale, (ui::Rect{{696, 12}, {814, 34}}));
}

TEST(LumareBody, FullCompactAndBrowser) {
  const lumare::Body full = lumare::body_layout(area(1100, 720), false);
  ASSERT_EQ(full.kind, lumare::Body::Kind::full);
  ASSERT_TRUE(full.progressions);
  EXPECT_NEAR(full.progressions->min.y, 491.52f, 1e-3);
  EXPECT_EQ(full.progressions->max.y, 712);
  // Two gaps of 8 leave 1068 of the 1084 for the three cards, shared as 0.36, 0.34 and 0.30:
  // 384.48, 363.12 and 320.4 wide.
  EXPECT_NEAR(full.controls[0].max.x, 392.48f, 1e-3);
  EXPECT_NEAR(full.controls[1].min.x, 400.48f, 1e-3);
  EXPECT_NEAR(full.controls[1].max.x, 763.6f, 1e-3);
  EXPECT_NEAR(full.controls[2].min.x, 771.6f, 1e-3);
  EXPECT_NEAR(full.controls[2].max.x, 1092, 1e-3);
  EXPECT_NEAR(full.controls[0].min.y, 331.52f, 1e-3);
  EXPECT_NEAR(full.controls[0].max.y, 483.52f, 1e-3);

  // H = y1 - 48: 380 is full, 379 compact.
  EXPECT_EQ(lumare::body_layout(area(1100, 428), false).kind, lumare::Body::Kind::full);
  EXPECT_EQ(lumare::body_layout(area(1100, 427), false).kind, lumare::Body::Kind::compact);
  // Little room below the control row: no progressions card.
  EXPECT_FALSE(lumare::body_layout(area(1100, 428), false).progressions);

  // Compact at W = 900: the key map alone, pads 56..96 high.
  for (float h : {200.0f, 300.0f, 427.0f}) {
    const lumare::Body c = lumare::body_layout(area(916, h), false);
    ASSERT_EQ(c.kind, lumare::Body::Kind::compact);
    EXPECT_FALSE(c.now);
    // Without the now card the key map reaches the right margin, 8 + 900 = 908.
    EXPECT_EQ(c.keys.max.x, 908);
    EXPECT_GE(c.pads.height(), 56);
    EXPECT_LE(c.pads.height(), 96);
  }
  const lumare::Body wide = lumare::body_layout(area(1100, 400), false);
  ASSERT_TRUE(wide.now);
  EXPECT_NEAR(wide.now->width(), 325.2f, 1e-3);  // 0.3 W
  EXPECT_NEAR(wide.keys.max.x, wide.now->min.x - 6, 1e-3);
  const lumare::Body small = lumare::body_layout(area(600, 400), false);
  // H is 400 - 48 = 352, and its half, 176, is cut to the upper limit of 150.
  EXPECT_EQ(small.pads.height(), 150);  // below W 900: clamp(H / 2, 96, 150)
  const lumare::Body open = lumare::body_layout(area(1100, 720), true);
  EXPECT_EQ(open.kind, lumare::Body::Kind::browser);
  EXPECT_EQ(open.browser, (ui::Rect{{8, 40}, {1092, 712}}));
}

TEST(LumarePanel, StepButtonsSendTheNeighbourSets) {
  const auto& sets = lumare::library::sets();
  ASSERT_EQ(sets.size(), 31u);
  ASSERT_EQ(sets.front().name, "Deep House");
  PanelRig r;
  // The default model sits on set 0, so stepping back wraps to the last set, index 30. The host
  // only records the command and the model stays as it was, so the second click also starts from
  // set 0 and gives set 1.
  r.click("lm_step.0");
  r.click("lm_step.1");
  const std::vector<json> sent = r.host.sets();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (json{{"track", "plugin"}, {"set", "City Pop"}}));
  EXPECT_EQ(sent[1], (json{{"track", "plugin"}, {"set", "Classic House"}}));

  struct Case {
    std::optional<size_t> current;
    size_t button, want;
  };
  // With no current set both buttons go to set 0; otherwise the step wraps at both ends, 0 back to
  // 30 and 30 on to 0.
  const Case cases[] = {{std::nullopt, 0, 0}, {std::nullopt, 1, 0}, {0, 0, 30}, {0, 1, 1}, {30, 1, 0}, {5, 0, 4}};
  for (const Case& c : cases) EXPECT_EQ(lumare::step_target(c.current, 31, c.button), c.want);
}

TEST(LumarePanel, ModeScaleAndKey) {
  PanelRig r;
  r.frame();
  const ui::Rect mode = r.exposed.at("lm_mode");
  // The whole mode switch is exposed as one rectangle, so the click is aimed 20 inside its right
  // end to pick the second choice, value 1.
  r.frames.click({mode.max.x - 20, mode.centre().y}, [&](const ui::Ui& u) { r.draw(u); });
  EXPECT_EQ(r.host.events, (std::vector<Ev>{{Ev::Begin, "mode", 0}, {Ev::Value, "mode", 1}, {Ev::End, "mode", 0}}));
  EXPECT_TRUE(r.host.sets().empty());

  // The first click opens the menu and the second picks an entry, which the rig finds by drawing
  // another frame if it is not exposed yet. The scale is sent in lower case, unlike its label, and
  // neither choice touches the parameters.
  r.click("lm_scale");
  r.click("menu:Harmonic minor");
  r.click("lm_key");
  r.click("menu:Bb");
  const std::vector<json> sent = r.host.sets();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (json{{"track", "plugin"}, {"scale", "harmonic minor"}}));
  EXPECT_EQ(sent[1], (json{{"track", "plugin"}, {"key", "Bb"}}));
}

TEST(LumarePanel, MatchButtonOnlyWhenTheHostKnowsTheSongKey) {
  PanelRig r;
  r.frame();
  EXPECT_FALSE(r.exposed.count("lm_match"));
  EXPECT_TRUE(r.shows("KEY"));
  EXPECT_TRUE(r.shows("HOUSE"));
  EXPECT_TRUE(r.shows("Deep House"));

  r.host.song_key = json("F major");
  // The button was absent from the last frame, so click draws a new one with the song key known
  // before it looks for it. The command carries only a flag, not the key's name.
  r.click("lm_match");
  const std::vector<json> sent = r.host.sets();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"track", "plugin"}, {"match_song_key", true}}));

  // An answer that is no text shows no button.
  r.host.song_key = json::object({{"key", "F"}});
  r.frame();
  EXPECT_FALSE(r.exposed.count("lm_match"));

  PanelRig narrow({835, 500});
  narrow.frame();
  EXPECT_FALSE(narrow.shows("KEY"));
}

TEST(LumarePanel, TheSetBoxTogglesTheBrowser) {
  PanelRig r;
  r.click("lm_setname");
  EXPECT_TRUE(r.st.browser_open);
  EXPECT_TRUE(r.shows("CHORD SETS"));
  for (int i = 0; i < 30; ++i) r.frame();  // past the double-click time
  // The set box must stay exposed while the browser is open, since this click closes it again.
  r.click("lm_setname");
  EXPECT_FALSE(r.st.browser_open);
  EXPECT_TRUE(r.shows("VOICING"));
  EXPECT_TRUE(r.shows("PROGRESSIONS"));
}

TEST(LumareFrame, GlowFadesAndRepaintsStop) {
  lumare::LumareUi st;
  st.held = 2;
  // A held slot jumps straight to full glow, and even that first call asks for no repaint.
  EXPECT_FALSE(lumare::take_activity(st, nullptr));
  EXPECT_FALSE(lumare::take_activity(st, nullptr));  // a slot that stays lit asks for nothing
  EXPECT_EQ(st.glow[2], 1.0f);
  EXPECT_TRUE(st.activity.slots[2]);
  st.held.reset();
  bool repaint = lumare::take_activity(st, nullptr);
  EXPECT_FLOAT_EQ(st.glow[2], 0.82f);
  EXPECT_TRUE(repaint);
  // Each call after the release multiplies the glow by 0.82. With the call above this makes 23,
  // and 0.82 to the power 23 is about 0.0104; one more gives 0.0085, low enough for the repaints
  // to stop.
  for (int f = 2; f <= 23; ++f) repaint = lumare::take_activity(st, nullptr);
  EXPECT_NEAR(st.glow[2], 0.0104, 1e-4);
  EXPECT_TRUE(repaint);
  repaint = lumare::take_activity(st, nullptr);
  EXPECT_NEAR(st.glow[2], 0.0085, 1e-4);
  EXPECT_FALSE(repaint);
  EXPECT_FALSE(st.last_slot);  // no tap: the last slot stays as it was

  // A held slot beyond the layout lights nothing.
  st.held = 24;
  lumare::take_activity(st, nullptr);
  for (bool s : st.activity.slots) EXPECT_FALSE(s);
}

TEST(LumareFrame, TheTapLightsSlotsAndSetsTheLastSlot) {
  auto tap = dsp::tap::FxTap::make(0, 16);
  // Slots and notes are bit masks stored as floats. The last-slot word counts from one, so 6 means
  // slot 5 and 0 is left to mean none. Note words hold 16 notes each, so bit 0 of word 3 is note 3
  // * 16 = 48.
  tap->store(lumare::proc::kWordSlots, float(1u << 5));
  tap->store(lumare::proc::kWordLastSlot, 6.0f);
  tap->store(lumare::proc::kWordNotes + 3, 1.0f);  // note 48 sounds
  lumare::LumareUi st;
  st.last_slot = 1;
  EXPECT_TRUE(lumare::take_activity(st, tap.get()));  // a note sounds
  EXPECT_EQ(st.last_slot, std::optional<uint8_t>(5));
  EXPECT_EQ(st.glow[5], 1.0f);
  EXPECT_TRUE(st.activity.notes[48]);
  tap->store(lumare::proc::kWordLastSlot, 0.0f);
  lumare::take_activity(st, tap.get());
  EXPECT_EQ(st.last_slot, std::optional<uint8_t>(5));  // a zero word keeps it
}

TEST(LumareFrame, SuggestionsFollowTheFingerprintAndTheLastSlot) {
  model::Plugin m = lumare_test::default_model();
  lumare::LumareUi st;
  lumare::derive(st.derived, m);
  // The result says whether the list was made anew, not whether it has entries: the first call
  // returns true with an empty list, as no slot has been played.
  EXPECT_TRUE(lumare::refresh_next(st, m));
  EXPECT_TRUE(st.next.empty());
  EXPECT_FALSE(lumare::refresh_next(st, m));

  st.last_slot = 0;
  EXPECT_TRUE(lumare::refresh_next(st, m));
  ASSERT_FALSE(st.next.empty());
  EXPECT_LE(st.next.size(), 3u);
  for (const lumare::Next& n : st.next) {
    // Slots 0 to 6 and 14 to 18 are the white and black keys of the first octave in the keyboard
    // layout. The slot just played is never suggested.
    EXPECT_TRUE(n.slot < 7 || (n.slot >= 14 && n.slot <= 18)) << int(n.slot);
    EXPECT_NE(n.slot, 0);
    EXPECT_FALSE(n.reason.empty());
  }
  const std::vector<lumare::Next> made = st.next;
  st.next.push_back({9, "kept"});  // untouched while nothing changes
  EXPECT_FALSE(lumare::refresh_next(st, m));
  EXPECT_EQ(st.next.size(), made.size() + 1);

  m.params["strum_ms"] = 30;
  // The strum time changes the fingerprint but not the chords, so the list is rebuilt to the same
  // suggestions and the marker entry is gone.
  lumare::derive(st.derived, m);
  EXPECT_TRUE(lumare::refresh_next(st, m));
  EXPECT_EQ(st.next, made);

  // A slot past the end still counts as a change, so the old suggestions are cleared rather than
  // kept.
  st.last_slot = 30;
  EXPECT_TRUE(lumare::refresh_next(st, m));
  EXPECT_TRUE(st.next.empty());
}

TEST(LumarePanel, CurrentSetBySlug) {
  lumare::Derived d;
  lumare::derive(d, lumare_test::default_model());
  EXPECT_EQ(lumare::current_set(d), std::optional<size_t>(0));
  d.slug = "no-such-set";
  // An unknown slug gives no index, the case in which step_target starts at set 0.
  EXPECT_FALSE(lumare::current_set(d));
}

}  // namespace
