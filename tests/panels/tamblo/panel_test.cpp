// The drum panel's frame in headless frames with a recording painter and a recording host: the
// kit list request and the replies, kit stepping, when the derived view is rebuilt, the header
// and body geometry at 1100 × 740, the output meter, the header texts wide and narrow, the
// missing-kit cards by install stage, the selected pad, the sample pick replies and the pad
// switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/dsp/tamblo/library/install_status.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"
#include "tests/panels/tamblo/panel_host.h"

namespace {

using namespace tamblo_bench;
using ui::Shape;
namespace meter = dsp::tamblo::sampler::meter;
namespace lib = dsp::tamblo::library;

// A `tamblo_kits` reply with three installed kits in a fixed order. The paths are made up and
// exist nowhere on disk, so a test can only compare them in commands, not load from them.
Json three_kits() {
  return Json{{"installed",
               {{{"id", "a"}, {"name", "A"}, {"path", "/kits/a"}},
                {{"id", "b"}, {"name", "B"}, {"path", "/kits/b"}},
                {{"id", "c"}, {"name", "C"}, {"path", "/kits/c"}}}}};
}

// Drives the request through its whole cycle: out, answered, held, asked again. A reply is put in
// by its key between two frames, and the next frame picks it up, so each step is one insert
// followed by one frame.
TEST(TambloPanel, TheKitListIsAskedForOnceAtATime) {
  Bench b;
  b.frame();
  ASSERT_EQ(b.host.requests.size(), 1u);
  EXPECT_EQ(b.host.requests[0].key, "tb_kits");
  EXPECT_EQ(b.host.requests[0].name, "tamblo_kits");
  EXPECT_EQ(b.host.requests[0].args, (Json{{"online", false}}));
  EXPECT_TRUE(b.ui->kits_pending);
  // The host has no reply yet, so these frames run with the request still out; a panel that looked
  // only at the missing list would send four more.
  for (int i = 0; i < 4; ++i) b.frame();
  EXPECT_EQ(b.host.requests.size(), 1u) << "none while the first is out";
  b.kits(three_kits());
  b.frame();
  EXPECT_FALSE(b.ui->kits_pending);
  ASSERT_TRUE(b.ui->kits);
  b.frame();
  EXPECT_EQ(b.host.requests.size(), 1u) << "none while the list is held";

  // A saved kit: the status line says so, and the list is asked again in the same frame.
  b.host.replies.insert_or_assign("tb_save", commands::Outcome::ok(Json{{"saved", "My Kit"}}));
  // The saved kit is not in the held list, so the frame that reads the save reply also sends the
  // second request instead of waiting for a later frame.
  b.frame();
  ASSERT_FALSE(b.host.statuses.empty());
  EXPECT_EQ(b.host.statuses.back(), (std::pair<std::string, bool>{"Saved kit My Kit", false}));
  EXPECT_EQ(b.host.requests.size(), 2u);

  // An error answer goes to the status line and lets the next request out.
  b.host.replies.insert_or_assign("tb_kits", commands::Outcome::fail("no library folder"));
  // The failed reply ends the request that the save sent out. With none pending and no list held,
  // the same frame asks a third time.
  b.frame();
  EXPECT_EQ(b.host.statuses.back(), (std::pair<std::string, bool>{"no library folder", true}));
  EXPECT_EQ(b.host.requests.size(), 3u) << "still no list: asked again";
  b.host.replies.insert_or_assign("tb_save", commands::Outcome::fail("cannot write"));
  b.frame();
  EXPECT_EQ(b.host.statuses.back(), (std::pair<std::string, bool>{"cannot write", true}));
}

// Button 0 steps back and button 1 forward through the installed list, wrapping at both ends: from
// c forward is a, from a back is c. With no kit loaded, or one the list does not hold, either
// button loads the first entry.
TEST(TambloPanel, TheStepButtonsLoadTheNeighbouringKit) {
  struct Case {
    std::optional<std::string> loaded;
    int button;
    std::string path;
  };
  const Case cases[] = {{"b", 0, "/kits/a"}, {"b", 1, "/kits/c"}, {"c", 1, "/kits/a"}, {"a", 0, "/kits/c"},
                        {std::nullopt, 0, "/kits/a"}, {std::nullopt, 1, "/kits/a"}, {"other", 1, "/kits/a"}};
  // A new bench for each case keeps the command log empty at the start, so that exactly one load
  // can be asserted.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loaded.value_or("none") << " " << c.button);
    Bench b;
    // The loaded kit lies in the temporary library, so its path equals none of the listed
    // `/kits/...` paths. The panel has to find its place in the list by something else the two
    // share, here the id.
    if (c.loaded) b.play(b.lib.add(*c.loaded, kit_json(*c.loaded, "Kit " + *c.loaded, four_pads())));
    b.kits(three_kits());
    b.click_id("tb_step:" + std::to_string(c.button));
    const auto loads = b.host.commands_of("tamblo_kit_load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].args, (Json{{"track", "plugin"}, {"kit", c.path}}));
  }
  Bench b;
  b.kits(Json{{"installed", Json::array()}});
  // The button is still there with an empty list; `click_id` would report a failure if it were not
  // exposed.
  b.click_id("tb_step:1");
  EXPECT_TRUE(b.host.commands_of("tamblo_kit_load").empty()) << "nothing to step to";
}

// Calls `tb_derive` directly, without frames, so that the test picks each rate and time itself.
// `derived.at` holds the time of the last rebuild: if it moves to the time just passed in the view
// was rebuilt, and if it stays the old view was kept.
TEST(TambloPanel, TheDerivedViewIsRebuiltOnlyOnAChange) {
  Bench b;
  const fs::path dir = b.lib.add("demo", kit_json("demo", "Demo", four_pads()));
  tb::TambloUi& s = *b.ui;
  tb::tb_derive(s, b.model, 48000, 1.0);
  EXPECT_EQ(s.derived.at, 1.0) << "the empty view is rebuilt on the first frame";
  EXPECT_FALSE(s.derived.manifest);
  // `play` only writes the state text. The call after it comes 0.1 s after the last rebuild, far
  // below the 3 s limit, so the changed text alone must cause the rebuild.
  b.play(dir);
  tb::tb_derive(s, b.model, 48000, 1.1);
  EXPECT_EQ(s.derived.at, 1.1) << "none to some text";
  ASSERT_TRUE(s.derived.manifest);
  EXPECT_EQ(s.derived.manifest->name, "Demo");
  EXPECT_NE(s.derived.key, 0u);
  tb::tb_derive(s, b.model, 48000.4, 1.2);
  EXPECT_EQ(s.derived.at, 1.1) << "a move of 0.4 Hz keeps the view";
  // The rate is compared with the one stored at the last rebuild, 48000, and not with the 48000.4
  // of the call before. Against that call the move would be 0.1 Hz and the view would stay.
  tb::tb_derive(s, b.model, 48000.5, 1.3);
  EXPECT_EQ(s.derived.at, 1.3) << "a move of 0.5 Hz rebuilds";
  EXPECT_EQ(s.derived.rate, 48000.5);
  // Measured from the rebuild at 1.3: at 4.29 the view is 2.99 s old and kept, at 4.3 it is 3 s
  // old and rebuilt.
  tb::tb_derive(s, b.model, 48000.5, 4.29);
  EXPECT_EQ(s.derived.at, 1.3);
  tb::tb_derive(s, b.model, 48000.5, 4.3);
  EXPECT_EQ(s.derived.at, 4.3) << "3 s on";
  // The generation is one value for the whole test program; the bench's destructor puts it back to
  // 0, so the 7 does not reach later tests.
  generation() = 7;
  tb::tb_derive(s, b.model, 48000.5, 4.4);
  EXPECT_EQ(s.derived.at, 4.4) << "a kit pack installed";
  EXPECT_EQ(s.derived.generation, 7u);
  // Nothing has changed since 4.4, which shows that the new generation was stored with the view.
  // Otherwise the panel would rebuild on each call from here on.
  tb::tb_derive(s, b.model, 48000.5, 4.5);
  EXPECT_EQ(s.derived.at, 4.4);
}

TEST(TambloPanel, AnySoloFollowsTheEffectiveSoloOfThePads) {
  Bench b;
  const fs::path dir = b.lib.add("demo", kit_json("demo", "Demo", four_pads()));
  b.play(dir, Json{{"pads", {{"42", {{"solo", 1}}}}}});
  b.frame();
  EXPECT_TRUE(b.ui->derived.any_solo);
  // `play` builds the state anew, so the solo from the first call is gone and only the mute
  // remains. A mute by itself must not count as a solo.
  b.play(dir, Json{{"pads", {{"42", {{"mute", 1}}}}}});
  b.frame();
  EXPECT_FALSE(b.ui->derived.any_solo);
}

// The wide layout of a 1100 × 740 panel: L 8, T 8, R 1092, B 732, W 1084.
TEST(TambloPanel, TheHeaderAndTheWideBodySitWhereTheyShould) {
  // Runs the same checks with one mic and with two, as the mixer card exists only in the second
  // case and pushes the cards above it upwards.
  for (const size_t mics : {1, 2}) {
    SCOPED_TRACE(mics);
    Bench b;
    const std::vector<std::string> names = mics == 1 ? std::vector<std::string>{"main"} : std::vector<std::string>{"close", "room"};
    b.play(b.lib.add("demo", kit_json("demo", "Demo", four_pads(), names)));
    b.frame();
    b.frame();
    ASSERT_TRUE(b.exposed.count("tb_kitname"));
    EXPECT_EQ(b.exposed.at("tb_kitname"), (ui::Rect{{92, 11}, {352, 35}}));
    EXPECT_EQ(b.exposed.at("tb_step:0"), (ui::Rect{{42, 11}, {64, 35}}));
    EXPECT_EQ(b.exposed.at("tb_step:1"), (ui::Rect{{66, 11}, {88, 35}}));
    // The meter's two wells are 54 × 8 points, 2 apart, with their right edge on R. The indices
    // depend on drawing order, left channel first; the lower bound leaves room for other wells
    // elsewhere in the panel.
    const std::vector<Shape> wells = b.fills(palette::kTambloWell);
    ASSERT_GE(wells.size(), 2u);
    EXPECT_EQ(wells[0].points[0], (ui::Vec2{1038, 14}));
    EXPECT_EQ(wells[0].points[1], (ui::Vec2{1092, 22}));
    EXPECT_EQ(wells[1].points[0], (ui::Vec2{1038, 24}));
    EXPECT_EQ(wells[1].points[1], (ui::Vec2{1092, 32}));
    // The cards of the left column: the pad grid, the kit bus and (two mics) the mixer.
    const std::vector<Shape> cards = b.fills(palette::kTambloCard);
    // Also read in drawing order: grid, kit bus, mixer. Drawing the cards in another order would
    // fail the checks below even with each card in its right place.
    ASSERT_GE(cards.size(), mics == 1 ? 2u : 3u);
    EXPECT_EQ(cards[0].points[0], (ui::Vec2{8, 44}));
    EXPECT_FLOAT_EQ(cards[0].points[1].x, 441.6f);
    // Measured from B: 732 − 258 = 474 and 732 − 398 = 334. The 140 points between them are the
    // mixer's 132 (600 to 732) and a gap of 8. The kit bus starts 8 below the grid in both cases.
    EXPECT_FLOAT_EQ(cards[0].points[1].y, mics == 1 ? 474.0f : 334.0f) << "258 or 398 above the body's bottom";
    EXPECT_FLOAT_EQ(cards[1].points[0].y, mics == 1 ? 482.0f : 342.0f);
    EXPECT_TRUE(b.drew(mics == 1 ? "KIT BUS" : "KIT BUS"));
    EXPECT_EQ(b.drew("MIC MIXER  \u00b7  2 MICS ON EVERY PAD"), mics == 2);
    if (mics == 2) {
      EXPECT_FLOAT_EQ(cards[2].points[0].y, 600.0f);
      EXPECT_FLOAT_EQ(cards[2].points[1].y, 732.0f);
    }
    // The pad editor fills the right area: its Play button sits at its top right.
    ASSERT_TRUE(b.exposed.count("tb_btn:play"));
    EXPECT_FLOAT_EQ(b.exposed.at("tb_btn:play").max.x, 1092.0f);
    EXPECT_FLOAT_EQ(b.exposed.at("tb_btn:play").min.y, 46.0f);
    // No mixes: no switch, no menu, and the category starts 10 right of the kit name button.
    EXPECT_FALSE(b.exposed.count("tb_rawsw:0"));
    EXPECT_FALSE(b.exposed.count("tb_mixsel"));
    // The kit's category is "acoustic"; the header draws it in capitals. The pointer is null when
    // the text was not drawn, hence the assertion before it is read.
    const Shape* cat = b.rig.text_shape("ACOUSTIC");
    ASSERT_TRUE(cat);
    EXPECT_FLOAT_EQ(cat->points[0].x, 362.0f);
    EXPECT_TRUE(b.drew("A kit in a room."));
  }
}

TEST(TambloPanel, AKitWithMixesShowsTheSwitchTheMenuAndTheMixesAbout) {
  Bench b;
  const fs::path dir = b.lib.add("demo", kit_json("demo", "Demo", four_pads(), {"main"}, {"Punchy", "Natural"}));
  b.play(dir, Json{{"mix", "natural"}});
  b.frame();
  b.frame();
  // From the kit name's right edge at 352: a gap of 10, two switch halves of 59, a gap of 6, a
  // menu of 118, then a gap of 12 before the category at 616, which without mixes starts at 362.
  EXPECT_EQ(b.exposed.at("tb_rawsw:0"), (ui::Rect{{362, 12}, {421, 34}}));
  EXPECT_EQ(b.exposed.at("tb_rawsw:1"), (ui::Rect{{421, 12}, {480, 34}}));
  EXPECT_EQ(b.exposed.at("tb_mixsel"), (ui::Rect{{486, 12}, {604, 34}}));
  EXPECT_TRUE(b.drew("Natural")) << "the state's mix, matched ignoring case, in the menu";
  EXPECT_TRUE(b.drew("Natural as produced."));
  const Shape* cat = b.rig.text_shape("ACOUSTIC");
  ASSERT_TRUE(cat);
  EXPECT_FLOAT_EQ(cat->points[0].x, 616.0f);
  EXPECT_TRUE(b.fills(palette::kTambloVeil).empty());

  // The click only sends the command. The state does not change by it, so the test writes the raw
  // state itself further down.
  b.click(b.exposed.at("tb_rawsw:1").centre());
  const auto mixes = b.host.commands_of("tamblo_mix");
  ASSERT_EQ(mixes.size(), 1u);
  EXPECT_EQ(mixes[0].args, (Json{{"track", "plugin"}, {"raw", true}}));

  b.play(dir, Json{{"raw", true}});
  b.frame();
  b.frame();
  const std::vector<std::string> t = b.rig.texts();
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string& x) { return x.rfind("Raw:", 0) == 0; }))
      << "the raw-mode line, cut to the room left";
  EXPECT_FALSE(b.drew("Natural as produced."));
  // The veil covers the mix menu less 1 point on each side: 486..604 becomes 487..603 and 12..34
  // becomes 13..33.
  const std::vector<Shape> veil = b.fills(palette::kTambloVeil);
  ASSERT_EQ(veil.size(), 1u);
  EXPECT_EQ(veil[0].points[0], (ui::Vec2{487, 13}));
  EXPECT_EQ(veil[0].points[1], (ui::Vec2{603, 33}));
  b.click(b.exposed.at("tb_rawsw:0").centre());
  EXPECT_EQ(b.host.commands_of("tamblo_mix").back().args, (Json{{"track", "plugin"}, {"raw", false}}));

  // Raw mode on a kit without mixes: the whole line.
  b.play(b.lib.add("plain", kit_json("plain", "Plain", four_pads())), Json{{"raw", true}});
  // Without the switch and the menu the header's texts start at 362 instead of 616, and those 254
  // points are enough for the line to be drawn uncut.
  b.frame();
  EXPECT_TRUE(b.drew("Raw: the samples as recorded, only the kit's level calibration."));
}

