// Parameter-bound widgets against a recording panel host: what reaches the host for drags,
// clicks, double-clicks, toggles, choices and JSON sends.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/panels/panel_rig.h"
#include "tests/panels/fake_panel_host.h"
#include "panels/param/position.h"
#include "panels/param/widgets.h"
#include "panels/widgets/gesture.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;

const dsp::ParamSpec kFreq{"freq", "Hz", "Cutoff frequency", 20.0, 20000.0, 1000.0};
const dsp::ParamSpec kMix{"mix", "", "Dry/wet", 0.0, 1.0, 0.5};
const dsp::ParamSpec kOn{"on", "bool", "Switch", 0.0, 1.0, 0.0};
const dsp::ParamSpec kMode{"mode", "enum", "Mode", 0.0, 3.0, 0.0};
const ui::Color kAmber = ui::Color::hex(0xE3A545);
const ui::Vec2 kKnob{200, 150};

TEST(ParamKnob, A95PointDragUpOnAnHzKnobMovesHalfTheRangeUnderOneGesture) {
  FakeHost host({kFreq});
  host.values["freq"] = 100.0;
  Rig rig;
  double shown = 0;
  auto knob = [&](const ui::Ui& u) { shown = param::knob(host, u, "freq", "FREQ", kAmber, kKnob.x, kKnob.y, 44); };
  rig.frame(kKnob, false, knob);
  rig.frame(kKnob, true, knob);
  // Nineteen frames of 5 points each; y grows downwards, so subtracting dy drags up.
  for (int dy = 5; dy <= 95; dy += 5) rig.frame(ui::Vec2{kKnob.x, kKnob.y - float(dy)}, true, knob);
  rig.frame(ui::Vec2{kKnob.x, kKnob.y - 95}, false, knob);
  rig.frame(ui::Vec2{kKnob.x, kKnob.y - 95}, false, knob);

  // Half the range is added to the normalised position, not to the value in Hz. The result is then
  // rounded the way the Hz format rounds, because that rounded value is what the host receives.
  const double want = kit::Fmt::quant(kit::Fmt::Hz, param::denorm_of(kFreq, param::norm_of(kFreq, 100.0) + 0.5));
  // Stops the test here if too little was logged, since front, back and the index size - 2 below
  // need a log that long.
  ASSERT_GE(host.log.size(), 4u);
  EXPECT_EQ(host.log.front().kind, Event::Begin);
  EXPECT_EQ(host.log.back().kind, Event::End);
  // The entry just before the End. It has to carry the final position even if the rate limit held
  // back some of the moves before it.
  const Event& last = host.log[host.log.size() - 2];
  EXPECT_EQ(last.kind, Event::Value);
  EXPECT_DOUBLE_EQ(last.value, want);
  EXPECT_DOUBLE_EQ(host.model("freq"), want);
  EXPECT_NEAR(shown, want, 1e-9);

  // Every value in between belongs to the same "ui-N" gesture, at most one per 0.033 s (two frames).
  const std::string gesture = *last.gesture;
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test.
  EXPECT_EQ(gesture.rfind("ui-", 0), 0u);
  size_t values = 0;
  // Runs from the second entry to the last but one, leaving out the Begin and the End.
  for (size_t i = 1; i + 1 < host.log.size(); ++i) {
    EXPECT_EQ(host.log[i].kind, Event::Value) << i;
    EXPECT_EQ(host.log[i].gesture, gesture) << i;
    ++values;
  }
  // Nineteen moves at one value per two frames give about ten values, so twelve leaves room for
  // the settling value, while sending in every frame would exceed it.
  EXPECT_GE(values, 3u);
  EXPECT_LE(values, 12u);
  EXPECT_TRUE(host.open.empty());
}

TEST(ParamKnob, ADoubleClickResetsToTheDefaultButSendsNothingWhenAlreadyThere) {
  // 1000 is the default itself and must log nothing; 250 must log exactly one gesture back to
  // 1000.
  for (double start : {1000.0, 250.0}) {
    FakeHost host({kFreq});
    host.values["freq"] = start;
    Rig rig;
    auto knob = [&](const ui::Ui& u) { param::knob(host, u, "freq", "FREQ", kAmber, kKnob.x, kKnob.y, 44); };
    // Hover, then press and release twice on the same spot. The presses are two frames apart,
    // about 0.033 s, well inside the double-click time, and without movement neither press may log
    // a drag of its own.
    rig.frame(kKnob, false, knob);
    rig.frame(kKnob, true, knob);
    rig.frame(kKnob, false, knob);
    rig.frame(kKnob, true, knob);
    rig.frame(kKnob, false, knob);
    if (start == kFreq.def) {
      EXPECT_TRUE(host.log.empty());
    } else {
      const std::vector<Event> want{{Event::Begin, "freq"}, {Event::Value, "freq", 1000.0}, {Event::End, "freq"}};
      EXPECT_EQ(host.log, want);
    }
  }
}

