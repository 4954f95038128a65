// The toolkit's smoothed scroll delta: one wheel notch glides out over a few frames, the same
// way at any frame rate, and reaches the panels through the frame's input.
#include <gtest/gtest.h>

#include <cmath>

#include <imgui.h>

#include "panels/ui/context.h"
#include "panels/ui/headless.h"
#include "panels/ui/scroll.h"

namespace {

TEST(SmoothScroll, OneNotchGlidesOutAndAddsUpToFiftyPoints) {
  ui::ScrollSmoother s;
  const double dt = 1.0 / 60.0;
  const float first = s.step({0, 1}, dt).y;
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, 0.5f * ui::ScrollSmoother::kPointsPerNotch);
  float total = first;
  int frames = 1;
  while (s.pending().y != 0.0f && frames < 120) {
    total += s.step({}, dt).y;
    ++frames;
  }
  EXPECT_FLOAT_EQ(total, ui::ScrollSmoother::kPointsPerNotch);
  EXPECT_LT(frames, 30) << "a scroll must not creep on for half a second";
  EXPECT_EQ(s.step({}, dt).y, 0.0f);
}

TEST(SmoothScroll, NinetyPercentIsOutAfterATenthOfASecondAtAnyFrameRate) {
  for (int hz : {30, 60, 120, 144}) {
    ui::ScrollSmoother s;
    const double dt = 1.0 / hz;
    float out = s.step({0, -2}, dt).y;
    for (double t = dt; t < 0.1 - 1e-9; t += dt) out += s.step({}, dt).y;
    EXPECT_NEAR(out, -0.9f * 2 * ui::ScrollSmoother::kPointsPerNotch, 3.0f) << hz << " Hz";
  }
}

TEST(SmoothScroll, HorizontalNotchesAndNonNumbersAreHandledApart) {
  ui::ScrollSmoother s;
  s.step({1, NAN}, 1.0 / 60.0);
  EXPECT_GT(s.pending().x, 0.0f);
  EXPECT_EQ(s.pending().y, 0.0f);
  const ui::Vec2 v = s.step({}, std::nan(""));
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST(SmoothScroll, PanelsReadTheSmoothedDeltaFromTheFrameInput) {
  ui::Headless h({200, 100});
  ui::FrameInput in;
  in.pointer = ui::Vec2{50, 50};
  in.wheel = {0, 1};
  ui::Ui u = h.begin_frame(in);
  const float first = u.input().smooth_scroll.y;
  EXPECT_EQ(u.input().wheel.y, 1.0f);
  h.end_frame();
  in.wheel = {};
  ui::Ui v = h.begin_frame(in);
  const float second = v.input().smooth_scroll.y;
  h.end_frame();
  EXPECT_GT(first, 0.0f);
  EXPECT_GT(second, 0.0f) << "the rest of the notch arrives in later frames without a wheel event";
  EXPECT_LT(first + second, ui::ScrollSmoother::kPointsPerNotch);
}

// A hand-drawn list under the pointer takes the wheel; with `yield_to_layers` it leaves it to
// another layer (a drop-down list's window) over the pointer, and takes it again once that layer
// is gone. The clamp applies either way.
TEST(ListScroll, AnotherLayerOverThePointerTakesTheWheelWhenAsked) {
  struct Case {
    bool covered, yield;
    bool moves;
  };
  for (const Case& c : {Case{false, false, true}, Case{false, true, true}, Case{true, false, true},
                        Case{true, true, false}}) {
    SCOPED_TRACE(testing::Message() << "covered " << c.covered << " yield " << c.yield);
    ui::Headless h({300, 300});
    const ui::Rect list{{0, 0}, {300, 200}};
    float offset = 40;
    for (int f = 0; f < 3; ++f) {
      ui::FrameInput in;
      in.pointer = ui::Vec2{100, 100};
      in.wheel = {0, f == 2 ? -1.0f : 0.0f};  // a notch down in the last frame
      ui::Ui u = h.begin_frame(in);
      if (c.covered) {
        // A window of its own over the pointer, as an open drop-down list is.
        ImGui::SetNextWindowPos({60, 60});
        ImGui::SetNextWindowSize({120, 120});
        ImGui::Begin("over", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::End();
      }
      if (f == 2) ui::list_scroll(u, list, offset, 1000, {.yield_to_layers = c.yield});
      h.end_frame();
    }
    if (c.moves)
      EXPECT_GT(offset, 40.0f);
    else
      EXPECT_EQ(offset, 40.0f);
  }
}

}  // namespace
