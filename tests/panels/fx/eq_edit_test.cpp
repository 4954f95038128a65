// Band editing on the EQ graph with scripted frames (pointer, buttons, modifiers, wheel, time):
// adding by double-click, the add's answer, drags of frequency, gain, Q and dynamic range with
// their send pace and gesture names, Alt to listen, scroll-wheel Q, Delete, and the four band
// operations. Every gesture the panel opens is ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/eq/band.h"
#include "panels/fx/eq/edit.h"
#include "panels/fx/eq/panel.h"
#include "panels/ui/cursor.h"
#include "panels/ui/headless.h"
#include "panels/widgets/gesture.h"
#include "tests/panels/fake_panel_host.h"

namespace {

using nlohmann::json;
using testing_host::Event;
namespace field = dsp::eq::field;
using dsp::eq::BandType;

// Bands are counted from 0 here and from 1 in parameter names: the type field of band 0 is
// "b1_type".
std::string nm(int band, int f) { return std::string(dsp::eq::band_name(band, f)); }

// The fake host with the frame time and a count of the sends.
struct Host : testing_host::FakeHost {
  // The fake host is given the equaliser's own parameter rows, so the names the panel sends are
  // ones it knows.
  Host() : FakeHost(std::vector<dsp::ParamSpec>(dsp::eq::rows().begin(), dsp::eq::rows().end())) {}
  // Time moves only when EqEdit::frame advances it, which makes send paces and time limits
  // repeatable.
  double t = 1.0;
  int sends = 0;

  double now() const { return t; }
  // Counts calls, not values: a send that carries both frequency and gain raises the count by one.
  void send(std::span<const std::pair<std::string_view, double>> pairs, std::optional<std::string_view> g) {
    ++sends;
    FakeHost::send(pairs, g);
  }

  // The values sent to `name`, in order, with their gesture names.
  std::vector<std::pair<double, std::optional<std::string>>> values_of(std::string_view name) const {
    // The second half of a pair is empty for a value sent without a gesture name. Entries keep the
    // log's order, so back() is where a drag ended.
    std::vector<std::pair<double, std::optional<std::string>>> out;
    for (const Event& e : log)
      if (e.kind == Event::Value && e.name == name) out.emplace_back(e.value, e.gesture);
    return out;
  }
};

// The tests fill this by position: {at, true} is a press, {at, false, true} a right press, and the
// wheel comes last. Inserting or reordering fields would change what those calls mean while still
// compiling.
struct Input {
  std::optional<ui::Vec2> at;
  bool primary = false, secondary = false, shift = false, alt = false, ctrl = false;
  float wheel = 0.0f;
};

Input held(bool alt, bool ctrl) {
  Input in;
  in.alt = alt;
  in.ctrl = ctrl;
  return in;
}

// Each test plays a user one frame at a time. set() and band() write straight into the host's
// values, as a change from elsewhere would, and leave no trace in the log; what the panel does
// itself shows up in host.log and host.requests. The panel, its UI state and the clock live on
// between frames, so the order of frames is part of each scenario. `axis` is built from `graph`
// and has to stay declared after it.
struct EqEdit : ::testing::Test {
  ui::Headless h{{820, 480}};
  Host host;
  model::Plugin model{"plugin", "eq", "EQ", std::nullopt, "", {}};
  fx::FxMeters meters;
  fx::FxUi ui;
  fx::eq::EqPanel eq;
  const ui::Rect graph = fx::eq::layout({{0, 0}, {820, 480}}).graph;
  const kitx::FreqAxis axis = fx::eq::freq_axis(graph);
  ui::Cursor cursor = ui::Cursor::Default;  // what the last frame asked for

  // One frame away from the graph first: the panel takes the instance id.
  void SetUp() override { idle({400, 5}); }

  void set(int band, int f, double v) { host.values[nm(band, f)] = v; }
  // Writes five fields and leaves the others, such as dynamic range and bypass, at what the host
  // already has.
  void band(int k, BandType type, double hz, double db, double q = 1.0) {
    set(k, field::on, 1);
    set(k, field::type, type.index());
    set(k, field::freq, hz);
    set(k, field::gain, db);
    set(k, field::q, q);
  }
  float x(double hz) const { return fx::eq::freq_x(axis, hz); }
  // Reads the panel's current range on each call, so a position is right only for the range in
  // force when it is computed.
  float y(double db) const { return fx::eq::GainAxis(graph, eq.range_db).y(db); }

