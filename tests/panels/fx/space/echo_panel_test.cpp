// The delay panel against a recording painter, a fake host over the delay's rows and a fake tap:
// the echo count, bars and heading at the song's tempo, the style selector and its sends, the
// short view's ducking note, the meters only while live with a tap, and the echo picture's
// rebuild rule.
#include "panels/fx/space/echo_panel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/model/project.h"
#include "tests/panels/fx/space/space_panel_rig.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;
namespace sp = fx::space;

auto draw_echo_panel = [](auto& fx, const ui::Ui& u, ui::Rect r, const model::Plugin& m, const dsp::tap::FxTap* tap) {
  sp::echo_panel(fx, u, r, m, tap);
};
struct Panel : testing_host::SpacePanel<decltype(draw_echo_panel)> {
  Panel() : SpacePanel("delay", draw_echo_panel) {}
};

TEST(EchoPanel, TheEchoesAtTheSongsTempo) {
  Panel pn;
  pn.set("sync", 0.5);
  pn.set("feedback", 0.35);
  pn.frame();
  EXPECT_NE(pn.text("1/8 \xC2\xB7 250 ms"), nullptr);
  EXPECT_NE(pn.text("120 BPM \xC2\xB7 -60 dB after 1.6 s"), nullptr);
  EXPECT_NE(pn.text("35 % \xC2\xB7 7 rep."), nullptr);
  EXPECT_NE(pn.text("REPEATS"), nullptr);
  EXPECT_NE(pn.text("1/8"), nullptr);  // the TIME knob steps through the notes
  sp::EchoValues v{};
  v[1] = 0.5;
  v[2] = 0.35;
  v[14] = sp::panel_bpm(pn.fx.project.get(), 0);
  const sp::EchoSpan s = sp::echo_span(v);
  EXPECT_DOUBLE_EQ(s.delay, 0.25);
  EXPECT_EQ(s.repeats, 7);
  EXPECT_EQ(s.bars, 1);

  // Free at 1000 ms with feedback 0.9: 48 echoes over 16 bars, one ruler label per bar.
  pn.set("sync", 0);
  pn.set("time_ms", 1000);
  pn.set("feedback", 0.9);
  pn.frame();
  v[0] = 1000;
  v[1] = 0;
  v[2] = 0.9;
  EXPECT_EQ(sp::echo_span(v).repeats, 48);
  EXPECT_EQ(sp::echo_span(v).bars, 16);
  EXPECT_NE(pn.text("1000 ms \xC2\xB7 \xE2\x89\x88 1/2"), nullptr);
  EXPECT_NE(pn.text("16"), nullptr);

  // No feedback: one echo, and the decay is the echo itself.
  EXPECT_EQ(sp::echo_note(120, 0.5, 0.001), "120 BPM \xC2\xB7 -60 dB after 0.5 s");
  EXPECT_EQ(sp::echo_note(120, 0.5, std::nan("")), "120 BPM \xC2\xB7 -60 dB after 0.5 s");
  EXPECT_EQ(sp::echo_tag(0, 0.35, 0.5), "350 ms \xC2\xB7 \xE2\x89\x88 1/4 T");
  for (auto [x, t] : {std::pair{0.3, "straight"}, {33.0, "+33 %"}, {-12.0, "-12 %"}})
    EXPECT_EQ(sp::feel_fmt(x), t);
  for (auto [x, t] : {std::pair{1.004, "as is"}, {0.004, "mono"}, {0.5, "50 %"}}) EXPECT_EQ(sp::echo_width_fmt(x), t);
}

TEST(EchoPanel, TheTempoIsAtLeastTwentyAndANumber) {
  model::Project song;
  song.tempo = 5;
  EXPECT_DOUBLE_EQ(sp::panel_bpm(&song, 0), 20);
  EXPECT_DOUBLE_EQ(sp::panel_bpm(nullptr, 0), 120);
  song.tempo = 133;
  EXPECT_DOUBLE_EQ(sp::panel_bpm(&song, 0), 133);
}