// The panel takes the peak words from the tap and clears them, keeping the peak shown in `peaks`,
// which the bench owns and passes in on each frame.
TEST(TambloPanel, TheOutputMeterReadsAndClearsThePeakWords) {
  Bench b;
  b.host.shown_tap = dsp::tap::FxTap::make(2, 128);
  dsp::tap::FxTap& tap = *b.host.shown_tap;
  struct Case {
    float peak;
    float fraction;
    ui::Color colour;
  };
  // The fractions fit 1 + 20·log10(peak) / 48, a scale of 48 dB up to full level. For 0.5 that is
  // 1 − 6.02 / 48 = 0.87457, a bar of 47.2 of the 54 points. Each case has its own colour, so the
  // colour finds the bars.
  for (const Case& c : {Case{0.5f, 0.87457f, palette::kTambloMeterMid}, Case{0.3f, 0.78214f, palette::kInPhase},
                        Case{0.9f, 0.98093f, palette::kOutOfPhase}}) {
    SCOPED_TRACE(c.peak);
    // Starts each case without a kept peak. The 0.5 case ends with 0.44 kept, which could
    // otherwise hide the 0.3 of the next case.
    b.peaks = {0, 0};
    tap.store(meter::kPeakLeft, c.peak);
    tap.store(meter::kPeakRight, c.peak);
    b.frame();
    EXPECT_EQ(tap.load(meter::kPeakLeft), 0.0f) << "read and cleared";
    EXPECT_EQ(tap.load(meter::kPeakRight), 0.0f);
    const std::vector<Shape> bars = b.fills(c.colour);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR(bars[0].points[1].x - bars[0].points[0].x, 54 * c.fraction, 1e-3);
    EXPECT_EQ(bars[0].points[0], (ui::Vec2{1038, 14}));
    EXPECT_EQ(bars[1].points[0], (ui::Vec2{1038, 24}));
    // The words are now zero, so this frame has no new peak and shows only the fall: 0.5 becomes
    // 0.44.
    b.frame();
    EXPECT_FLOAT_EQ(b.peaks[0], c.peak * 0.88f) << "the kept peak falls";
  }
  tap.store(meter::kPeakLeft, 9.0f);
  b.frame();
  EXPECT_EQ(b.peaks[0], 4.0f) << "at most 4";
}