  // Feeds one set of inputs through a complete frame. The clock moves on by 1/60 s only after
  // drawing, so the panel sees the time at which the frame began, and n calls take n/60 s.
  void frame(const Input& in) {
    ui::FrameInput f;
    f.pointer = in.at;
    f.primary = in.primary;
    f.secondary = in.secondary;
    f.shift = in.shift;
    f.alt = in.alt;
    f.ctrl = in.ctrl;
    f.wheel = {0.0f, in.wheel};
    const ui::Ui u = h.begin_frame(f);
    fx::draw_panel(eq, host, u, {{0, 0}, {820, 480}}, "plugin", model, meters, ui, 0.0, true,
                   std::make_shared<model::Project>());
    cursor = ui::wanted_cursor();
    h.end_frame();
    host.t += 1.0 / 60.0;
  }
  // Hovers without a button. It also serves to let time pass: 30 frames are half a second.
  void idle(ui::Vec2 at, int n = 1) {
    for (int i = 0; i < n; ++i) frame({at});
  }
  // Two presses 2/60 s apart on the same point. The hover before them puts the pointer in place
  // first, and the one after them gives the panel a frame with the button already up.
  void double_click(ui::Vec2 at) {
    idle(at);
    frame({at, true});
    frame({at});
    frame({at, true});
    frame({at});
    idle(at);
  }
  // A drag as a user makes it: hover, press, `steps` moves to `to`, release, one frame more.
  void drag(ui::Vec2 from, ui::Vec2 to, Input mods = {}, int steps = 10) {
    // `mods` is a copy, so one set of modifiers can carry the changing pointer and button through
    // the whole drag. The press happens at `from` before any move, so the drag starts on the
    // handle itself.
    mods.at = from;
    frame(mods);
    mods.primary = true;
    frame(mods);
    // The last step has f = 1 and lands on `to`, so the final value can be checked against the
    // target position.
    for (int i = 1; i <= steps; ++i) {
      const float f = float(i) / float(steps);
      mods.at = ui::Vec2{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
      frame(mods);
    }
    mods.primary = false;
    frame(mods);
    // Modifiers are let go one frame after the button, so the release itself is still seen with
    // them held.
    mods.alt = mods.ctrl = mods.shift = false;
    frame(mods);
  }
  // Every parameter's gestures are balanced: each begin has its end, and nothing is left open.
  void expect_balanced() const {
    // Counts begins less ends for each name. A begin must find 0 and an end must come back to 0,
    // so a nested begin fails, and so does an end with no begin, which would give -1.
    std::map<std::string, int> open;
    for (const Event& e : host.log) {
      if (e.kind == Event::Begin) {
        EXPECT_EQ(open[e.name]++, 0) << e.name << " begun twice";
      } else if (e.kind == Event::End) {
        EXPECT_EQ(--open[e.name], 0) << e.name << " ended without a begin";
      }
    }
    // The streamed part is evaluated only when the check fails, so begin() is dereferenced only
    // when the set has an element.
    EXPECT_TRUE(host.open.empty()) << *host.open.begin() << " is left open";
  }
};

TEST_F(EqEdit, DoubleClickingTheEmptyGraphAsksForTheBandTheFrequencyGives) {
  // The pointer lands on whole points (the toolkit floors it), so x 36.3 is x 36 and 19.9 Hz.
  const struct {
    float x;
    const char* type;
    double freq;
  } cases[] = {{36.3f, "low_cut", 19.9}, {136.0f, "low_shelf", 50}, {462.1f, "bell", 999},
               {732.6f, "high_shelf", 11900}, {776.7f, "high_cut", 17900}};
  for (const auto& c : cases) {
    // Each case must find its own request at index 0.
    host.requests.clear();
    double_click({c.x, y(0)});
    ASSERT_EQ(host.requests.size(), 1u) << c.x;
    const testing_host::FakeHost::Request& r = host.requests[0];
    EXPECT_EQ(r.key, "eq_band_add");
    EXPECT_EQ(r.name, "eq_band_add");
    EXPECT_EQ(r.args["type"], c.type) << c.x;
    EXPECT_EQ(r.args["freq"].get<double>(), c.freq) << c.x;
    EXPECT_EQ(r.args["target"], "plugin");
    EXPECT_EQ(r.args["plugin"], "plugin");
    // A cut is asked for with a slope and no gain, the other types in this table with a gain and
    // no slope.
    const bool cut = std::string(c.type).ends_with("_cut");
    EXPECT_EQ(r.args.contains("slope"), cut) << c.type;
    if (cut) {
      EXPECT_EQ(r.args["slope"], 24);
    }
    EXPECT_EQ(r.args.contains("gain"), !cut) << c.type;
  }
  // The panel only asks for the band; its values are not written from here, so no gesture may
  // appear in the log.
  EXPECT_TRUE(host.log.empty()) << "an add sends no parameter value itself";
}

TEST_F(EqEdit, DoubleClickGainsResetsAndNotches) {
  // 0.3 dB off the line at a range of 12 is below 0.48: a bell with gain 0; 3 dB off keeps it.
  double_click({x(1000), y(0.3)});
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].args["gain"].get<double>(), 0.0);
  double_click({x(1000), y(3.0)});
  ASSERT_EQ(host.requests.size(), 2u);
  // The gain comes in 0.1 dB steps and the pointer sits on whole points, so the value may be off
  // by one step. The extra 0.0001 absorbs rounding.
  EXPECT_NEAR(host.requests[1].args["gain"].get<double>(), 3.0, 0.1001);

