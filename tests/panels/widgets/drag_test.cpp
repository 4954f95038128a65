// The drag state machine driven by scripted frames: time, press origin, pointer, Shift and the
// three drag reports of the toolkit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panels/ui/context.h"
#include "panels/ui/recorder.h"
#include "panels/widgets/drag.h"
#include "panels/param/maps.h"

namespace {

// Read before any test runs: the counter's value at start-up.
const uint64_t kGestureAtStart = widgets::GESTURE.load();

// The range is exactly 1, so the expected values below are plain fractions of travel: the knob map
// moves by points / 190, or points / 1000 with Shift. 19 points up is 0.1.
const dsp::ParamSpec kMix{"mix", "", "", 0.0, 1.0, 0.5};

// One control in a scripted editor: each step is one frame.
struct Rig {
  ui::Recorder painter;
  // Carries the drag state from one step to the next; the Ui, Input and Response are built afresh
  // in each step. A second Rig therefore starts with no drag in progress.
  ui::Memory memory;
  // Stays the same for the Rig's whole life, since the state in memory is looked up by this id.
  ui::Id id = ui::Id::root().with("knob", "plugin", "mix");
  widgets::Map map = param::maps::knob(kMix);

  // Filled by position in the helpers below, so the order of the fields matters: time, origin,
  // pointer, started, dragged, stopped, shift.
  struct Frame {
    double t;
    std::optional<ui::Vec2> origin, pointer;
    bool started = false, dragged = false, stopped = false;
    bool shift = false;
  };

  // Runs drag_state on a hand-made Response instead of sensing the pointer, so a test can combine
  // reports and positions freely, such as a drag without a pointer. `live` is the value the host
  // reports in that frame.
  widgets::Dragged step(const Frame& f, double live) {
    ui::Input in;
    in.time = f.t;
    in.press_origin = f.origin;
    in.pointer = f.pointer;
    in.shift = f.shift;
    bool repaint = false;
    ui::Ui u(painter, memory, in, repaint);
    ui::Response r;
    r.id = id;
    r.drag_started = f.started;
    r.dragged = f.dragged;
    r.drag_stopped = f.stopped;
    widgets::Dragged d = widgets::drag_state(u, r, live, map);
    // Closes the frame only after drag_state has read and written its state, so each step counts
    // as one complete frame.
    memory.end_frame();
    return d;
  }
  // A frame of an ongoing drag with the pointer dy points from the press at (100, 100).
  widgets::Dragged drag(double t, float dy, double live, bool started = false, bool shift = false) {
    // dy is the whole travel since the press, not the change since the last frame, and y grows
    // downwards: -19 raises the value, and repeating -19 leaves it where it is.
    return step({t, ui::Vec2{100, 100}, ui::Vec2{100, 100 + dy}, started, true, false, shift}, live);
  }
  // The pointer is back on the press point here, whatever the drag did before. An end value such
  // as 0.7 after a drag to -38 therefore comes from the last dragged frame, not from the release
  // position.
  widgets::Dragged release(double t, double live) {
    return step({t, ui::Vec2{100, 100}, ui::Vec2{100, 100}, false, false, true}, live);
  }
  // Neither a press origin, a pointer nor a drag report: the control is at rest and only time and
  // the live value move on.
  widgets::Dragged idle(double t, double live) { return step({t, {}, {}}, live); }
};

TEST(DragState, TheCounterStartsAtOneAndEveryDragTakesTheNextNumber) {
  EXPECT_EQ(kGestureAtStart, 1u);
  Rig rig;
  uint64_t before = widgets::GESTURE.load();
  // The drag takes the counter's current value and leaves it one higher. The check is relative to
  // `before` because other tests in the same process may already have started drags.
  auto d = rig.drag(0, 0, 0.5, true);
  EXPECT_EQ(d.gesture, before);
  EXPECT_EQ(widgets::GESTURE.load(), before + 1);
  EXPECT_EQ(widgets::gesture_name(42), "ui-42");
}

TEST(DragState, NothingIsSentInTheFirst33Milliseconds) {
  Rig rig;
  auto d = rig.drag(0.0, 0, 0.5, true);
  EXPECT_TRUE(d.dragging);
  EXPECT_FALSE(d.send_due);
  for (double t : {0.008, 0.016, 0.024, 0.032}) {
    // The live value stays at 0.5 while the knob shows 0.5 + 19 / 190 = 0.6: during a drag the
    // pointer decides what is shown, even when nothing has been sent yet.
    d = rig.drag(t, -19, 0.5);
    EXPECT_FALSE(d.send_due) << t;
    EXPECT_FALSE(d.send()) << t;
    EXPECT_NEAR(d.shown, 0.6, 1e-12);
  }
  d = rig.drag(0.033, -19, 0.5);  // due at exactly 0.033 s
  ASSERT_TRUE(d.send_due);
  EXPECT_NEAR(*d.send_due, 0.6, 1e-12);
  // send() pairs the value with the name of the gesture it belongs to.
  auto s = d.send();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->second, widgets::gesture_name(d.gesture));
}