// Ring 0 carries the hits and ring 1 the gain reduction, a block of 128 values with one for each
// note. The two fade at their own pace, 0.86 and 0.9 a frame, and the panel asks for repaints
// while something is lit.
TEST(TambloPanel, FlashesFollowHitsAndClicksAndAskForFrames) {
  Bench b;
  b.host.shown_tap = dsp::tap::FxTap::make(2, 128);
  std::vector<float> hits(128, 0.0f), gr(128, 0.0f);
  hits[38] = 0.5f;
  gr[38] = 6.0f;
  b.host.shown_tap->rings[0]->push_span(hits.data(), 128);
  b.host.shown_tap->rings[1]->push_span(gr.data(), 128);
  b.frame();
  ASSERT_EQ(b.ui->flash.size(), 128u);
  EXPECT_FLOAT_EQ(b.ui->flash[38], 0.8f);
  EXPECT_FLOAT_EQ(b.ui->pad_gr[38], 6.0f);
  EXPECT_EQ(b.ui->hit_times[0], -10.0);
  EXPECT_TRUE(b.repaint);
  // A block of zeros follows, so that the second frame sees no new hit and the decay shows by
  // itself: 0.8 to 0.688 and 6 to 5.4.
  std::fill(hits.begin(), hits.end(), 0.0f);
  std::fill(gr.begin(), gr.end(), 0.0f);
  b.host.shown_tap->rings[0]->push_span(hits.data(), 128);
  b.host.shown_tap->rings[1]->push_span(gr.data(), 128);
  b.frame();
  EXPECT_FLOAT_EQ(b.ui->flash[38], 0.8f * 0.86f);
  EXPECT_FLOAT_EQ(b.ui->pad_gr[38], 6.0f * 0.9f);
  // After 60 more frames the flash is 0.688 × 0.86^60, about 0.0001. Repaints must stop by then,
  // or an idle panel would keep drawing.
  for (int i = 0; i < 60; ++i) b.frame();
  EXPECT_LT(b.ui->flash[38], 0.01f);
  EXPECT_FALSE(b.repaint) << "nothing lit";
  // `frame` advances the time only after drawing, so the hit is of age zero in the next frame and
  // the flash is full.
  b.ui->hit_times[42] = b.host.time;  // a click that plays the pad
  b.frame();
  EXPECT_FLOAT_EQ(b.ui->flash[42], 1.0f);
}