  // On a bell at +4 dB: one one-shot gain 0 and no request; on a notch: nothing at all.
  host.requests.clear();
  band(1, BandType::bell, 1000, 4);
  band(2, BandType::notch, 4000, 0, 4);
  double_click({x(1000), y(4)});
  // The whole log is compared, so a second value or another parameter would fail too.
  EXPECT_EQ(host.log, (std::vector<Event>{{Event::Begin, nm(1, field::gain)},
                                          {Event::Value, nm(1, field::gain), 0.0},
                                          {Event::End, nm(1, field::gain)}}));
  host.log.clear();
  double_click({x(4000), y(0)});
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(host.requests.empty());
}

TEST_F(EqEdit, TheAnswerOfAnAddSelectsTheBandOrReportsTheError) {
  // Band 2 must be on before an answer may select it, and so must band 5, from which each case
  // starts.
  band(2, BandType::bell, 1000, 0);
  const struct {
    const char* what;
    // An empty answer means the host has no reply waiting, which has to be told apart from a reply
    // that names no valid band: the first keeps the selection, the second clears it.
    std::optional<commands::Outcome> answer;
    std::optional<uint32_t> selected;
    bool error;
  } cases[] = {
      {"band 3 is index 2", commands::Outcome::ok({{"band", 3}}), 2u, false},
      {"an error clears the selection", commands::Outcome::fail("all 24 bands are in use"), std::nullopt, true},
      {"no reply changes nothing", std::nullopt, 5u, false},
      {"band 0 is no band", commands::Outcome::ok({{"band", 0}}), std::nullopt, false},
      {"band 25 is no band", commands::Outcome::ok({{"band", 25}}), std::nullopt, false},
      {"a fraction is no band", commands::Outcome::ok({{"band", 2.5}}), std::nullopt, false},
      {"another answer", commands::Outcome::ok(json::array()), std::nullopt, false},
  };
  band(5, BandType::bell, 3000, 0);
  for (const auto& c : cases) {
    // The selection is put back each time, so that "cleared" and "left alone" give different
    // results in every case.
    eq.selected = 5;
    host.statuses.clear();
    if (c.answer) host.replies.insert_or_assign("eq_band_add", *c.answer);
    idle({400, 5});
    // Answers count bands from 1, so 3 selects index 2. 0, 25, 2.5 and an array clear the
    // selection without a message; only a failed outcome is reported.
    EXPECT_EQ(eq.selected, c.selected) << c.what;
    EXPECT_EQ(host.statuses.size(), c.error ? 1u : 0u) << c.what;
    if (c.error) {
      EXPECT_EQ(host.statuses[0], (std::pair<std::string, bool>{"all 24 bands are in use", true}));
    }
  }
}