TEST(ParamKnob, ANameWithoutARowDrawsNothing) {
  FakeHost host({kFreq});
  Rig rig;
  rig.record = true;
  // Starts at 1 so that the returned 0 can be told from a variable that was not written.
  double v = 1;
  rig.frame(kKnob, false, [&](const ui::Ui& u) { v = param::knob(host, u, "nope", "X", kAmber, 100, 100, 44); });
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(rig.rec.shapes().empty());
}

TEST(ParamKnob, ARangeAcrossZeroDrawsItsArcFromZero) {
  const dsp::ParamSpec gain{"gain", "dB", "", -24.0, 24.0, 0.0};
  FakeHost host({gain});
  host.values["gain"] = 12.0;
  Rig rig;
  rig.record = true;
  rig.frame(std::nullopt, false, [&](const ui::Ui& u) { param::knob(host, u, "gain", "GAIN", kAmber, 100, 100, 44); });
  // The value arc is the third polyline (after the two track strokes); it starts at the top, the
  // position of 0 dB.
  int polylines = 0;
  // The kind is tested first, so the counter moves for polylines alone and the body runs just for
  // the third.
  for (const auto& s : rig.rec.shapes()) {
    if (s.kind != ui::Shape::Kind::Polyline || ++polylines != 3) continue;
    EXPECT_NEAR(s.points.front().x, 100.0f, 0.01f);
    EXPECT_LT(s.points.front().y, 100.0f);
  }
  // Also proves that the loop reached the value arc; with fewer than three polylines the checks
  // inside it would be skipped silently.
  EXPECT_EQ(polylines, 3);
}

TEST(ParamKnobRow, FewKnobsKeepTheirSpacingAndStayCentredManyShareTheWidth) {
  // The two centres come out at 249 and 351, which is 102 apart around the middle of the 600 point
  // width.
  auto few = param::knob_row_centres({{0, 10}, {600, 100}}, 2, 40);
  ASSERT_EQ(few.size(), 2u);
  EXPECT_FLOAT_EQ(few[1].x - few[0].x, 102.0f);
  EXPECT_FLOAT_EQ((few[0].x + few[1].x) / 2, 300.0f);
  EXPECT_FLOAT_EQ(few[0].y, 32.0f);
  // Ten knobs do not fit at the wide spacing, so each gets 300 / 10 = 30 points and the first sits
  // in the middle of its cell, at 15.
  auto many = param::knob_row_centres({{0, 0}, {300, 100}}, 10, 40);
  EXPECT_FLOAT_EQ(many[1].x - many[0].x, 30.0f);
  EXPECT_FLOAT_EQ(many[0].x, 15.0f);
  EXPECT_TRUE(param::knob_row_centres({{0, 0}, {300, 100}}, 0, 40).empty());
}

TEST(ParamToggle, ExactlyHalfIsOffAndAClickSendsOne) {
  FakeHost host({kOn});
  // Exactly on the threshold: the toggle reads as off, so the click has to send 1 and not 0.
  host.values["on"] = 0.5;
  Rig rig;
  const ui::Rect box{{100, 100}, {160, 118}};
  bool on = true;
  auto draw = [&](const ui::Ui& u) { on = param::toggle_param(host, u, box, "on", "ON", kAmber); };
  rig.frame(ui::Vec2{120, 110}, false, draw);
  EXPECT_FALSE(on);
  rig.frame(ui::Vec2{120, 110}, true, draw);
  rig.frame(ui::Vec2{120, 110}, false, draw);
  const std::vector<Event> want{{Event::Begin, "on"}, {Event::Value, "on", 1.0}, {Event::End, "on"}};
  EXPECT_EQ(host.log, want);
}