TEST(TambloPanel, TheKitStatusLineWideAndNarrow) {
  Bench b;
  b.host.shown_tap = dsp::tap::FxTap::make(2, 128);
  b.host.shown_tap->store(meter::kActive, 5);
  const fs::path dir = b.lib.add("demo", kit_json("demo", "Demo", four_pads()));
  b.play(dir);
  b.frame();
  EXPECT_FALSE(b.drew("LOADING")) << "unknown and not requested";
  // The device's own word is enough for the plain LOADING; the percentage needs a load status for
  // the key.
  b.host.shown_tap->store(meter::kKitState, 0.5f);
  b.frame();
  EXPECT_TRUE(b.drew("LOADING"));
  EXPECT_TRUE(b.drew("5 VOICES"));
  // `key()` is the key derived in the last frame, so a frame with the kit in the state has to come
  // first. 0.426 is rounded to 43%.
  statuses()[b.key()] = tk::Status{tk::Status::Loading{0.426f}};
  b.frame();
  EXPECT_TRUE(b.drew("LOADING 43%"));
  // 12897485 bytes are 12.3 × 2^20, and the hits are 4 pads × 6 layers × 10 round robins = 240.
  statuses()[b.key()] = tk::Status{tk::Status::Ready{loaded_kit(4, 6, 10, 1, 12897485)}};
  b.frame();
  const Shape* st = b.rig.text_shape("12.3 MB  \u00b7  240 hits  \u00b7  1 mic");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->color, palette::kTextFaint);
  EXPECT_EQ(st->family, ui::Family::Num);
  // The link's top edge sits half a line above the header's middle, the kit name's centre.
  const Shape* link = b.rig.text_shape("Break a song into a kit: open in Kestrune");
  ASSERT_TRUE(link);
  EXPECT_FLOAT_EQ(link->points[0].y + 5.5f, b.exposed.at("tb_kitname").centre().y);
  statuses()[b.key()] = tk::Status{tk::Status::Ready{loaded_kit(4, 6, 10, 2, 12897485)}};
  b.frame();
  EXPECT_TRUE(b.drew("12.3 MB  \u00b7  240 hits  \u00b7  2 mics"));
  statuses()[b.key()] = tk::Status{tk::Status::Failed{"no samples"}};
  b.frame();
  EXPECT_EQ(b.rig.text_shape("KIT FAILED TO LOAD")->color, palette::kTambloAccent);
  EXPECT_TRUE(b.exposed.count("tb_btn:play")) << "the panel still works from the manifest";
  EXPECT_TRUE(b.drew("Loading samples\u2026")) << "no loaded kit for a load request";

  // Narrower than 760 inside: no link, category, description or voices; the status only while
  // loading.
  Bench n({700, 480});
  n.host.shown_tap = dsp::tap::FxTap::make(2, 128);
  n.host.shown_tap->store(meter::kActive, 5);
  n.play(dir);
  n.frame();
  statuses()[n.key()] = tk::Status{tk::Status::Ready{loaded_kit(4, 6, 10, 1, 12897485)}};
  n.frame();
  for (const char* t : {"Break a song into a kit: open in Kestrune", "ACOUSTIC", "A kit in a room.", "5 VOICES",
                        "12.3 MB  \u00b7  240 hits  \u00b7  1 mic"})
    EXPECT_FALSE(n.drew(t)) << t;
  EXPECT_TRUE(n.drew("Demo"));
  statuses()[n.key()] = tk::Status{tk::Status::Loading{0.5f}};
  n.frame();
  EXPECT_TRUE(n.drew("LOADING 50%"));
  EXPECT_FALSE(n.drew("5 VOICES"));
}