TEST_F(EqEdit, AnAnswerArrivingBeforeTheDoubleClicksReleaseKeepsTheNewBandSelected) {
  const ui::Vec2 at{x(30), y(-5)};  // a low cut: its handle will sit on the 0 dB line, away from here
  idle(at);
  frame({at, true});
  frame({at});
  // The request goes out on the second press, which leaves the button still down when the answer
  // comes.
  frame({at, true});
  ASSERT_EQ(host.requests.size(), 1u);
  band(0, BandType::low_cut, 30, 0);  // the engine's edit and its answer arrive at once
  host.replies.insert_or_assign("eq_band_add", commands::Outcome::ok({{"band", 1}}));
  // This release belongs to the double-click. Taken as a click on an empty spot, it would clear
  // the selection the answer has just made.
  frame({at});
  idle(at, 2);
  EXPECT_EQ(eq.selected, 0u);
  // A click after it selects again.
  frame({at, true});
  frame({at});
  EXPECT_FALSE(eq.selected);
}

TEST_F(EqEdit, ABandDragSendsAtAPaceUnderOneGestureAndEndsIt) {
  band(0, BandType::bell, 1000, 0);
  const ui::Vec2 from{x(1000), y(0)};
  // Read before the drag, this is the number the drag's gesture will take.
  const uint64_t first = widgets::GESTURE.load();
  host.sends = 0;
  // 30 frames of moves at 60 frames a second: 0.5 s, so at most 16 sends (one per 0.033 s).
  drag(from, {x(1234.9), y(6)}, {}, 30);
  EXPECT_LE(host.sends, 16);
  // The lower bound catches a pace that is too slow, or a drag that sends only at its end.
  EXPECT_GE(host.sends, 10);
  const auto freqs = host.values_of(nm(0, field::freq));
  const auto gains = host.values_of(nm(0, field::gain));
  ASSERT_FALSE(freqs.empty());
  ASSERT_FALSE(gains.empty());
  const std::string name = widgets::gesture_name(first);
  for (const auto& v : freqs) EXPECT_EQ(v.second, name);
  for (const auto& v : gains) EXPECT_EQ(v.second, name);
  EXPECT_EQ(freqs.back().first, 1230.0) << "1234.9 Hz is truncated to 10 Hz steps";
  EXPECT_NEAR(gains.back().first, 6.0, 0.1001);
  // Rounding to one decimal must change nothing, which holds only for values already on the 0.1 dB
  // grid.
  EXPECT_EQ(std::round(gains.back().first * 10) / 10, gains.back().first) << "gain in 0.1 dB steps";
  // The drag also selects its band, and its state is gone after the release.
  EXPECT_EQ(eq.selected, 0u);
  EXPECT_FALSE(eq.drag);
  expect_balanced();

  // The next drag takes the next number; to the far left is the axis start, 16 Hz.
  host.log.clear();
  // The target lies far outside the panel, so the frequency is held at the axis start instead of
  // running on below it.
  drag({x(1230), y(6)}, {-300, y(6)});
  const auto left = host.values_of(nm(0, field::freq));
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(left.back().first, 16.0);
  EXPECT_EQ(left.back().second, widgets::gesture_name(first + 1));
  expect_balanced();
}

TEST_F(EqEdit, ScaleZeroMovesNoGainAndCtrlDragsQ) {
  band(0, BandType::bell, 1000, 0);
  host.values["scale"] = 0.0;
  // The pointer moves both ways, so the missing gain values come from the scale of 0 and not from
  // a purely sideways drag.
  drag({x(1000), y(0)}, {x(2000), y(0) - 100});
  EXPECT_TRUE(host.values_of(nm(0, field::gain)).empty());
  EXPECT_FALSE(host.values_of(nm(0, field::freq)).empty());
  expect_balanced();

  // Ctrl: only Q moves, by e^(0.012 x 100) for 100 points up; never beyond 0.05 .. 40.
  host.values["scale"] = 1.0;
  // 100 points up multiply Q by e^1.2, about 3.32. From 20 that would be 66.4, held at 40; from
  // 0.1, 200 points down give about 0.009, held at 0.05; 100 down from 1 give 0.301, sent as 0.3.
  const struct {
    double q;
    float dy;
    double want;
  } cases[] = {{1.0, -100, 3.32}, {20.0, -100, 40.0}, {0.1, 200, 0.05}, {1.0, 100, 0.3}};
  for (const auto& c : cases) {
    host.log.clear();
    set(0, field::q, c.q);
    set(0, field::freq, 1000);
    // The 40 points sideways are deliberate: without them the check that frequency stays silent
    // would prove nothing.
    drag({x(1000), y(0)}, {x(1000) + 40, y(0) + c.dy}, held(false, true));
    const auto qs = host.values_of(nm(0, field::q));
    ASSERT_FALSE(qs.empty()) << c.q;
    EXPECT_NEAR(qs.back().first, c.want, 1e-9) << c.q << " " << c.dy;
    EXPECT_TRUE(host.values_of(nm(0, field::freq)).empty()) << "Ctrl moves Q alone";
    expect_balanced();
  }
}