TEST(ParamChoice, ValuesRoundHalfAwayFromZeroAndNeverBelowZero) {
  const std::pair<double, size_t> cases[] = {{-0.4, 0}, {2.5, 3}, {-1.0, 0}, {1.49, 1}, {std::nan(""), 0}, {7.0, 7}};
  // 2.5 goes up to 3, negatives and NaN end at 0, and 7 passes through because the function knows
  // no number of choices.
  for (auto [v, want] : cases) EXPECT_EQ(param::choice_index(v), want) << v;

  FakeHost host({kMode});
  host.values["mode"] = -0.4;
  Rig rig;
  const ui::Rect box{{0, 0}, {120, 20}};
  size_t shown = 99;
  auto draw = [&](const ui::Ui& u) { shown = param::choice_param(host, u, box, "mode", {"A", "B", "C", "D"}, kAmber); };
  // Four choices share 120 points, 30 each, so x = 75 falls in the third, from 60 to 90, which is
  // index 2.
  rig.frame(ui::Vec2{75, 10}, false, draw);
  EXPECT_EQ(shown, 0u);
  rig.frame(ui::Vec2{75, 10}, true, draw);
  rig.frame(ui::Vec2{75, 10}, false, draw);
  const std::vector<Event> want{{Event::Begin, "mode"}, {Event::Value, "mode", 2.0}, {Event::End, "mode"}};
  EXPECT_EQ(host.log, want);
}

TEST(ParamSendJson, OnlyTheNumbersOfAnObjectGoOutInOneSend) {
  const dsp::ParamSpec a{"a", "", "", 0, 10, 0}, b{"b", "", "", 0, 10, 0}, c{"c", "", "", 0, 10, 0};
  FakeHost host({a, b, c});
  // Without a gesture name each number gets its own Begin and End. The object iterates in key
  // order, so a comes before c, and the text under b is skipped.
  param::send_json(host, nlohmann::json{{"a", 1}, {"b", "x"}, {"c", 0.5}}, std::nullopt);
  const std::vector<Event> want{{Event::Begin, "a"}, {Event::Value, "a", 1.0}, {Event::End, "a"},
                                {Event::Begin, "c"}, {Event::Value, "c", 0.5}, {Event::End, "c"}};
  EXPECT_EQ(host.log, want);

  host.log.clear();
  param::send_json(host, nlohmann::json::array({1, 2}), std::nullopt);
  // Naming a gesture is not enough to open one: with no number to send there is no Begin either.
  param::send_json(host, nlohmann::json{{"b", "x"}}, std::string("ui-7"));
  EXPECT_TRUE(host.log.empty());

  // Under a named gesture no End is logged, so the parameter stays open until the caller ends it.
  param::send_json(host, nlohmann::json{{"a", 2}}, std::string("ui-7"));
  const std::vector<Event> named{{Event::Begin, "a"}, {Event::Value, "a", 2.0, "ui-7"}};
  EXPECT_EQ(host.log, named);
}

// A recording host that counts the sends, to tell one send of two pairs from two sends.
struct CountingHost : FakeHost {
  using FakeHost::FakeHost;
  int sends = 0;
  // Counts the call and hands it on, so the events are still logged as with the plain host.
  void send(std::span<const std::pair<std::string_view, double>> pairs, std::optional<std::string_view> g) {
    ++sends;
    FakeHost::send(pairs, g);
  }
};

TEST(ParamSendJson, TwoNumbersAreOneSend) {
  const dsp::ParamSpec a{"a", "", "", 0, 10, 0}, c{"c", "", "", 0, 10, 0};
  CountingHost host({a, c});
  param::send_json(host, nlohmann::json{{"a", 1}, {"b", "x"}, {"c", 0.5}}, std::nullopt);
  EXPECT_EQ(host.sends, 1);
}

TEST(ParamDrag, AnUnknownNameStillDragsWithoutClampingOrSends) {
  FakeHost host({});
  Rig rig;
  const ui::Rect box = ui::Rect::centred(kKnob, 40);
  double shown = 0;
  auto draw = [&](const ui::Ui& u) {
    ui::Response r = ui::sense(u, box, u.make_id("x"));
    // The map gives one unit per point of vertical travel, so the 50 points dragged below become
    // 50.
    shown = param::drag_param(host, u, r, "ghost", widgets::maps::offset(widgets::maps::Axis::Y, 1.0, 0.1));
  };
  rig.frame(kKnob, false, draw);
  rig.frame(kKnob, true, draw);
  for (int dy = 10; dy <= 50; dy += 10) rig.frame(ui::Vec2{kKnob.x, kKnob.y - float(dy)}, true, draw);
  EXPECT_DOUBLE_EQ(shown, 0.0);  // while dragging it shows the host's value, 0 for a name it lacks
  rig.frame(ui::Vec2{kKnob.x, kKnob.y - 50}, false, draw);
  EXPECT_DOUBLE_EQ(shown, 50.0);  // the settling value: 50 points up, two decimals, no clamp
  EXPECT_TRUE(host.log.empty());
}

