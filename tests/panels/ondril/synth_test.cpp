// The SYNTH page in headless frames: its layout at 1300 x 760, the oscillator card's knob size,
// second row, voices text, wavetable button and its click, the amp card's knob shares, the
// filter card's header and routing choice, the effects card's chips, mix knobs and notes, the
// macros' captions and the modulation strip's button.
#include "panels/ondril/synth/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tests/panels/ondril/ondril_frame.h"

namespace {

namespace st = ondril::style;
using ui::Rect;
using ui::Shape;
using ui::Vec2;
using K = Shape::Kind;

using Panel = testing_ondril::PanelFrame<>;

TEST(OndrilSynth, TheLayoutOfAWidePanel) {
  const ondril::SynthLayout l = ondril::synth_layout({{10, 58}, {1290, 750}});
  EXPECT_FLOAT_EQ(l.bottom_h, 127.68f);
  EXPECT_FLOAT_EQ(l.top_h, 304);
  EXPECT_FLOAT_EQ(l.column, 172.8f);
  for (const Rect& r : l.osc) EXPECT_NEAR(r.width(), 359.07f, 0.01f);
  EXPECT_FLOAT_EQ(l.osc[1].min.x, l.osc[0].max.x + 10);
  EXPECT_FLOAT_EQ(l.sub.max.y, 58 + 147);
  EXPECT_FLOAT_EQ(l.noise.min.y, 58 + 157);
  EXPECT_FLOAT_EQ(l.filter.width(), 485.1f);
  EXPECT_FLOAT_EQ(l.amp.width(), 472.5f);
  EXPECT_NEAR(l.fx.width(), 302.4f, 1e-3);
  EXPECT_FLOAT_EQ(l.filter.min.y, 58 + 304 + 10);
  EXPECT_FLOAT_EQ(l.filter.max.y, 750 - 127.68f - 10);
  EXPECT_FLOAT_EQ(l.macros.width(), 1270 * 0.42f);
  EXPECT_FLOAT_EQ(l.mods.min.x, l.macros.max.x + 10);

  // An oscillator card: knobs of 50.77 with a second row.
  const Rect card = l.osc[0];
  const ondril::OscGeom g = ondril::osc_geom({{card.min.x + 10, card.min.y + 28}, {card.max.x - 10, card.max.y - 8}});
  EXPECT_NEAR(g.k, 50.77f, 0.01f);
  EXPECT_TRUE(g.second);

  Panel p;
  p.frame();
  const Rect button = p.exposed.at("ondril_table.0");
  EXPECT_FLOAT_EQ(button.min.x, 110);
  EXPECT_NEAR(button.max.x, 273.07f, 0.01f);
  EXPECT_FALSE(p.has("ANALOG"));  // no category in a button of 170 points or less
  EXPECT_FLOAT_EQ(p.exposed.at("macro1").width(), 62 + 6);
  EXPECT_TRUE(p.exposed.count("osc1_phase"));  // the second row
  EXPECT_TRUE(p.has("0 routings  \u203A"));
  // A wider panel's buttons name the category.
  Panel wide({1900, 760});
  wide.frame();
  EXPECT_TRUE(wide.has("ANALOG"));
}

TEST(OndrilSynth, TheWavetableButtonOpensThePickerAtItsTop) {
  Panel p;
  p.ui.pick_scroll = 50;
  p.click("ondril_table.2");
  ASSERT_TRUE(p.ui.picker);
  EXPECT_EQ(*p.ui.picker, 2);
  EXPECT_EQ(p.ui.pick_scroll, 0);
  p.frame();
  EXPECT_TRUE(p.has("WAVETABLE FOR OSCILLATOR 3"));
}

TEST(OndrilSynth, ATableValueAboveTheLastSlotShowsAsAUserSlot) {
  Panel p({1900, 760});
  p.host.values["osc2_table"] = 170;
  p.frame();
  EXPECT_TRUE(p.has("User 3"));
  EXPECT_TRUE(p.has("USER"));
}

TEST(OndrilSynth, AShortCardHasNoSecondRowAndATallerDisplay) {
  const Rect tall{{0, 0}, {339.07f, 252}}, flat{{0, 0}, {339.07f, 251.5f}};
  const ondril::OscGeom a = ondril::osc_geom(tall), b = ondril::osc_geom(flat);
  EXPECT_TRUE(a.second);
  EXPECT_FALSE(b.second);
  EXPECT_NEAR(b.display.height() - a.display.height(), 60 - 0.5f, 1e-3);
  EXPECT_EQ(ondril::osc_geom({{0, 0}, {100, 300}}).k, 40);
  EXPECT_EQ(ondril::osc_geom({{0, 0}, {400, 300}}).k, 54);

  EXPECT_EQ(ondril::voices_text(1), "");
  EXPECT_EQ(ondril::voices_text(7), "7 VOICES");
  Panel p;
  p.host.values["osc2_unison"] = 7;
  p.frame();
  EXPECT_TRUE(p.has("7 VOICES"));
  // A panel too short for the second row.
  Panel low({1300, 620});
  low.frame();
  EXPECT_FALSE(low.exposed.count("osc1_phase"));
  EXPECT_TRUE(low.exposed.count("osc1_level"));
}

TEST(OndrilSynth, TheAmpRowSharesItsWidthByWeight) {
  const Rect c{{100, 0}, {580, 200}};
  struct Case {
    float column;
    size_t extra;
  } cases[] = {{470, 1}, {471, 3}};
  for (const Case& k : cases) {
    const ondril::AmpRow a = ondril::amp_row(c, k.column);
    EXPECT_EQ(a.extra, k.extra);
    const float unit = 480.0f / (5 + float(k.extra));
    EXPECT_FLOAT_EQ(a.x[0], 100 + 1.25f * unit / 2);  // a share of 1.25 / 6 or 1.25 / 8 of the width
    EXPECT_FLOAT_EQ(a.x[3], 100 + 1.25f * unit * 3.5f);
    EXPECT_FLOAT_EQ(a.split, 100 + 5 * unit);
    EXPECT_FLOAT_EQ(a.x[4], a.split + unit / 2);
  }
  Panel wide;  // an amp column of 472.5
  wide.frame();
  EXPECT_TRUE(wide.exposed.count("glide_ms"));
  EXPECT_TRUE(wide.exposed.count("velocity_amp"));
  Panel narrow({1250, 760});
  narrow.frame();
  EXPECT_FALSE(narrow.exposed.count("glide_ms"));
  EXPECT_TRUE(narrow.exposed.count("level_db"));
  EXPECT_EQ(ondril::amp_header(-6, true), dsp::ondril::patch::text(0, -6) + "  \u00B7  soft clip on");
  EXPECT_TRUE(wide.has(ondril::amp_header(-6, true)));
}

TEST(OndrilSynth, TheFilterCardsHeaderAndRoutingChoice) {
  const ondril::FilterHead h = ondril::filter_head({{0, 0}, {485, 200}});
  EXPECT_EQ(h.lamp[0], 36);
  EXPECT_EQ(h.tab[0].min.x, 45);
  EXPECT_EQ(h.lamp[1], 45 + 62 + 18);
  EXPECT_EQ(h.type.min.x, h.tab[1].max.x + 18);
  EXPECT_EQ(h.type.width(), 92);
  ASSERT_TRUE(h.balance);
  EXPECT_EQ(h.balance->max.x, 475);
  EXPECT_EQ(h.routing->max.x, 475 - 48);
  // 150 points or less after the type choice: neither the balance nor the routing.
  const float tight = 10 + 134 + 62 + 18 + 74 + 150;
  EXPECT_FALSE(ondril::filter_head({{0, 0}, {tight, 200}}).balance);
  EXPECT_TRUE(ondril::filter_head({{0, 0}, {tight + 1, 200}}).balance);

  Panel p;
  p.frame();
  const Rect seg = p.exposed.at("routing");
  const Vec2 parallel{seg.min.x + seg.width() * 0.75f, seg.centre().y};
  p.frame(parallel);
  p.frame(parallel, true);
  p.frame(parallel);
  EXPECT_EQ(p.host.values["routing"], 1);
  // The tabs switch the shown filter and leave the routing alone.
  const size_t before = p.host.events.size();
  p.click("ondril_ftab.1");
  EXPECT_EQ(p.ui.filter_tab, 1);
  for (size_t i = before; i < p.host.events.size(); ++i) EXPECT_NE(p.host.events[i].param, "routing");
  p.frame();
  EXPECT_TRUE(p.exposed.count("filter2_cutoff"));
  EXPECT_FALSE(p.exposed.count("filter1_cutoff"));
}

TEST(OndrilSynth, TheEffectsCardSummarisesTheRack) {
  {
    Panel p;
    p.frame();
    EXPECT_TRUE(p.has("Dry: no effects are on."));
    EXPECT_TRUE(p.has("Open the rack to add some."));
    EXPECT_TRUE(p.has("Rack  \u203A"));
    for (const Shape& s : p.rig.shapes_of(K::Text)) EXPECT_EQ(s.text.find("more in the rack"), std::string::npos);
  }
  {
    Panel p;
    p.host.values["fx_tape_on"] = 1;
    p.frame();
    EXPECT_TRUE(p.exposed.count("ondril_fxc.14"));
    size_t chips = 0, mixes = 0;
    for (const auto& [name, r] : p.exposed) {
      chips += name.rfind("ondril_fxc.", 0) == 0;
      mixes += name.rfind("fx_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == "_mix";
    }
    EXPECT_EQ(chips, 1u);
    EXPECT_EQ(mixes, 0u);
    EXPECT_TRUE(p.has("16 more in the rack, off"));
  }
  {
    // Six units on, placed delay, eq, dist, reverb, chorus, comp: eq has no mix row, and only
    // the first four with one get a knob.
    Panel p;
    const std::pair<const char*, double> units[] = {{"delay", 1}, {"eq", 2}, {"dist", 3},
                                                    {"reverb", 4}, {"chorus", 5}, {"comp", 6}};
    for (const auto& [u, pos] : units) {
      p.host.values[std::string("fx_") + u + "_on"] = 1;
      p.host.values[std::string("fx_") + u + "_pos"] = pos;
    }
    p.host.values["fx_tape_pos"] = 17;
    p.frame();
    std::vector<std::pair<float, std::string>> knobs;
    for (const auto& [name, r] : p.exposed)
      if (name.rfind("fx_", 0) == 0 && name.substr(name.size() - 4) == "_mix") knobs.emplace_back(r.centre().x, name);
    std::sort(knobs.begin(), knobs.end());
    ASSERT_EQ(knobs.size(), 4u);
    EXPECT_EQ(knobs[0].second, "fx_delay_mix");
    EXPECT_EQ(knobs[1].second, "fx_dist_mix");
    EXPECT_EQ(knobs[2].second, "fx_reverb_mix");
    EXPECT_EQ(knobs[3].second, "fx_chorus_mix");
    EXPECT_TRUE(p.has("DIST"));
    EXPECT_LT(p.exposed.at("ondril_fxc.7").min.x, p.exposed.at("ondril_fxc.5").min.x);  // rack order
    // A chip opens its unit in the rack.
    p.click("ondril_fxc.8");
    EXPECT_EQ(p.ui.fx_sel, 8u);
    EXPECT_EQ(p.ui.view, ondril::kViewFx);
  }
  Panel p;
  p.click("ondril_open_fx");
  EXPECT_EQ(p.ui.view, ondril::kViewFx);
  EXPECT_FALSE(p.ui.fx_sel);
}

TEST(OndrilSynth, MacroCaptionsAreCutByCharacters) {
  EXPECT_EQ(ondril::cut_chars("\u00C4\u00D6\u00DCabc", 4), "\u00C4\u00D6\u00DCa");
  EXPECT_EQ(ondril::cut_chars("\u00C4\u00D6", 5), "\u00C4\u00D6");
  EXPECT_EQ(ondril::cut_chars("abc", 0), "");
  dsp::ParamMap params;
  EXPECT_EQ(ondril::macro_caption(params, 2, 128.35f), "MACRO 3");
  EXPECT_EQ(ondril::macro_caption(params, 2, 40), "MACRO ");  // trunc(40 / 6.6) = 6 characters
  // A routed macro is captioned by what it drives, in capitals, at most trunc(q / 6.6) long.
  params["mod1_src"] = 15;
  params["mod1_dst"] = double(*dsp::ondril::dest_id(*dsp::ondril::index("filter1_cutoff")));
  params["mod1_amt"] = 0.5;
  params["mod2_src"] = 15;
  params["mod2_dst"] = double(*dsp::ondril::dest_id(*dsp::ondril::index("osc1_pos")));
  params["mod2_amt"] = 0.5;
  std::string label = dsp::ondril::patch::macro_label(params, 0);
  ASSERT_FALSE(label.empty());
  for (char& c : label) c = char(std::toupper(uint8_t(c)));
  EXPECT_EQ(ondril::macro_caption(params, 0, 1000), label);
  EXPECT_EQ(ondril::macro_caption(params, 0, 66), label.substr(0, 10));

  Panel p;
  p.frame();
  EXPECT_TRUE(p.has("MACRO 3"));
  // The macro strip of a 1300 x 760 panel: quarters of 128.35 points keep 19 characters.
  p.model.params = params;
  p.frame();
  EXPECT_TRUE(p.has(label.substr(0, 19)));
}

TEST(OndrilSynth, TheRoutingsButtonOpensTheModPage) {
  Panel p;
  p.click("ondril_open_mod");
  EXPECT_EQ(p.ui.view, ondril::kViewMod);
  Panel q;
  q.frame();
  EXPECT_TRUE(q.exposed.count("tsrc.14"));  // random, the strip's last source
  EXPECT_FALSE(q.exposed.count("tsrc.1"));  // the amp envelope is no source here
}

}  // namespace