TEST(TambloPanel, TheNarrowBodyShowsTheGridThePadAndTheKnobs) {
  Bench b({700, 480});
  b.play(b.lib.add("demo", kit_json("demo", "Demo", four_pads())));
  b.frame();
  b.frame();
  // L 8, bodyT 44, B 472, W 684: the grid is min(383.04, 642) wide.
  const std::vector<Shape> cards = b.fills(palette::kTambloCard);
  ASSERT_FALSE(cards.empty());
  EXPECT_EQ(cards[0].points[0], (ui::Vec2{8, 44}));
  // 383.04 is 0.56 of the 684 inside; the wide layout's 433.6 is 0.4 of its 1084.
  EXPECT_FLOAT_EQ(cards[0].points[1].x, 8 + 383.04f);
  EXPECT_TRUE(b.drew("Kick")) << "the selected pad's name";
  EXPECT_TRUE(b.drew("EXPAND FOR THE FULL KIT"));
  EXPECT_TRUE(b.exposed.count("glue"));
  EXPECT_TRUE(b.exposed.count("room"));
  EXPECT_FALSE(b.drew("KIT BUS"));
  // A lower panel has no room for the two kit knobs.
  Bench low({700, 250});
  low.play(low.lib.add("demo", kit_json("demo", "Demo", four_pads())));
  low.frame();
  EXPECT_FALSE(low.exposed.count("glue"));
}

