// The reverb panel against a recording painter, a fake host over the reverb's rows and a fake
// tap: the algorithm selector and its sends, the classic algorithm's knobs, the short labels of
// a narrow row, the time ruler, the meter only while live with a tap, and the picture's rebuild
// rule.
#include "panels/fx/space/verb_panel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/panels/fx/space/space_panel_rig.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;
namespace sp = fx::space;

// The lambda gives the panel function a single type that SpacePanel can take as its template
// argument, and `auto& fx` leaves the harness free to pass its own Fx type.
auto draw_verb_panel = [](auto& fx, const ui::Ui& u, ui::Rect r, const model::Plugin& m, const dsp::tap::FxTap* tap) {
  sp::verb_panel(fx, u, r, m, tap);
};
struct Panel : testing_host::SpacePanel<decltype(draw_verb_panel)> {
  Panel() : SpacePanel("reverb", draw_verb_panel) {}
  // Whether any shape inside the control's rectangle is drawn in `c`.
  bool drawn_in(std::string_view name, ui::Color c) const {
    // `at` throws for a control that was not exposed, so a caller that expects false still proves
    // that the control is there.
    const ui::Rect r = exposed.at(std::string(name));
    // Only a shape's first point is tested: one that starts outside the rectangle and reaches into
    // it does not count.
    for (const Shape& s : rig.rec.shapes())
      if (!s.points.empty() && r.contains(s.points[0]) && s.color == c) return true;
    return false;
  }
};

TEST(VerbPanel, TheAlgorithmSelectorAndTheClassicKnobs) {
  Panel pn;
  // The parameter's value and the segment's index differ: value 0 is segment 5 here, and the click
  // on segment 1 further down sends 2. Both fit value = (segment + 1) mod 6.
  pn.set("algo", 0);
  pn.frame();
  // Classic is the sixth segment and selected.
  const ui::Rect algo = pn.exposed.at("verb_algo.5");
  bool selected = false;
  // The probe lies one point right of and below the fill's corner, so a fill that begins right on
  // the segment's edge is tested from inside it.
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
    if (s.color == kit::selected_look(palette::kVerbAccent).fill && algo.contains(s.points[0] + ui::Vec2{1, 1}))
      selected = true;
  EXPECT_TRUE(selected);
  EXPECT_NE(pn.text("DECAY (SIZE)"), nullptr);
  EXPECT_EQ(pn.exposed.count("decay_s"), 0u);
  // Unlike the decay knob, these three stay exposed under the classic algorithm but lose their
  // accent for the faint text colour. Damping keeps its accent.
  for (const char* name : {"mod_depth", "mod_rate", "early"}) {
    EXPECT_FALSE(pn.drawn_in(name, palette::kVerbAccent)) << name;
    EXPECT_TRUE(pn.drawn_in(name, palette::kTextFaint)) << name;
  }
  EXPECT_TRUE(pn.drawn_in("damping", palette::kVerbAccent));

  pn.set("algo", 1);
  pn.frame();
  EXPECT_NE(pn.text("DECAY"), nullptr);
  EXPECT_EQ(pn.text("DECAY (SIZE)"), nullptr);
  EXPECT_TRUE(pn.drawn_in("mod_rate", palette::kVerbAccent));

  pn.host.log.clear();
  pn.click(pn.exposed.at("verb_algo.1").centre());
  std::vector<Event> values;
  // Gesture events are dropped here, so the comparison is about the value sent and about there
  // being exactly one.
  for (const Event& e : pn.host.log)
    if (e.kind == Event::Value) values.push_back(e);
  EXPECT_EQ(values, (std::vector<Event>{{Event::Value, "algo", 2.0}}));  // "Hall"
}

TEST(VerbPanel, KnobTextsAndShortLabels) {
  EXPECT_EQ(sp::early_fmt(0.01), "tail only");
  EXPECT_EQ(sp::early_fmt(0.99), "early only");
  EXPECT_EQ(sp::speed_fmt(0.6), "0.60 Hz");
  Panel pn;
  pn.frame();
  EXPECT_NE(pn.text("DAMPING"), nullptr);
  EXPECT_NE(pn.text("MOVEMENT"), nullptr);
  EXPECT_NE(pn.text("0.60 Hz"), nullptr);
  pn.rect = {{0, 0}, {480, 300}};
  pn.frame();
  for (const char* t : {"DAMP", "LO CUT", "HI CUT", "MOVE"}) EXPECT_NE(pn.text(t), nullptr) << t;
  EXPECT_EQ(pn.text("DAMPING"), nullptr);
}

