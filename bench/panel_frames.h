#pragma once
// Panel frame benchmarks: one headless frame at 1200 x 600 points per iteration, painted into a
// recording painter with the pointer resting at (300, 200). `feed` runs before each frame (the
// tap's writer); `draw` draws the panel. "frame_fraction" is the CPU time as a share of the
// 1/60 s frame.
#include <benchmark/benchmark.h>

#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"

namespace bench_panels {

inline constexpr ui::Rect kPanel{{0, 0}, {1200, 600}};

template <class Feed, class Draw>
void panel_frames(benchmark::State& state, Feed feed, Draw draw) {
  ui::Headless frame({1200, 600});
  ui::Recorder rec(&frame.fonts());
  ui::FrameInput in;
  in.pointer = ui::Vec2{300, 200};
  for (auto _ : state) {
    feed();
    ui::Ui base = frame.begin_frame(in);
    rec.clear();
    bool repaint = false;
    ui::Ui u(rec, base.memory(), base.input(), repaint, base.id());
    draw(u);
    frame.end_frame();
    benchmark::DoNotOptimize(rec.shapes().size());
  }
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace bench_panels