// Walks one install record through its stages. `update_status` edits the record in place, so a
// field set at one stage stays until a later step changes it, and the steps depend on their order.
TEST(TambloPanel, AMissingKitShowsItsCardByStage) {
  Bench b;
  // A null kit with a kit id is what makes the kit missing. The bench starts without install
  // records, so the name shown here cannot come from one.
  b.model.state = R"({"kit":null,"kit_id":"boom-room"})";
  b.frame();
  EXPECT_TRUE(b.drew("Boom Room")) << "the missing kit's name in the header";
  EXPECT_TRUE(b.drew("Getting Boom Room\u2026")) << "waiting";
  EXPECT_TRUE(b.drew("starting"));
  EXPECT_TRUE(b.repaint);

  lib::update_status("boom-room", "Boom Room", [](lib::InstallStatus& s) {
    s.stage = "failed";
    s.error = "could not reach the pack server";
  });
  b.frame();
  EXPECT_TRUE(b.drew("Couldn't download the starter kit. Check your connection."));
  EXPECT_TRUE(b.drew("could not reach the pack server"));
  EXPECT_TRUE(b.exposed.count("tb_browse"));
  b.click_id("tb_retry");
  const auto installs = b.host.commands_of("tamblo_pack_install");
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].args, (Json{{"id", "boom-room"}, {"wait", false}}));
  b.click_id("tb_browse");
  EXPECT_TRUE(b.ui->browser_open);
  b.frame();
  EXPECT_TRUE(b.drew("KITS")) << "the browser in the card's place";
  // Closed by hand, as the open browser takes the card's place and would hide the next stages.
  b.ui->browser_open = false;

  // The stage is still "failed" here, so the missing flag must win over it: the retry button goes,
  // and the browse button is a different one. Nothing is under way, so no repaint is asked for.
  lib::update_status("boom-room", "Boom Room", [](lib::InstallStatus& s) {
    s.missing = true;
    s.error.reset();
  });
  b.frame();
  EXPECT_TRUE(b.drew("Boom Room isn't installed on this computer."));
  EXPECT_TRUE(b.exposed.count("tb_browse2"));
  EXPECT_FALSE(b.exposed.count("tb_retry"));
  EXPECT_FALSE(b.exposed.count("tb_browse"));
  EXPECT_FALSE(b.repaint);

  lib::update_status("boom-room", "Boom Room", [](lib::InstallStatus& s) {
    s.missing = false;
    s.stage = "downloading";
    s.bytes = 3u << 20;
    s.total = 12u << 20;
  });
  b.frame();
  EXPECT_TRUE(b.drew("Getting Boom Room\u2026"));
  EXPECT_TRUE(b.drew("3 / 12 MB"));
  EXPECT_TRUE(b.drew("Your first drum kit is downloading. It plays as soon as it lands."));
  EXPECT_TRUE(b.repaint);
  // The card: min(1084 − 40, 460) wide, centred in the body (8, 44)..(1092, 732); the bar
  // from cl = 338 to cr = 762.
  const std::vector<Shape> acc = b.fills(palette::kTambloAccent);
  // The progress bar must be the only accent fill. The card spans 320..780 around the centre 550,
  // the bar's track lies 18 inside it, and 3 of 12 MB fill a quarter: 106 of 424 points.
  ASSERT_EQ(acc.size(), 1u);
  EXPECT_FLOAT_EQ(acc[0].points[0].x, 338.0f);
  EXPECT_FLOAT_EQ(acc[0].points[1].x - acc[0].points[0].x, (762.0f - 338.0f) / 4);
  // The record still says 3 of 12 MB, so the full bar comes from the stage and not from the byte
  // counts.
  lib::update_status("boom-room", "Boom Room", [](lib::InstallStatus& s) { s.stage = "unpacking"; });
  b.frame();
  EXPECT_TRUE(b.drew("Unpacking Boom Room\u2026"));
  EXPECT_FLOAT_EQ(b.fills(palette::kTambloAccent)[0].points[1].x, 762.0f) << "a full bar past the download";

  // A kit id that is not the starter kit.
  Bench other;
  other.model.state = R"({"kit_id":"jazz-club"})";
  lib::update_status("jazz-club", "Jazz Club", [](lib::InstallStatus& s) { s.stage = "failed"; });
  other.frame();
  EXPECT_TRUE(other.drew("Couldn't download Jazz Club. Check your connection."));
}

