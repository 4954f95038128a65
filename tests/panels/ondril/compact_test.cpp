// The compact SYNTH page in headless frames: the choice between the strip and the cards by the
// body's height, the strip's knob size, columns, centre line and separator, the cards' widths at
// 1000 x 420 and on both sides of 700 points of width, the active oscillator, user slots, macro
// captions, the filter title and the oscillator title that opens the picker.
#include "panels/ondril/compact/compact.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "tests/panels/ondril/ondril_frame.h"

namespace {

namespace st = ondril::style;
namespace cp = ondril::compact;
using ui::Rect;
using ui::Shape;
using Panel = testing_ondril::PanelFrame<>;

// The body of a compact panel of this size (margin 6, header 30, separator gap 7).
Rect body_of(ui::Vec2 size) { return {{6, 43}, {size.x - 6, size.y - 6}}; }

bool same_rgb(ui::Color a, ui::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Shapes inside a box drawn in a colour (any alpha).
size_t shapes_in(const Panel& p, Rect box, ui::Color c) {
  size_t n = 0;
  for (const Shape& s : p.rig.rec.shapes())
    if (!s.points.empty() && same_rgb(s.color, c) && box.contains(s.points.front())) ++n;
  return n;
}

// The text ImGui lays out in one frame with the pointer at `at` (the hover texts), through its log.
std::string logged(Panel& p, ui::Vec2 at) {
  std::string text;
  p.rig.frame(at, false, [&](const ui::Ui& base) {
    ImGui::LogToClipboard();
    ondril::ondril_panel(p.host, testing_ondril::exposing(base, p.exposed), {{0, 0}, p.size}, "plugin", p.model,
                         std::span<float, 2>(p.peaks), p.ui);
    ImGui::LogFinish();
    const char* c = ImGui::GetClipboardText();
    text = c ? c : "";
  });
  return text;
}

TEST(OndrilCompact, TheBodysHeightChoosesTheStripOrTheCards) {
  struct Case {
    float panel_h;
    bool cards;
  } cases[] = {{284, false}, {285, true}};  // bodies of 235 and 236 points
  for (const Case& c : cases) {
    Panel p({1000, c.panel_h});
    p.frame();
    EXPECT_FLOAT_EQ(body_of(p.size).height(), c.panel_h - 49);
    EXPECT_EQ(p.exposed.count("ondril_ctable.0"), c.cards ? 1u : 0u) << c.panel_h;
    EXPECT_EQ(p.exposed.count("ondril_cfilt"), c.cards ? 1u : 0u);
    EXPECT_TRUE(p.exposed.count("osc1_pos"));
    EXPECT_TRUE(p.exposed.count("filter1_cutoff"));
  }
  // A full-size panel keeps the full SYNTH page.
  Panel full;
  full.frame();
  EXPECT_FALSE(full.exposed.count("ondril_ctable.0"));
  EXPECT_TRUE(full.exposed.count("ondril_table.0"));
}

TEST(OndrilCompact, TheStripsKnobSizeAndColumns) {
  struct Case {
    Rect r;
    float s, c;
    size_t n;
    bool split;
  } cases[] = {
      {{{0, 0}, {300, 100}}, 24, 50, 6, true},       // 40 from the height, 15.5 from the width raised to 24
      {{{0, 0}, {140, 100}}, 24, 35, 4, false},      // two columns fit, four are drawn
      {{{6, 43}, {994, 274}}, 40, 123.5f, 8, true},  // 14 fit, eight at most
      {{{0, 0}, {600, 60}}, 24, 600.0f / 8, 8, true},
  };
  for (const Case& k : cases) {
    const cp::StripGeom g = cp::strip_geom(k.r, k.r.min.y + 28);
    EXPECT_FLOAT_EQ(g.s, k.s);
    EXPECT_EQ(g.n, k.n);
    EXPECT_FLOAT_EQ(g.c, k.c);
    ASSERT_EQ(g.split.has_value(), k.split);
    if (k.split) EXPECT_FLOAT_EQ(*g.split, k.r.min.x + 4 * k.c);
  }

  // A strip of 300 x 100 in a panel: the four sound knobs and macros 1 and 2.
  Panel narrow({312, 149});
  narrow.frame();
  EXPECT_TRUE(narrow.exposed.count("osc1_detune"));
  EXPECT_TRUE(narrow.exposed.count("filter1_res"));
  EXPECT_TRUE(narrow.exposed.count("macro2"));
  EXPECT_FALSE(narrow.exposed.count("macro3"));
  EXPECT_FLOAT_EQ(narrow.exposed.at("macro2").centre().x, 6 + 50 * 5.5f);
  Panel thin({160, 149});
  thin.frame();
  EXPECT_TRUE(thin.exposed.count("filter1_res"));
  EXPECT_FALSE(thin.exposed.count("macro1"));

  // 1000 x 280: knobs of 40 in 8 columns of 123.5, centred 151.5 below the top, separator at 500.
  Panel p({1000, 280});
  p.frame();
  const Rect pos = p.exposed.at("osc1_pos");
  EXPECT_FLOAT_EQ(pos.width(), 46);
  EXPECT_FLOAT_EQ(pos.centre().x, 6 + 61.75f);
  EXPECT_FLOAT_EQ(pos.centre().y, 151.5f);
  EXPECT_FLOAT_EQ(p.exposed.at("macro4").centre().x, 6 + 123.5f * 7.5f);
  EXPECT_FLOAT_EQ(p.exposed.at("filter1_res").centre().x, 6 + 123.5f * 3.5f);
  bool split = false;
  for (const Shape& s : p.rig.shapes_of(Shape::Kind::Line))
    split |= s.points[0].x == 500 && s.points[1].x == 500 && s.points[0].y == 53 && s.points[1].y == 264 &&
             same_rgb(s.color, st::LINE);
  EXPECT_TRUE(split);
  EXPECT_TRUE(p.has("M1"));
  EXPECT_TRUE(p.has("M4"));
}

TEST(OndrilCompact, TheCardsOfA1000By420Panel) {
  const Rect r = body_of({1000, 420});
  const cp::CardGeom g = cp::card_geom(r);
  EXPECT_TRUE(g.big);
  EXPECT_FLOAT_EQ(g.t, 312);
  EXPECT_EQ(g.cards, 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(g.osc[i].width(), 237.71f, 0.01f);
  EXPECT_FLOAT_EQ(g.osc[1].min.x, g.osc[0].max.x + 6);
  EXPECT_NEAR(g.filter.width(), 256.88f, 0.01f);
  EXPECT_FLOAT_EQ(g.filter.max.x, 994);
  EXPECT_FLOAT_EQ(g.filter.max.y, 306);
  EXPECT_NEAR(g.macros.max.x, 573.04f, 0.01f);
  ASSERT_TRUE(g.amp);
  EXPECT_NEAR(g.amp->width(), 414.96f, 0.01f);

  Panel p({1000, 420});
  p.frame();
  for (const char* id : {"ondril_ctable.0", "ondril_ctable.1", "ondril_ctable.2", "osc3_unison", "filter1_type"})
    EXPECT_TRUE(p.exposed.count(id)) << id;
  EXPECT_FLOAT_EQ(p.exposed.at("env1_attack_ms").width(), 36 + 6);
  EXPECT_FLOAT_EQ(p.exposed.at("level_db").width(), 36 + 6);
  EXPECT_FLOAT_EQ(p.exposed.at("osc2_pos").width(), 34 + 6);
  EXPECT_FLOAT_EQ(p.exposed.at("macro1").width(), 40 + 6);
  EXPECT_TRUE(p.has("MACROS"));
  EXPECT_TRUE(p.has("AMP"));
}

TEST(OndrilCompact, OneOscillatorCardBelow700Points) {
  struct Case {
    float panel_w;
    size_t cards;
    float filter_w, amp_w;
  } cases[] = {{711, 1, 291.06f, 0}, {712, 3, 200, 294}};
  for (const Case& c : cases) {
    const cp::CardGeom g = cp::card_geom(body_of({c.panel_w, 300}));
    EXPECT_FALSE(g.big);
    EXPECT_EQ(g.ks, 30);
    EXPECT_EQ(g.cards, c.cards);
    EXPECT_NEAR(g.filter.width(), c.filter_w, 0.01f);
    EXPECT_EQ(g.amp.has_value(), c.amp_w > 0);
    if (g.amp) EXPECT_NEAR(g.amp->width(), c.amp_w, 0.01f);
    Panel p({c.panel_w, 300});
    p.frame();
    EXPECT_EQ(p.exposed.count("ondril_ctable.1"), c.cards == 3 ? 1u : 0u);
    EXPECT_EQ(p.exposed.count("env1_decay_ms"), c.amp_w > 0 ? 1u : 0u);
  }
}

TEST(OndrilCompact, TheActiveOscillator) {
  EXPECT_EQ(cp::active_osc({0, 0, 0}), 0u);
  EXPECT_EQ(cp::active_osc({0, 1, 1}), 1u);
  EXPECT_EQ(cp::active_osc({0, 0, 0.6}), 2u);
  EXPECT_EQ(cp::active_osc({0.5, 0, 0}), 0u);  // 0.5 is not on

  // No oscillator on: the strip and the card show oscillator 1, the card in TEXT_FAINT.
  Panel strip({1000, 280});
  strip.host.values["osc1_on"] = 0;
  strip.frame();
  EXPECT_TRUE(strip.exposed.count("osc1_pos"));
  Panel off({711, 300});
  off.host.values["osc1_on"] = 0;
  off.frame();
  const Rect card = cp::card_geom(body_of(off.size)).osc[0];
  EXPECT_TRUE(off.exposed.count("osc1_unison"));
  EXPECT_GT(shapes_in(off, card, st::TEXT_FAINT), 3u);
  EXPECT_EQ(shapes_in(off, card, st::ACCENT), 0u);
  Panel on({711, 300});
  on.frame();
  EXPECT_GE(shapes_in(on, card, st::ACCENT), 2u);  // the lit lamp

  // Oscillators 1 and 2 off, 3 on: the single card is oscillator 3's.
  Panel third({711, 300});
  third.host.values["osc1_on"] = 0;
  third.host.values["osc3_on"] = 1;
  third.frame();
  EXPECT_TRUE(third.exposed.count("ondril_ctable.2"));
  EXPECT_FALSE(third.exposed.count("ondril_ctable.0"));
  EXPECT_TRUE(third.exposed.count("osc3_detune"));
  EXPECT_TRUE(third.has(cp::osc_title(2, ondril::table_name(third.ui, 0))));
  Panel strip3({1000, 280});
  strip3.host.values["osc1_on"] = 0;
  strip3.host.values["osc3_on"] = 1;
  strip3.frame();
  EXPECT_TRUE(strip3.exposed.count("osc3_pos"));
  EXPECT_FALSE(strip3.exposed.count("osc1_pos"));
}

TEST(OndrilCompact, UserSlotsWithoutATable) {
  struct Case {
    double slot;
    const char* title;
  } cases[] = {{160, "OSC 1  \u00B7  USER 1"}, {161, "OSC 1  \u00B7  USER 2"}, {162, "OSC 1  \u00B7  USER 3"},
               {400, "OSC 1  \u00B7  USER 3"}};
  for (const Case& c : cases) {
    Panel p({711, 300});
    p.host.values["osc1_table"] = c.slot;
    p.frame();
    EXPECT_TRUE(p.has(c.title)) << c.slot;
  }
  Panel p({711, 300});
  p.host.values["osc1_table"] = 161;
  p.frame();
  const ui::Vec2 at = p.exposed.at("ondril_ctable.0").centre();
  logged(p, at);
  const std::string tip = logged(p, at);
  EXPECT_NE(tip.find("a table made with synth_wavetable_make, stored with this instrument\nClick to choose a wavetable"),
            std::string::npos)
      << tip;
}

TEST(OndrilCompact, MacroCaptionsInTheStrip) {
  dsp::ParamMap params;
  EXPECT_EQ(cp::strip_caption(params, 0), "M1");
  EXPECT_EQ(cp::strip_caption(params, 3), "M4");
  params["mod1_src"] = 16;  // macro2
  params["mod1_dst"] = double(*dsp::ondril::dest_id(*dsp::ondril::index("filter1_res")));
  params["mod1_amt"] = 0.5;
  ASSERT_EQ(dsp::ondril::patch::macro_label(params, 1), "resonance");
  EXPECT_EQ(cp::strip_caption(params, 1), "RESONANC");
  Panel p({1000, 280});
  p.model.params = params;
  p.frame();
  EXPECT_TRUE(p.has("RESONANC"));
  EXPECT_TRUE(p.has("M1"));
}

TEST(OndrilCompact, TheFilterTitleShowsTheOtherFilter) {
  Panel p({1000, 420});
  p.click("ondril_cfilt");
  EXPECT_EQ(p.ui.filter_tab, 1);
  p.frame();
  EXPECT_TRUE(p.has("FILTER 2"));
  EXPECT_TRUE(p.exposed.count("filter2_cutoff"));
  EXPECT_TRUE(p.exposed.count("filter2_type"));
  for (int i = 0; i < 30; ++i) p.frame();  // half a second: the next click is no double-click
  p.click("ondril_cfilt");
  EXPECT_EQ(p.ui.filter_tab, 0);
  // The strip follows the shown filter.
  Panel s({1000, 280});
  s.ui.filter_tab = 1;
  s.frame();
  EXPECT_TRUE(s.exposed.count("filter2_res"));
}

TEST(OndrilCompact, AnOscillatorTitleOpensItsPicker) {
  Panel p({1000, 420});
  p.ui.pick_scroll = 80;
  p.click("ondril_ctable.1");
  ASSERT_TRUE(p.ui.picker);
  EXPECT_EQ(*p.ui.picker, 1);
  EXPECT_EQ(p.ui.pick_scroll, 0);
  p.frame();
  EXPECT_TRUE(p.has("WAVETABLE FOR OSCILLATOR 2"));
  EXPECT_FALSE(p.exposed.count("ondril_ctable.1"));
}

}  // namespace