TEST(EchoPanel, TheStyleSelector) {
  EXPECT_EQ(sp::echo_style_labels(379)[3], "Space");
  EXPECT_EQ(sp::echo_style_labels(380)[3], "Space echo");
  Panel pn;
  pn.set("style", 0);
  pn.set("ping_pong", 1);
  pn.frame();
  const Shape* pp = pn.text("Ping-pong");
  ASSERT_NE(pp, nullptr);
  bool shown = false;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
    if (s.color == kit::selected_look(palette::kRight).fill && s.points[0].x < pp->points[0].x &&
        s.points[1].x > pp->points[0].x && s.points[0].y < pp->points[0].y + 5 && s.points[1].y > pp->points[0].y)
      shown = true;
  EXPECT_TRUE(shown);
  pn.host.log.clear();
  pn.click(pn.text("Digital")->points[0] + ui::Vec2{3, 3});
  std::vector<std::pair<std::string, double>> sent;
  for (const Event& e : pn.host.log)
    if (e.kind == Event::Value) sent.emplace_back(e.name, e.value);
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, double>>{{"ping_pong", 0}, {"style", 0}}));

  // Space echo: the heads beside it; tape: the bounce toggle.
  pn.set("style", 3);
  pn.frame();
  EXPECT_EQ(pn.exposed.count("echo_heads.6"), 1u);
  EXPECT_NE(pn.text("1+2"), nullptr);
  pn.set("style", 1);
  pn.frame();
  EXPECT_NE(pn.text("Bounce L/R"), nullptr);
  EXPECT_EQ(pn.exposed.count("echo_heads.6"), 0u);
}

TEST(EchoPanel, TheMetersAndDuckingOnlyWhileLiveWithATap) {
  Panel pn;
  pn.frame();
  EXPECT_EQ(pn.meters(), 0u);
  pn.tap = dsp::tap::FxTap::make(2, 1024);
  for (int i = 0; i < 8; ++i) {
    pn.tap->rings[0]->push(0.5f);
    pn.tap->rings[1]->push(0.1f);
  }
  pn.tap->store(1, 3.4f);
  pn.frame();
  EXPECT_EQ(pn.meters(), 2u);
  const Shape* note = pn.text("ducking -3 dB");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->color, palette::kReduction);
  EXPECT_NEAR(sp::ring_level_db(pn.tap->rings[0].get()), -6.02f, 0.01f);
  pn.fx.live = false;
  pn.frame();
  EXPECT_EQ(pn.meters(), 0u);
  EXPECT_EQ(pn.text("ducking -3 dB"), nullptr);

  // A view under 170 points tall: only the ducking note, no heading.
  pn.fx.live = true;
  pn.rect = {{0, 0}, {480, 300}};
  pn.frame();
  EXPECT_NE(pn.text("ducking -3 dB"), nullptr);
  EXPECT_EQ(pn.text("REPEATS"), nullptr);
  pn.tap->store(1, 0.0f);
  pn.frame();
  EXPECT_EQ(pn.text("REPEATS"), nullptr);
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Text)) EXPECT_EQ(s.text.find("BPM"), std::string::npos);
}

TEST(EchoPanel, ThePictureIsRebuiltOnlyWhenItsNumbersChange) {
  sp::CACHE.clear();
  Panel pn;
  std::set<const sp::Mesh*> meshes;
  for (int i = 0; i < 100; ++i) {
    if (i == 50) pn.set("feedback", 0.6);
    pn.frame();
    const auto m = sp::with(sp::key("plugin", uint8_t(sp::View::Echo)), [](const sp::Cached& c) { return c.mesh; });
    ASSERT_TRUE(m.has_value());
    meshes.insert(m->get());
  }
  EXPECT_EQ(meshes.size(), 2u);
}

}  // namespace
