// The numeric field in headless frames: typing with units, clamping, paced drags under one
// gesture, and the report that the edit finished.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "panels/kit/field.h"
#include "tests/panels/rig.h"

namespace {

const ui::Rect kBox{{20, 20}, {90, 38}};
// The middle of kBox: (20 + 90) / 2 and (20 + 38) / 2.
const ui::Vec2 kIn{55, 29};

// One answer for each frame drawn, in order, so a test can check both what was sent and that
// nothing was sent twice.
struct Typed {
  std::vector<kit::FieldOut> outs;
  // The first answer that carries a value, as a copy; empty when the edit sent nothing.
  std::optional<kit::FieldOut> sent() const {
    for (const auto& o : outs)
      if (o.value) return o;
    return std::nullopt;
  }
  int finished() const {
    int n = 0;
    for (const auto& o : outs) n += o.finished;
    return n;
  }
};

// Clicks into a field, types `text` and presses Enter; collects every frame's answer.
Typed type_into(rig::Rig& r, kit::Fmt kind, double value, double lo, double hi, const std::string& text) {
  Typed t;
  auto draw = [&](const ui::Ui& u) {
    // The typed text is part of the id, so each text gets a field of its own and no edit state
    // carries over when several cases share a rig. The value passed in stays fixed, since answers
    // are not fed back.
    t.outs.push_back(kit::field(u, kBox, std::tuple{"fld", "plugin", text}, kind, true, value, lo, hi));
  };
  r.click(kIn, draw);
  // Idle frames let the click turn the field into a text edit before the typing arrives.
  for (int i = 0; i < 3; ++i) r.frame({kIn}, draw);
  r.frame({.pointer = kIn, .typed = text}, draw);
  r.frame({kIn}, draw);
  r.frame({.pointer = kIn, .enter = true}, draw);
  // Frames after Enter, so that a late or repeated answer would be caught by the counts.
  r.frame({kIn}, draw);
  r.frame({kIn}, draw);
  return t;
}

TEST(Field, TypingWithAUnitSendsTheValueWhenEnterEndsTheEdit) {
  rig::Rig r;
  Typed t = type_into(r, kit::Fmt::Hz, 440, 20, 20000, "1.5k");
  auto s = t.sent();
  ASSERT_TRUE(s);
  // 1500 also shows that the typing replaced the 440 in the field instead of being added to it.
  EXPECT_DOUBLE_EQ(*s->value, 1500);
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(s->gesture.rfind("ui-", 0), 0u);
  EXPECT_TRUE(s->finished);  // the value comes in the frame the edit ends
  EXPECT_EQ(t.finished(), 1);
  int sends = 0;
  for (const auto& o : t.outs) sends += o.value.has_value();
  EXPECT_EQ(sends, 1);  // typing never sends before the edit ends
}

TEST(Field, TypedValuesAreClampedAndQuantised) {
  struct Case {
    kit::Fmt kind;
    double lo, hi;
    std::string text;
    double want;
  };
  rig::Rig r;
  // Infinities read as numbers and are clamped to the nearer end, and 123.46 ms is rounded to the
  // whole 123. The unit in "-30 dB" is accepted before the value is clamped.
  for (const Case& c : {Case{kit::Fmt::Hz, 20, 20000, "50000", 20000}, Case{kit::Fmt::Hz, 20, 20000, "inf", 20000},
                        Case{kit::Fmt::Hz, 20, 20000, "-inf", 20}, Case{kit::Fmt::Ms, 0, 2000, "123.46", 123},
                        Case{kit::Fmt::Db, -24, 24, "-30 dB", -24}}) {
    auto s = type_into(r, c.kind, 440, c.lo, c.hi, c.text).sent();
    ASSERT_TRUE(s) << c.text;
    EXPECT_DOUBLE_EQ(*s->value, c.want) << c.text;
  }
}

TEST(Field, TextThatDoesNotReadSendsNothingButStillEndsTheEdit) {
  rig::Rig r;
  // A clamp cannot catch NaN, as every ordered comparison with it is false, so it has to be
  // refused as unreadable text. The finish is still reported once, so the caller can close its
  // edit.
  for (const char* text : {"nan", "NaN", "abc"}) {
    Typed t = type_into(r, kit::Fmt::Db, 0, -24, 24, text);
    EXPECT_FALSE(t.sent()) << text;
    EXPECT_EQ(t.finished(), 1) << text;
  }
}

TEST(Field, ClickingInAndAwayWithoutAChangeSendsNothing) {
  rig::Rig r;
  std::vector<kit::FieldOut> outs;
  auto draw = [&](const ui::Ui& u) { outs.push_back(kit::field(u, kBox, "f", kit::Fmt::Hz, true, 1230, 20, 20000)); };
  r.click(kIn, draw);
  for (int i = 0; i < 4; ++i) r.frame({kIn}, draw);
  // A click well outside the box takes the focus away, which ends the edit without Enter.
  r.click({300, 300}, draw);
  r.frame({ui::Vec2{300, 300}}, draw);
  int finished = 0;
  for (const auto& o : outs) {
    EXPECT_FALSE(o.value);
    finished += o.finished;
  }
  EXPECT_EQ(finished, 1);
}

TEST(Field, ATwoSecondDragSendsAtMostEveryThirtyThreeMillisecondsUnderOneGesture) {
  rig::Rig r;
  double live = 0;
  std::vector<std::pair<double, kit::FieldOut>> outs;  // (time, answer)
  double now = 0;
  auto draw = [&](const ui::Ui& u) {
    now = u.input().time;
    kit::FieldOut o = kit::field(u, kBox, std::tuple{"fld", "plugin", "gain"}, kit::Fmt::Db, false, live, -24, 24);
    // Feeds each answer back as the next value, as a real caller would, so the drag builds on what
    // it has sent.
    if (o.value) live = *o.value;
    outs.emplace_back(now, o);
  };
  // The pointer rests on the field for one frame before the button goes down.
  r.frame({kIn}, draw);
  r.frame({kIn, true}, draw);
  double start = -1;
  // 120 frames at 60 a second make the two seconds, moving up one point a frame.
  for (int i = 1; i <= 120; ++i) {
    r.frame({ui::Vec2{kIn.x, kIn.y - float(i)}, true}, draw);
    // Keeps the time of the first frame that moved; the press came one frame, 1/60 s, earlier.
    if (start < 0) start = now;
  }
  r.frame({ui::Vec2{kIn.x, kIn.y - 121}, false}, draw);
  r.frame({ui::Vec2{kIn.x, kIn.y - 121}, false}, draw);

  std::set<std::string> names;
  std::vector<double> times;
  int finished = 0;
  for (const auto& [t, o] : outs) {
    if (o.value) {
      names.insert(o.gesture);
      times.push_back(t);
    }
    finished += o.finished;
    if (o.finished) names.insert(o.gesture);  // the end names the same gesture as the sends
  }
  // Guards the spacing check, which would pass without testing anything if hardly any values were
  // sent.
  ASSERT_GT(times.size(), 20u);
  EXPECT_EQ(names.size(), 1u);
  EXPECT_EQ(finished, 1);
  // The last interval is left out because the final value may go out with the release, without
  // waiting for its turn. The small allowance absorbs rounding in the frame times.
  for (size_t i = 1; i + 1 < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.033 - 1e-9);
  EXPECT_GE(times.front() - (start - 1.0 / 60.0), 0.033 - 1e-9);  // never in the first 0.033 s
  EXPECT_GT(live, 0);  // dragging up raised the value
  EXPECT_LE(live, 24);
}

TEST(Field, DragSpeedIsProportionalOrSpreadOverFourHundredPoints) {
  // The proportional speed is 0.008 of the value for each point, so 1000 gives 8. At a value of 0
  // that would be no movement at all and the drag would be stuck, hence the small minimum in the
  // next case. The last is (24 + 24) / 400 = 0.12, whatever the value.
  EXPECT_DOUBLE_EQ(kit::field_speed(true, 1000, 20, 20000), 8);
  EXPECT_DOUBLE_EQ(kit::field_speed(true, 0, 0, 1), 0.001);
  EXPECT_DOUBLE_EQ(kit::field_speed(false, 5, -24, 24), 0.12);
}

}  // namespace