TEST(ParamDrag, AKnobThatDisappearsMidDragHasItsGestureEnded) {
  FakeHost host({kMix});
  Rig rig;
  bool visible = true;
  auto draw = [&](const ui::Ui& u) {
    if (visible) param::knob(host, u, "mix", "MIX", kAmber, kKnob.x, kKnob.y, 44);
    // Runs after the widgets, because a drag counts as lost when its widget was not drawn in the
    // frame.
    param::end_lost_drags(host, u);
  };
  rig.frame(kKnob, false, draw);
  rig.frame(kKnob, true, draw);
  for (int dy = 10; dy <= 40; dy += 10) rig.frame(ui::Vec2{kKnob.x, kKnob.y - float(dy)}, true, draw);
  ASSERT_EQ(host.open.count("mix"), 1u);
  visible = false;
  // The button is still held here; the End comes from the knob's absence, not from a release.
  rig.frame(ui::Vec2{kKnob.x, kKnob.y - 40}, true, draw);
  EXPECT_TRUE(host.open.empty());
  EXPECT_EQ(host.log.back().kind, Event::End);
  // Coming back under the still-held button does not reopen or re-end anything.
  visible = true;
  size_t n = host.log.size();
  rig.frame(ui::Vec2{kKnob.x, kKnob.y - 60}, true, draw);
  rig.frame(ui::Vec2{kKnob.x, kKnob.y - 60}, false, draw);
  EXPECT_EQ(host.log.size(), n);
}

TEST(ParamDrag, ClosingTheEditorEndsAnOpenDrag) {
  FakeHost host({kMix});
  Rig rig;
  auto draw = [&](const ui::Ui& u) { param::knob(host, u, "mix", "MIX", kAmber, kKnob.x, kKnob.y, 44); };
  rig.frame(kKnob, false, draw);
  rig.frame(kKnob, true, draw);
  rig.frame(ui::Vec2{kKnob.x, kKnob.y - 30}, true, draw);
  ASSERT_FALSE(host.open.empty());
  // The knob is not drawn in this frame and the button is still down, so end_all_drags alone has
  // to close the gesture.
  rig.frame(ui::Vec2{kKnob.x, kKnob.y - 30}, true, [&](const ui::Ui& u) { param::end_all_drags(host, u); });
  EXPECT_TRUE(host.open.empty());
}

}  // namespace

namespace {

TEST(ParamField, ADragIsOneGestureThatEndsWithTheEditAndACaptionTakesTwelvePoints) {
  FakeHost host({kFreq});
  Rig rig;
  const ui::Rect given{{100, 100}, {180, 132}};
  ui::Rect seen;
  double before = 0;
  auto draw = [&](const ui::Ui& u) {
    // A fresh copy in each frame, since field_param moves the top of the rectangle it is given;
    // reusing one would lose 12 points per frame.
    ui::Rect r = given;
    before = param::field_param(host, u, r, "freq", "FREQ", kit::Fmt::Hz);
    seen = r;
  };
  // Inside the part left to the field, y from 112 to 132, below the caption.
  const ui::Vec2 at{140, 124};
  rig.frame(at, false, draw);
  EXPECT_EQ(seen.min.y, 112.0f);
  EXPECT_DOUBLE_EQ(before, 1000.0);
  rig.frame(at, true, draw);
  for (int dy = 5; dy <= 40; dy += 5) rig.frame(ui::Vec2{at.x, at.y - float(dy)}, true, draw);
  rig.frame(ui::Vec2{at.x, at.y - 40}, false, draw);
  rig.frame(ui::Vec2{at.x, at.y - 40}, false, draw);
  ASSERT_GE(host.log.size(), 3u);
  EXPECT_EQ(host.log.front().kind, Event::Begin);
  EXPECT_EQ(host.log.back().kind, Event::End);
  // Taken from the first value after the Begin, then compared with the others so that the whole
  // drag is one gesture.
  const auto gesture = host.log[1].gesture;
  ASSERT_TRUE(gesture);
  for (size_t i = 1; i + 1 < host.log.size(); ++i) EXPECT_EQ(host.log[i].gesture, gesture) << i;
  EXPECT_GT(host.model("freq"), 1000.0);
  EXPECT_TRUE(host.open.empty());

  // For a name without a row the rectangle must come back uncut, so no caption space is taken for
  // a field that is not drawn.
  ui::Rect r = given;
  double v = 1;
  rig.record = true;
  rig.frame(at, false, [&](const ui::Ui& u) { v = param::field_param(host, u, r, "ghost", "X", kit::Fmt::Num); });
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(r, given);
  EXPECT_TRUE(rig.rec.shapes().empty());
}

}  // namespace