TEST_F(EqEdit, AltListensWhileTheDragRuns) {
  band(3, BandType::bell, 500, 0);
  const uint64_t g = widgets::GESTURE.load();
  drag({x(500), y(0)}, {x(800), y(3)}, held(true, false));
  const auto solo = host.values_of("solo_band");
  // One value to start listening and one to stop. The parameter counts bands from 1, so band index
  // 3 is sent as 4 and 0 means no band; both carry the name of the drag's own gesture.
  ASSERT_EQ(solo.size(), 2u);
  EXPECT_EQ(solo[0], (std::pair<double, std::optional<std::string>>{4.0, widgets::gesture_name(g)}));
  EXPECT_EQ(solo[1], (std::pair<double, std::optional<std::string>>{0.0, widgets::gesture_name(g)}));
  // The solo goes out with the band's first values, before any second one.
  std::vector<std::string> order;
  for (const Event& e : host.log)
    if (e.kind == Event::Value) order.push_back(e.name);
  const auto first_solo = std::find(order.begin(), order.end(), "solo_band");
  // Searching again from one past the first frequency value finds the second. The solo has to
  // stand before it.
  const auto second_freq = std::find(std::find(order.begin(), order.end(), nm(3, field::freq)) + 1, order.end(),
                                     nm(3, field::freq));
  EXPECT_LT(first_solo, second_freq);
  expect_balanced();
}

TEST_F(EqEdit, TheDynamicHandleDragsTheDynamicRange) {
  band(0, BandType::bell, 1000, 3);
  set(0, field::dyn_range, -6);
  // The dynamic handle is offered for the selected band only, so the selection has to be made
  // first.
  eq.selected = 0;
  // The handle sits at gain plus range, 3 - 6 = -3 dB. Moved to -9 dB, it leaves a range of -9 - 3
  // = -12. The move from 1000 to 1400 Hz along the way must have no effect.
  drag({x(1000), y(-3)}, {x(1400), y(-9)});
  const auto r = host.values_of(nm(0, field::dyn_range));
  ASSERT_FALSE(r.empty());
  EXPECT_NEAR(r.back().first, -12.0, 0.1001);
  EXPECT_TRUE(host.values_of(nm(0, field::freq)).empty());
  EXPECT_TRUE(host.values_of(nm(0, field::gain)).empty());
  expect_balanced();
}

TEST_F(EqEdit, TheCursorShowsWhatAPressWouldDrag) {
  band(0, BandType::bell, 1000, 3);
  set(0, field::dyn_range, -6);
  eq.selected = 0;
  idle({x(1000), y(3)});
  EXPECT_EQ(cursor, ui::Cursor::OpenHand);
  idle({x(1000), y(-3)});
  EXPECT_EQ(cursor, ui::Cursor::ResizeV) << "the selected band's dynamic handle";
  idle({x(100), y(0)});
  EXPECT_EQ(cursor, ui::Cursor::Default);
  // Hover, press, a short move to start the drag, then one that takes the pointer 300 points away
  // from the handle.
  frame({ui::Vec2{x(1000), y(3)}});
  frame({ui::Vec2{x(1000), y(3)}, true});
  frame({ui::Vec2{x(1000) + 30, y(3)}, true});
  frame({ui::Vec2{x(1000) + 300, y(3)}, true});
  EXPECT_EQ(cursor, ui::Cursor::Grabbing) << "wherever the pointer is while the drag runs";
  frame({ui::Vec2{x(1000) + 300, y(3)}});
}

