// The tube EQ and bass enhancer panels: one headless frame at 1200 x 600 points painted into a
// recording painter, over the device's rows and a live tap whose rings take 800 new values of a
// sine mix every frame (1/60 s at 48 kHz), so the analysers transform each frame. Argument 0 is
// steady (the tube EQ's four curves and the bass enhancer's bars are cache hits); argument 1
// drags a hashed parameter every frame (`high_boost_db`: the (N + 1) x 4 section evaluations of
// the curves; `harmonics`: the bars); argument 2 is steady with rings that take nothing new, so
// the analysers stand idle and the time is the panel's own drawing. "frame_fraction" is the CPU
// time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/panel_frames.h"
#include "panels/fx/color/bassenh_panel.h"
#include "panels/fx/color/tubeeq_panel.h"

namespace {

template <class Draw>
void color_frames(benchmark::State& state, std::string_view id, size_t rings, std::string_view dragged, double lo,
                  double span, Draw draw) {
  bench_panels::DevicePanel d(id, rings);
  model::Plugin m{.instance_id = "plugin", .device_id = std::string(id)};
  const bool dragging = state.range(0) == 1, feeding = state.range(0) != 2;
  fx::FxMeters meters;
  meters.tap = d.tap;
  d.tap->store(1, 0.2f);
  int frame = 0;
  double phase = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        ++frame;
        d.drawer.now = frame / 60.0;
        for (int i = 0; i < (feeding || frame < 3 ? 800 : 0); ++i, phase += 1.0) {
          const float v = 0.4f * float(std::sin(phase * 0.0072)) + 0.1f * float(std::sin(phase * 0.131));
          for (auto& r : d.tap->rings) r->push(v);
        }
        if (dragging) d.host.values[std::string(dragged)] = lo + span * double(frame % 100) / 100.0;
      },
      [&](const ui::Ui& u) { draw(d.drawer, u, bench_panels::kPanel, m, meters); });
}

void BM_FxTubeEqPanelFrame(benchmark::State& state) {
  color_frames(state, "tubeeq", 2, "high_boost_db", 1, 8,
               [](auto& fx, const ui::Ui& u, ui::Rect r, const model::Plugin& m, fx::FxMeters& meters) {
                 fx::color::tubeeq_panel(fx, u, r, m, meters);
               });
}
BENCHMARK(BM_FxTubeEqPanelFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_FxBassEnhPanelFrame(benchmark::State& state) {
  float added = -90.0f;
  color_frames(state, "bassenh", 3, "harmonics", 0.1, 0.8,
               [&added](auto& fx, const ui::Ui& u, ui::Rect r, const model::Plugin& m, fx::FxMeters& meters) {
                 fx::color::bassenh_panel(fx, u, r, m, meters, added);
               });
}
BENCHMARK(BM_FxBassEnhPanelFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