TEST(DragState, SendsArePacedAndTheLastValueIsNeverDropped) {
  Rig rig;
  rig.drag(0.0, 0, 0.0, true);
  std::vector<std::pair<double, double>> sends;  // time, value
  double t = 0;
  for (int i = 1; i <= 40; ++i) {  // 120 frames a second, pointer moving up 1 point a frame
    // A frame lasts 8.3 ms here, so the shortest gap of at least 33 ms is four frames (33.3 ms);
    // three are only 25 ms.
    t = i / 120.0;
    auto d = rig.drag(t, -float(i), 0.0);
    if (d.send_due) sends.push_back({t, *d.send_due});
  }
  for (int i = 1; i <= 10; ++i) {  // the pointer rests at -40
    t = (40 + i) / 120.0;
    auto d = rig.drag(t, -40, 0.0);
    if (d.send_due) sends.push_back({t, *d.send_due});
  }
  ASSERT_GE(sends.size(), 3u);
  // The small allowance absorbs rounding in the difference of two times; the gap itself may not be
  // shorter than 33 ms.
  for (size_t i = 1; i < sends.size(); ++i) EXPECT_GE(sends[i].first - sends[i - 1].first, 0.033 - 1e-12);
  EXPECT_NEAR(sends.back().second, 40.0 / 190.0, 1e-12);  // the resting value went out
}

TEST(DragState, AReleaseWhereTheDragBeganEndsNothingAndShowsTheLiveValue) {
  Rig rig;
  rig.drag(0.0, 0, 0.5, true);
  rig.drag(0.1, -20, 0.5);
  rig.drag(0.2, 0, 0.5);  // back to the press point
  // The last dragged value equals the start value of 0.5, so there is no change to report. With no
  // end there is nothing to wait for either, and the next idle frame follows the host to 0.7 at
  // once.
  auto d = rig.release(0.3, 0.5);
  EXPECT_FALSE(d.end);
  EXPECT_FALSE(d.send());
  EXPECT_EQ(d.shown, 0.5);
  EXPECT_EQ(rig.idle(0.31, 0.7).shown, 0.7);  // no settling
}

TEST(DragState, AQuickDragSendsOnlyItsEnd) {
  Rig rig;
  rig.drag(0.0, 0, 0.5, true);
  // 38 points up is 0.2, giving 0.7, but at 20 ms no send is due. The release at 30 ms is not held
  // back by the pacing: its end carries the value, and send() hands out that same value.
  auto d = rig.drag(0.02, -38, 0.5);
  EXPECT_FALSE(d.send_due);
  d = rig.release(0.03, 0.5);
  ASSERT_TRUE(d.end);
  EXPECT_NEAR(*d.end, 0.7, 1e-12);
  EXPECT_EQ(d.send()->first, *d.end);
}