TEST_F(EqEdit, ABandTurnedOffUnderTheDragEndsIt) {
  band(0, BandType::bell, 1000, 0);
  const ui::Vec2 from{x(1000), y(0)};
  idle(from);
  frame({from, true});
  for (int i = 1; i <= 4; ++i) frame({ui::Vec2{from.x + 10.0f * i, from.y}, true});
  // Without a running drag the rest of the test would pass for the wrong reason.
  ASSERT_TRUE(eq.drag);
  set(0, field::on, 0);  // the host turns the band off
  frame({ui::Vec2{from.x + 60, from.y}, true});
  EXPECT_FALSE(eq.drag);
  // Taken after the frame that ends the drag, because the closing gesture events are logged there.
  const size_t sent = host.log.size();
  // The button is still down and the pointer still moves; neither may revive the old drag or begin
  // another.
  for (int i = 0; i < 4; ++i) frame({ui::Vec2{from.x + 80.0f + 10.0f * i, from.y}, true});
  frame({ui::Vec2{from.x + 120, from.y}});
  EXPECT_EQ(host.log.size(), sent) << "nothing more reaches the band";
  expect_balanced();
}

TEST_F(EqEdit, ScrollWheelQSharesAGestureWhileTheChangesFollowWithinHalfASecond) {
  band(0, BandType::bell, 1000, 0);
  const ui::Vec2 at{x(1000), y(0)};
  idle(at);
  // One notch is handed out over about 0.2 s of frames; each call waits 0.33 s in all.
  auto notch = [&] {
    // One frame with the wheel turned, then 19 idle ones: 20 / 60 = 0.33 s in all.
    frame({at, false, false, false, false, false, 1.0f});
    idle(at, 19);
  };
  notch();
  const auto first = host.values_of(nm(0, field::q));
  ASSERT_FALSE(first.empty());
  // Turning the wheel by a positive amount raises Q.
  EXPECT_GT(first.back().first, 1.0);
  EXPECT_EQ(std::round(first.back().first * 100) / 100, first.back().first) << "Q in 0.01 steps";
  notch();  // its changes follow the first's within 0.5 s
  const auto second = host.values_of(nm(0, field::q));
  ASSERT_GT(second.size(), first.size());
  // The first and the last value carry the same name, so both notches ran under one gesture.
  EXPECT_EQ(second.front().second, second.back().second) << "one gesture";
  idle(at, 36);  // 0.6 s without a change ends the gesture ...
  EXPECT_TRUE(host.open.empty());
  notch();  // ... and the next change takes a new one
  const auto third = host.values_of(nm(0, field::q));
  ASSERT_GT(third.size(), second.size());
  EXPECT_NE(third.back().second, second.back().second);
  // The last gesture too is closed only by a pause, so more than half a second must pass before
  // the balance is checked.
  idle(at, 40);
  expect_balanced();
}

TEST_F(EqEdit, ClicksSelectAndTheRightClickRecordsTheMenuPoint) {
  band(0, BandType::bell, 1000, 6);
  const ui::Vec2 on{x(1000), y(6)};
  idle(on);
  // A press and release without a move selects the band under the pointer; the same on an empty
  // spot below clears the selection.
  frame({on, true});
  frame({on});
  EXPECT_EQ(eq.selected, 0u);
  idle({x(100), y(0)});
  frame({ui::Vec2{x(100), y(0)}, true});
  frame({ui::Vec2{x(100), y(0)}});
  EXPECT_FALSE(eq.selected);

  frame({ui::Vec2{x(2000), y(4)}, false, true});
  frame({ui::Vec2{x(2000), y(4)}});
  EXPECT_FALSE(eq.menu_band);
  // The menu point takes the frequency of the floored x. The gain is floored in y in the same way,
  // which its tolerance of 0.1 dB allows for.
  EXPECT_NEAR(eq.menu_freq, axis.f_of(std::floor(x(2000))), 1e-6);  // on whole points
  EXPECT_NEAR(eq.menu_gain, 4, 0.1);
  frame({on, false, true});
  frame({on});
  // On a handle the right click records the band and also selects it; nothing was selected before.
  EXPECT_EQ(eq.menu_band, 0u);
  EXPECT_EQ(eq.selected, 0u);
}