TEST(TambloPanel, WithoutAKitTheBodyPointsToTheBrowser) {
  Bench b;
  b.frame();
  EXPECT_TRUE(b.drew("No kit loaded"));
  EXPECT_TRUE(b.drew("KITS"));
  // The narrow body has no browser in it, only a line that points to the kit name button.
  Bench n({700, 480});
  n.frame();
  EXPECT_TRUE(n.drew("Pick a kit: click the kit name above"));
  // An unreadable kit.json in a folder that exists: no card.
  Bench u;
  const fs::path dir = u.lib.root / "broken";
  fs::create_directories(dir);
  std::ofstream(dir / "kit.json") << "{not json";
  u.play(dir);
  u.frame();
  // The folder is there, so the kit counts as unreadable and not as missing: the manifest is
  // empty, and the browser shows where a missing kit would get its install card.
  EXPECT_FALSE(u.ui->derived.manifest);
  EXPECT_TRUE(u.drew("KITS"));
  EXPECT_FALSE(u.drew("Getting broken\u2026"));
}

// A selection the kit has is kept (42); one it lacks (50) is replaced. The kit that lists 38
// before 36 gives 36, so the first pad listed is not the rule. A kit without pads still selects
// 36, so there is a note to work with.
TEST(TambloPanel, TheSelectedPadFollowsTheKit) {
  struct Case {
    std::vector<PadSpec> pads;
    std::optional<uint8_t> before;
    uint8_t after;
  };
  const Case cases[] = {{{{38, "Snare"}, {42, "Hat"}}, std::nullopt, 38},
                        {{{38, "Snare"}, {36, "Kick"}}, std::nullopt, 36},
                        {{{38, "Snare"}, {42, "Hat"}}, 42, 42},
                        {{{38, "Snare"}, {42, "Hat"}}, 50, 38},
                        {{}, std::nullopt, 36}};
  for (const Case& c : cases) {
    Bench b;
    b.play(b.lib.add("demo", kit_json("demo", "Demo", c.pads)));
    b.ui->sel_pad = c.before;
    b.frame();
    EXPECT_EQ(b.ui->sel_pad, c.after);
  }
}