TEST(DragState, TheKnobKeepsItsDraggedValueUntilTheHostCatchesUpOrHalfASecondPasses) {
  struct Case {
    const char* what;
    double live_after;   // what the host reports after the release
    double t;            // when
    double want_shown;
  };
  const double dragged = 0.5 + 19.0 / 190.0;  // 0.6
  // The release is at 1.0 s, so 1.5 is the last moment at which the dragged value still holds and
  // 1.5001 is past it. A host value 1e-6 away does not count as caught up; one 5e-10 away does,
  // and is then shown itself.
  const Case cases[] = {
      {"host still old", 0.5, 1.2, dragged},
      {"host still old at exactly 0.5 s", 0.5, 1.5, dragged},
      {"host still old after 0.5 s", 0.5, 1.5001, 0.5},
      {"host rounded (1e-6 away)", dragged + 1e-6, 1.2, dragged},
      {"host caught up within 1e-9", dragged + 5e-10, 1.01, dragged + 5e-10},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.drag(0.0, 0, 0.5, true);
    rig.drag(0.5, -19, 0.5);
    auto d = rig.release(1.0, 0.5);
    ASSERT_TRUE(d.end) << c.what;
    EXPECT_EQ(d.shown, *d.end);
    d = rig.idle(c.t, c.live_after);
    // The tolerance must stay far below 5e-10, or the dragged value and the nearly equal host
    // value could not be told apart.
    EXPECT_NEAR(d.shown, c.want_shown, 1e-15) << c.what;
    EXPECT_FALSE(d.dragging);
    EXPECT_FALSE(d.send()) << c.what;
  }
}

TEST(DragState, ARestartWhileSettlingTakesANewGestureFromTheLiveValue) {
  Rig rig;
  auto first = rig.drag(0.0, 0, 0.5, true);
  rig.drag(0.1, -19, 0.5);
  rig.release(0.2, 0.5);
  auto settling = rig.idle(0.3, 0.5);
  EXPECT_NEAR(settling.shown, 0.6, 1e-12);
  // The live value of 0.55 differs from both the old start (0.5) and the settling value (0.6), so
  // the result shows which of the three the new drag starts from. 19 points up then gives 0.65.
  auto again = rig.drag(0.35, 0, 0.55, true);
  EXPECT_GT(again.gesture, first.gesture);
  EXPECT_EQ(again.shown, 0.55);  // starts afresh from the live value
  again = rig.drag(0.4, -19, 0.55);
  EXPECT_NEAR(again.shown, 0.65, 1e-12);
}

TEST(DragState, AMissingPointerHoldsTheLastValue) {
  Rig rig;
  rig.drag(0.0, 0, 0.5, true);
  rig.drag(0.1, -19, 0.5);
  // The drag is still reported but there is no position to measure travel from, so the value stays
  // at 0.6 instead of jumping back to the start.
  auto d = rig.step({0.2, ui::Vec2{100, 100}, std::nullopt, false, true, false}, 0.5);
  EXPECT_NEAR(d.shown, 0.6, 1e-12);
  EXPECT_TRUE(d.dragging);
}

TEST(DragState, ShiftRemapsTheWholeTravelFinely) {
  Rig rig;
  rig.drag(0.0, 0, 0.5, true);
  // 100 points are 0.526 of the range, which would reach 1.026, so the expected value is held at
  // 1.0.
  EXPECT_NEAR(rig.drag(0.1, -100, 0.5).shown, 0.5 + 100.0 / 190.0 > 1 ? 1.0 : 0.5 + 100.0 / 190.0, 1e-12);
  // The pointer has not moved, yet Shift turns the same 100 points into 0.1, counted from the
  // start value. Letting go of Shift at 50 points gives 0.763, with no trace of the earlier
  // overshoot or of the fine stretch.
  EXPECT_NEAR(rig.drag(0.2, -100, 0.5, false, true).shown, 0.6, 1e-12);
  EXPECT_NEAR(rig.drag(0.3, -50, 0.5).shown, 0.5 + 50.0 / 190.0, 1e-12);
}

TEST(DragState, AFrameWithoutDragReportsDropsTheDrag) {
  Rig rig;
  rig.drag(0.0, 0, 0.5, true);
  rig.drag(0.1, -19, 0.5);
  // Without a dragged or stopped report the drag is abandoned, not finished: no end value, the
  // live value is shown at once, and the stored state is gone.
  auto d = rig.idle(0.2, 0.5);
  EXPECT_EQ(d.shown, 0.5);
  EXPECT_FALSE(d.end);
  EXPECT_EQ(rig.memory.get<widgets::DragSt>(rig.id), nullptr);
}