TEST_F(EqEdit, DeleteRemovesTheSelectedBandOnlyJustAfterTheGraphWasHovered) {
  band(2, BandType::bell, 1000, 3);
  // Calls the key handler directly, without a frame, so the clock stands still and the ages set
  // below are exact.
  auto press_delete = [&] {
    return fx::delete_key(eq, host, "plugin", model, ui, 0.0, true, std::make_shared<model::Project>());
  };
  // The hover counts as recent at 0.2 s and no longer at 0.3 s. `solo` holds the listened band
  // counted from 1, so 3 is the selected index 2 and 5 is some other band.
  const struct {
    const char* what;
    double age;
    double solo;
    bool removed;
  } cases[] = {{"0.2 s after the hover", 0.2, 0, true},
               {"0.3 s after it", 0.3, 0, false},
               {"the listened band", 0.1, 3, true},
               {"another band listened", 0.1, 5, true}};
  for (const auto& c : cases) {
    host.log.clear();
    host.values["solo_band"] = c.solo;
    eq.selected = 2;
    // Setting the time of the last hover directly stands in for hover frames.
    eq.last_hover = host.t - c.age;
    EXPECT_EQ(press_delete(), c.removed) << c.what;
    std::vector<std::string> names;
    for (const Event& e : host.log)
      if (e.kind == Event::Value) names.push_back(e.name + "=" + std::to_string(int(e.value)));
    std::vector<std::string> want;
    // Removing a band turns it off and also clears its bypass and dynamic range. Listening is
    // switched off only if it was on this very band, so another band's solo survives.
    if (c.removed) want = {nm(2, field::on) + "=0", nm(2, field::bypass) + "=0", nm(2, field::dyn_range) + "=0"};
    if (c.removed && c.solo == 3) want.push_back("solo_band=0");
    // Both lists are sorted because the order of these values is not part of what is checked.
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << c.what;
    EXPECT_EQ(eq.selected.has_value(), !c.removed) << c.what;
    expect_balanced();
  }
  // Another device, a selection outside the bands, or none: nothing.
  eq.last_hover = host.t;
  model.device_id = "gate";
  eq.selected = 2;
  EXPECT_FALSE(press_delete());
  model.device_id = "eq";
  // There are 24 bands, so index 30 must be refused before it is used to look up a name.
  eq.selected = 30;
  EXPECT_FALSE(press_delete());
  eq.selected.reset();
  EXPECT_FALSE(press_delete());
  // The project reference is handed back on every path.
  auto project = std::make_shared<model::Project>();
  eq.selected = 2;
  fx::delete_key(eq, host, "plugin", model, ui, 0.0, true, project);
  // A count of 1 means that only this test still holds the project after the call.
  EXPECT_EQ(project.use_count(), 1);
}

TEST_F(EqEdit, TypeChangesSendTheirDefaults) {
  // The band operations need no drawn frame; this context has just the clock, the host and the UI
  // state.
  fx::Fx<Host> fx{host.t, host, nullptr, ui, 0.0, true};
  dsp::eq::BandCfg cfg;
  const struct {
    BandType from, to;
    std::map<std::string, double> sent;
  } cases[] = {
      {BandType::bell, BandType::low_cut, {{"b1_type", 3}, {"b1_q", 0.7071067811865476}, {"b1_slope", 24}}},
      {BandType::low_cut, BandType::high_cut, {{"b1_type", 4}}},
      {BandType::bell, BandType::tilt, {{"b1_type", 7}, {"b1_q", 0.5}}},
      {BandType::bell, BandType::notch, {{"b1_type", 5}}},
      {BandType::high_cut, BandType::bell, {{"b1_type", 0}, {"b1_q", 1.0}}},
      {BandType::bell, BandType::bell, {}},
  };
  for (const auto& c : cases) {
    host.log.clear();
    cfg.type = c.from;
    fx::eq::eq_set_type(fx, 0, cfg, c.to);
    std::map<std::string, double> sent;
    for (const Event& e : host.log)
      if (e.kind == Event::Value) {
        sent[e.name] = e.value;
        EXPECT_FALSE(e.gesture) << "one-shot";
      }
    // Comparing whole maps also catches a field that should have been left alone.
    EXPECT_EQ(sent, c.sent) << int(c.from.index()) << " -> " << int(c.to.index());
  }
}