// The reply's key decides the command: a round robin pick adds the mode "rr", a replacement has no
// mode. The pad comes from `pick_note`, set when the pick began, and not from the selection.
TEST(TambloPanel, PickedFilesGoToThePadThePickWasFor) {
  Bench b;
  b.ui->pick_note = 38;
  b.host.replies.insert_or_assign("tb_pick_rr", commands::Outcome::ok(Json("/samples/snare-2.wav")));
  b.host.replies.insert_or_assign("tb_pick_replace", commands::Outcome::fail("cancelled"));
  b.frame();
  auto assigns = b.host.commands_of("tamblo_sample_assign");
  ASSERT_EQ(assigns.size(), 1u);
  EXPECT_EQ(assigns[0].args,
            (Json{{"track", "plugin"}, {"pad", 38}, {"file", "/samples/snare-2.wav"}, {"mode", "rr"}}));
  // JSON equality treats signed and unsigned 38 as the same number, so the comparison above cannot
  // tell them apart.
  EXPECT_TRUE(assigns[0].args["pad"].is_number_unsigned());
  b.host.replies.insert_or_assign("tb_pick_replace", commands::Outcome::ok(Json("/samples/snare.wav")));
  b.frame();
  assigns = b.host.commands_of("tamblo_sample_assign");
  // Two in total: the round robin reply was taken in the first frame and is not applied a second
  // time.
  ASSERT_EQ(assigns.size(), 2u);
  EXPECT_EQ(assigns[1].args, (Json{{"track", "plugin"}, {"pad", 38}, {"file", "/samples/snare.wav"}}));
  EXPECT_TRUE(b.host.statuses.empty()) << "a cancelled pick is dropped without a message";
}

TEST(TambloPanel, APadSwitchStoresTheOtherValue) {
  Bench b;
  const fs::path dir = b.lib.add("demo", kit_json("demo", "Demo", four_pads()));
  b.play(dir);
  // A full panel frame first, as it derives the view from the state; the frames below draw only
  // the switch.
  b.frame();
  const ui::Rect r{{100, 600}, {170, 620}};
  auto toggle = [&](const ui::Ui& u) { tb::tb_toggle(b.host, u, *b.ui, r, "plugin", 38, 17, "MUTE", palette::kTambloAccent); };
  // Hover, press and release are spelled out because `click` would draw the whole panel and not
  // this switch.
  b.rest();
  b.frame(r.centre(), false, toggle);
  b.frame(r.centre(), true, toggle);
  b.frame(r.centre(), false, toggle);
  auto sets = b.host.commands_of("tamblo_pad_set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"set", {{"mute", 1.0}}}}));
  // The command did not change the state, so the muted state is written here. Switching off then
  // stores an explicit 0.
  b.play(dir, Json{{"pads", {{"38", {{"mute", 1}}}}}});
  b.frame();
  b.rest();
  b.frame(r.centre(), false, toggle);
  b.frame(r.centre(), true, toggle);
  b.frame(r.centre(), false, toggle);
  sets = b.host.commands_of("tamblo_pad_set");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1].args["set"], (Json{{"mute", 0.0}}));
}

TEST(TambloPanel, TheKitNameButtonOpensTheBrowser) {
  Bench b;
  b.play(b.lib.add("demo", kit_json("demo", "Demo", four_pads())));
  b.kits(three_kits());
  b.frame();
  b.click_id("tb_kitname");
  EXPECT_TRUE(b.ui->browser_open);
  b.frame();
  EXPECT_EQ(b.fills(palette::kTambloOpen).size(), 1u);
  EXPECT_TRUE(b.drew("KITS")) << "the browser in the pad editor's place";
  EXPECT_FALSE(b.exposed.count("tb_btn:play"));
  // The same button closes the browser again, and the pad editor returns in the next frame.
  b.click_id("tb_kitname");
  EXPECT_FALSE(b.ui->browser_open);
  b.frame();
  EXPECT_TRUE(b.exposed.count("tb_btn:play")) << "the pad editor again";
}

}  // namespace
