// Click, double-click and drag sensing of one widget over timed press/release sequences: each
// press-release on the widget is one click, the second press of a quick pair is also the double
// click, a drag is no click, and a release off the widget is none.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "panels/ui/headless.h"
#include "panels/ui/sense.h"

namespace {

// One scripted frame: the time since the frame before, where the pointer is, the button.
struct Step {
  double dt;
  float x, y;
  bool down;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
  int clicks, doubles, drag_starts, drag_stops;
};

constexpr double kFrame = 1.0 / 60.0;
// The box spans 80..120 on both axes; the pointer rests at its centre.
constexpr float kC = 100.0f;

std::vector<Step> press_release(double gap_before = kFrame, float x = kC, float y = kC) {
  return {{gap_before, x, y, true}, {kFrame, x, y, false}};
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> out{{kFrame, kC, kC, false}};
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  out.push_back({kFrame, kC, kC, false});
  out.push_back({kFrame, kC, kC, false});
  return out;
}

std::vector<Step> drag_to(float x, float y) {
  std::vector<Step> s{{kFrame, kC, kC, true}};
  for (int i = 1; i <= 8; ++i) s.push_back({kFrame, kC + (x - kC) * float(i) / 8, kC + (y - kC) * float(i) / 8, true});
  s.push_back({kFrame, x, y, false});
  return s;
}

const Case kCases[] = {
    {"single click", join({press_release()}), 1, 0, 0, 0},
    {"slow double click", join({press_release(), press_release(0.5)}), 2, 0, 0, 0},
    {"fast double click", join({press_release(), press_release()}), 2, 1, 0, 0},
    {"three quick presses", join({press_release(), press_release(), press_release()}), 3, 1, 0, 0},
    {"press, drag, release", join({drag_to(kC, kC - 40)}), 0, 0, 1, 1},
    {"press, drag off the widget, release", join({drag_to(kC + 60, kC)}), 0, 0, 1, 1},
    // Off the edge by less than the drag threshold: neither a click nor a drag.
    {"release just outside", join({{{kFrame, 118, kC, true}, {kFrame, 122, kC, true}, {kFrame, 122, kC, false}}}), 0, 0,
     0, 0},
    {"press outside, release on it", join({{{kFrame, 60, kC, true}, {kFrame, kC, kC, true}, {kFrame, kC, kC, false}}}), 0,
     0, 0, 0},
};

class SenseSequence : public ::testing::TestWithParam<Case> {};

TEST_P(SenseSequence, ReportsEachGestureOnce) {
  const Case& c = GetParam();
  ui::Headless h({200, 200});
  const ui::Rect box = ui::Rect::centred({kC, kC}, 40);
  int clicks = 0, doubles = 0, starts = 0, stops = 0;
  for (const Step& s : c.steps) {
    ui::FrameInput in;
    in.dt = s.dt;
    in.pointer = ui::Vec2{s.x, s.y};
    in.primary = s.down;
    ui::Ui u = h.begin_frame(in);
    const ui::Response r = ui::sense(u, box, u.make_id("sense_test", "box"));
    clicks += r.clicked;
    doubles += r.double_clicked;
    starts += r.drag_started;
    stops += r.drag_stopped;
    h.end_frame();
  }
  EXPECT_EQ(clicks, c.clicks);
  EXPECT_EQ(doubles, c.doubles);
  EXPECT_EQ(starts, c.drag_starts);
  EXPECT_EQ(stops, c.drag_stops);
}

INSTANTIATE_TEST_SUITE_P(Sequences, SenseSequence, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n;
                           for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

}  // namespace
