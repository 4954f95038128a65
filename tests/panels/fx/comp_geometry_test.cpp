// The compressor panel's regions read back from the recorded frame, on a wide and a narrow
// panel: the transfer graph T = (V.x0, V.y0, V.x0 + s, V.y1 - 30) with s = min(V.y1 - 30 - V.y0,
// 0.42 V width), the history box from T.x1 + 8 to V.x1 - 42, the gain-reduction column from
// V.x1 - 34 to V.x1 with its meter 14 points wide about the column's centre, from 16 points below
// its top to 18 points above its bottom, and the THRESH handle's area 12 points wide about x(t).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/comp_panel.h"
#include "panels/theme/palette.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

std::vector<dsp::ParamSpec> comp_rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("compressor");
  std::vector<dsp::ParamSpec> rows(info->params.begin(), info->params.end());
  rows.push_back({"sc_external", "bool", "External sidechain", 0, 1, 0});
  return rows;
}

// The filled rectangles of the recorded frame with this rounding in the display colour.
std::vector<ui::Rect> wells(const ui::Recorder& rec, float rounding) {
  std::vector<ui::Rect> out;
  for (const Shape& s : rec.shapes())
    if (s.kind == Shape::Kind::RectFilled && s.radius == rounding && s.color == palette::kBackground)
      out.push_back({s.points[0], s.points[1]});
  return out;
}

void expect_rect(const ui::Rect& got, const ui::Rect& want, const char* what) {
  EXPECT_FLOAT_EQ(got.min.x, want.min.x) << what;
  EXPECT_FLOAT_EQ(got.min.y, want.min.y) << what;
  EXPECT_FLOAT_EQ(got.max.x, want.max.x) << what;
  EXPECT_FLOAT_EQ(got.max.y, want.max.y) << what;
}

TEST(FxCompGeometry, RegionsFromTheRecordedFrameOnWideAndNarrowPanels) {
  for (ui::Vec2 size : {ui::Vec2{1300, 676}, ui::Vec2{700, 520}}) {
    SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
    FakeHost host{comp_rows()};
    host.values["threshold_db"] = -24;
    host.values["ratio"] = 4;
    host.values["knee_db"] = 6;
    host.values["makeup_db"] = 0;
    model::Plugin model{.instance_id = "plugin", .device_id = "compressor"};
    fx::FxUi state;
    fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
    Rig rig{size};
    rig.record = true;
    const ui::Rect rect{{0, 0}, size};
    auto body = [&](const ui::Ui& u) { fx::dynamics::comp_panel(fx, u, rect, model, nullptr); };
    rig.frame(std::nullopt, false, body);

    ui::Recorder scratch;
    const ui::Rect v = fx::dynamics::frame(scratch, rect, 1).graph;
    const float bottom = v.max.y - 30;
    const float s = std::min(bottom - v.min.y, 0.42f * v.width());
    const ui::Rect t{{v.min.x, v.min.y}, {v.min.x + s, bottom}};
    const ui::Rect h{{t.max.x + 8, v.min.y}, {v.max.x - 42, bottom}};
    const std::vector<ui::Rect> boxes = wells(rig.rec, 4);
    ASSERT_GE(boxes.size(), 2u);
    expect_rect(boxes[0], t, "transfer graph");
    expect_rect(boxes[1], h, "history box");

    const float cx = v.max.x - 17;  // the column runs from V.x1 - 34 to V.x1
    const std::vector<ui::Rect> meters = wells(rig.rec, 2);
    ASSERT_EQ(meters.size(), 1u);
    expect_rect(meters[0], {{cx - 7, v.min.y + 16}, {cx + 7, bottom - 18}}, "gain-reduction meter");

    // The THRESH handle: a drag from 5 points right of x(-24 dB) moves the threshold, one from 7
    // points right does not.
    const float px = t.width() / 66.0f, xt = t.min.x + (-24 + 60) * px, y = (t.min.y + t.max.y) / 2 + 40;
    for (const auto& [dx, moves] : {std::pair{5.0f, true}, std::pair{7.0f, false}}) {
      SCOPED_TRACE(dx);
      host.values["threshold_db"] = -24;
      host.log.clear();
      const ui::Vec2 from{xt + dx, y};
      rig.frame(from, false, body);
      rig.frame(from, true, body);
      for (int i = 1; i <= 4; ++i) rig.frame(ui::Vec2{from.x + 4.0f * float(i), from.y}, true, body);
      rig.frame(ui::Vec2{from.x + 16, from.y}, false, body);
      rig.frame(std::nullopt, false, body);
      EXPECT_EQ(host.values["threshold_db"] != -24, moves) << host.values["threshold_db"];
    }
  }
}

}  // namespace