TEST(VerbPanel, TheTimeRuler) {
  struct Case {
    float span, step;
  };
  // The step grows with the span so that these cases get 6 to 10 intervals: 1 / 0.1 = 10, 2 / 0.25
  // = 8, 120 / 20 = 6.
  for (const Case& c : {Case{1, 0.1f}, Case{2, 0.25f}, Case{4, 0.5f}, Case{10, 1}, Case{120, 20}})
    EXPECT_FLOAT_EQ(sp::grid_step(c.span), c.step) << c.span;
  EXPECT_EQ(sp::time_label(0.5f, 0.5f), "0.5 s");
  EXPECT_EQ(sp::time_label(0.3f, 0.1f), "0.3 s");
  EXPECT_EQ(sp::time_label(20, 20), "20 s");
  EXPECT_EQ(sp::time_label(3, 1), "3 s");
  ui::Recorder rec;
  sp::time_ruler(rec, {{0, 0}, {100, 50}}, 60, 120);
  std::vector<std::string> labels;
  // The text of every recorded shape goes in, so a shape without text would add an empty string
  // and fail the comparison. The step for 120 is 20, and the end of the span itself gets no label.
  for (const Shape& s : rec.shapes()) labels.push_back(s.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"0 s", "20 s", "40 s", "60 s", "80 s", "100 s"}));
}

TEST(VerbPanel, TheHeadingAndTheMeterFollowTheTap) {
  Panel pn;
  pn.frame();
  EXPECT_NE(pn.text("pre-delay 20 ms"), nullptr);
  auto meters = [&] {
    size_t n = 0;
    // A meter is recognised by its track: control colour, corner radius 2 and a width of 6 points.
    // Each match adds 1 to the count.
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
      n += s.color == palette::kControl && s.radius == 2.0f && s.points[1].x - s.points[0].x == 6.0f;
    return n;
  };
  EXPECT_EQ(meters(), 0u);
  pn.tap = dsp::tap::FxTap::make(2, 1024);
  for (int i = 0; i < 8; ++i) pn.tap->rings[1]->push(0.25f);
  // Word 0 holds the ducking as a positive number of dB; the heading negates and rounds it, so 4.6
  // reads "-5 dB" and takes the place of the pre-delay text.
  pn.tap->store(0, 4.6f);
  pn.frame();
  EXPECT_EQ(meters(), 1u);
  const Shape* note = pn.text("ducking -5 dB");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->color, palette::kReduction);
  // The tap is still attached, so this shows that a tap alone is not enough: without the live flag
  // the meter goes and the heading returns to the pre-delay.
  pn.fx.live = false;
  pn.frame();
  EXPECT_EQ(meters(), 0u);
  EXPECT_NE(pn.text("pre-delay 20 ms"), nullptr);

  // A short view: LOWS and HIGHS alone.
  pn.rect = {{0, 0}, {480, 300}};
  pn.frame();
  EXPECT_EQ(pn.text("pre-delay 20 ms"), nullptr);
  bool lows = false, highs = false;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Text)) {
    lows |= s.text.starts_with("LOWS ") && s.color == palette::kRight;
    highs |= s.text.starts_with("HIGHS ") && s.color == palette::kVerbAccent;
  }
  EXPECT_TRUE(lows);
  EXPECT_TRUE(highs);
}

TEST(VerbPanel, ThePictureIsRebuiltOnlyWhenItsNumbersChange) {
  // The cache outlives a Panel and its key is made from the instance id and the view, so an entry
  // left by an earlier test could be found under the same "plugin" key.
  sp::CACHE.clear();
  Panel pn;
  std::set<const sp::Mesh*> meshes;
  for (int i = 0; i < 100; ++i) {
    if (i == 50) pn.set("decay_s", 4.0);
    pn.frame();
    const auto m = sp::with(sp::key("plugin", uint8_t(sp::View::Reverb)), [](const sp::Cached& c) { return c.mesh; });
    ASSERT_TRUE(m.has_value());
    // A mesh's address stands for one build: frames 0 to 49 share the first, and the new decay at
    // frame 50 brings the second, which the remaining frames keep.
    meshes.insert(m->get());
  }
  EXPECT_EQ(meshes.size(), 2u);
  EXPECT_NE(pn.text("DECAY"), nullptr);
}

}  // namespace