// The mapping shapes of the callers, as a table of (offset, fine) -> value.
TEST(DragMaps, EachCallerShapeMapsTravelAsItsTableSays) {
  using namespace widgets::maps;
  using namespace param::maps;
  const dsp::ParamSpec freq{"freq", "Hz", "", 20.0, 20000.0, 1000.0};
  const dsp::ParamSpec gain{"gain", "dB", "", -24.0, 24.0, 0.0};
  struct Case {
    const char* owner;
    widgets::Map map;
    double start;
    // Pointer travel in points, with y growing downwards, so a negative dy is upwards.
    float dx, dy;
    bool fine;
    double want;
  };
  // The log position of 1000 Hz is ln 50 / ln 1000 = 0.566; a tenth more travel multiplies the
  // frequency by 1000^0.1, giving about 1995 Hz.
  const double f_up = 20.0 * std::pow(1000.0, std::log(1000.0 / 20.0) / std::log(1000.0) + 19.0 / 190.0);
  // Gain spans 48 dB, so 19 of 190 points give 4.8. On the square-root scale 25 sits at 0.5, and
  // half the travel more reaches 100. The integer field adds 165 / 110 = 1.5 to 3 and rounds 4.5
  // to 5. The note knob starts from 48, the step nearest 50, and 32 / 16 = 2 steps lead to 72.
  const Case cases[] = {
      {"standard knob, up 19 points", knob(gain), 0, 0, -19, false, 4.8},
      {"standard knob, Shift", knob(gain), 0, 0, -100, true, 4.8},
      {"standard knob, log row", knob(freq), 1000, 0, -19, false, f_up},
      {"standard knob, past the end", knob(gain), 20, 0, -190, false, 24},
      {"large central knob", knob(gain, 260, 1200), 0, 0, -26, false, 4.8},
      {"large central knob, Shift", knob(gain, 260, 1200), 0, 0, -120, true, 4.8},
      {"vertical slider up", slider(gain, true, 200), 0, 0, -50, false, 12},
      {"horizontal slider right", slider(gain, false, 200), 0, 50, 0, false, 12},
      {"horizontal slider, Shift", slider(gain, false, 200), 0, 50, 0, true, 2.4},
      {"scaled knob linear", scaled(Scale::Linear, 0, 10, 200), 5, 0, -20, false, 6},
      {"scaled knob log", scaled(Scale::Log, 1, 100, 200), 10, 0, -100, false, 100},
      {"scaled knob sqrt", scaled(Scale::Sqrt, 0, 100, 200), 25, 0, -100, false, 100},
      {"scaled knob, Shift travel 1000", scaled(Scale::Linear, 0, 10, 200), 5, 0, -100, true, 6},
      {"numeric field step 1, integer", offset(Axis::Y, 1.0 / 110, 1.0 / 400, true), 3, 0, -165, false, 5},
      {"percent field", offset(Axis::Y, 1.0 / 150, 1.0 / 600), 0.5, 0, -15, false, 0.6},
      {"percent field, Shift", offset(Axis::Y, 1.0 / 150, 1.0 / 600), 0.5, 0, -60, true, 0.6},
      {"matrix amount right", offset(Axis::X, 2.0 / 100, 0.4 / 100), 0, 10, 0, false, 0.2},
      {"knee handle right decreases", offset(Axis::X, -2.0 / 100, -2.0 / 100), 6, 10, 0, false, 5.8},
      {"frequency handle follows the axis", freq_handle(0, 300, 20, 20000), 200, 100, 0, false, 2000},
      {"ceiling handle floor", ceiling_handle(100, 1), 0, 0, 1000, false, 20 * std::log10(0.063)},
      {"resonance handle", resonance(), 1, 0, -100, false, std::exp(1.2)},
      {"note knob, up 32 points", stepped({36, 48, 60, 72}, 16), 50, 0, -32, false, 72},
      {"stepped knob, first of equals", stepped({1, 3, 3}, 22), 2, 0, -22, false, 3},
      {"stepped knob, Shift 60 per step", stepped({1, 2, 3, 4}, 22), 1, 0, -120, true, 3},
  };
  // The tolerance grows with the expected value, since results run from tenths to thousands: 2000
  // Hz may be off by 2e-6, values below 1 by 1e-9.
  for (const Case& c : cases) EXPECT_NEAR(c.map(c.start, c.dx, c.dy, c.fine), c.want, 1e-9 * std::max(1.0, std::fabs(c.want))) << c.owner;
}

}  // namespace