TEST(EqFields, TheFieldWriterAndTheSteps) {
  json o = json::object();
  // The second write to the same field replaces the first. A value that is not a number is stored
  // as null under its key, while band 24 and field 10 lie outside the tables and add nothing.
  fx::eq::eq_put_field(0, o, field::dyn_thresh, -30);
  fx::eq::eq_put_field(0, o, field::dyn_thresh, -31);
  fx::eq::eq_put_field(23, o, field::bypass, 1);
  fx::eq::eq_put_field(1, o, field::gain, std::nan(""));
  fx::eq::eq_put_field(24, o, field::gain, 1);
  fx::eq::eq_put_field(0, o, 10, 1);
  EXPECT_EQ(o, json({{"b1_dyn_thresh", -31.0}, {"b24_bypass", 1.0}, {"b2_gain", nullptr}}));

  // The null is dropped by the send; a band index of 24 sends nothing.
  Host host;
  fx::FxUi ui;
  fx::Fx<Host> fx{1.0, host, nullptr, ui, 0.0, true};
  // The infinite gain drops out and the Q beside it still goes, so one bad value does not hold
  // back the rest.
  fx::eq::eq_set(fx, 1, {{field::gain, std::numeric_limits<double>::infinity()}, {field::q, 2.0}});
  fx::eq::eq_set(fx, 24, {{field::q, 2.0}});
  EXPECT_EQ(host.log, (std::vector<Event>{{Event::Begin, "b2_q"}, {Event::Value, "b2_q", 2.0}, {Event::End, "b2_q"}}));

  // Steps grow with the frequency: 0.1 Hz below 100, 1 below 1000, 10 below 10000 and 100 above.
  // Dragging truncates and adding rounds, so 1235 gives 1230 and 1240. Both are held within 10 to
  // 30000 Hz.
  const struct {
    double hz, dragged, added;
  } steps[] = {{5, 10, 10},          {16.04, 16, 16},     {99.96, 99.9, 100},  {123.45, 123, 123},
               {999.5, 999, 1000},   {1234.9, 1230, 1230}, {1235, 1230, 1240}, {12345, 12300, 12300},
               {18050, 18000, 18100}, {40000, 30000, 30000}};
  for (const auto& s : steps) {
    EXPECT_EQ(fx::eq::drag_freq(s.hz), s.dragged) << s.hz;
    EXPECT_EQ(fx::eq::add_freq(s.hz), s.added) << s.hz;
  }
  // Truncation goes towards zero; flooring would give -1.3.
  EXPECT_EQ(fx::eq::truncate_to(-1.27, 0.1), -1.2);
  // At the graph's exact abscissas of 20 Hz, 50 Hz, 1 kHz, 12 kHz and 18 kHz (820-point panel).
  const kitx::FreqAxis axis = fx::eq::freq_axis(fx::eq::layout({{0, 0}, {820, 480}}).graph);
  // The same abscissas as in the double-click test, here without the pointer's flooring: 36.3
  // gives 20 Hz, where the whole point 36 gave 19.9.
  const struct {
    float x;
    double freq;
  } exact[] = {{36.3f, 20}, {136.0f, 50}, {462.1f, 1000}, {732.6f, 12000}, {776.7f, 18000}};
  for (const auto& e : exact) EXPECT_EQ(fx::eq::add_freq(axis.f_of(e.x)), e.freq) << e.x;
  // The gain of 44.44 is held at 30. A tilt carries a gain but no slope, and the notch below
  // carries neither.
  const json tilt = fx::eq::add_args("plugin", {"inst", "eq", "EQ", std::nullopt, "", {}}, BandType::tilt, 2000, 44.44);
  EXPECT_EQ(tilt, json({{"target", "plugin"}, {"plugin", "inst"}, {"freq", 2000.0}, {"type", "tilt"}, {"gain", 30.0}}));
  const json notch = fx::eq::add_args("plugin", {"inst", "eq", "EQ", std::nullopt, "", {}}, BandType::notch, 2000, 4);
  EXPECT_FALSE(notch.contains("gain"));
  EXPECT_FALSE(notch.contains("slope"));
}

}  // namespace
