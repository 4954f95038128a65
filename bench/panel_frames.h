#pragma once
// Panel frame benchmarks: one headless frame at 1200 x 600 points (or `size`) per iteration,
// painted into a recording painter with the pointer resting at (300, 200). `feed` runs before each frame (the
// tap's writer); `draw` draws the panel. "frame_fraction" is the CPU time as a share of the
// 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string_view>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/fx.h"
#include "panels/host/test_host.h"
#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"

namespace bench_panels {

inline constexpr ui::Rect kPanel{{0, 0}, {1200, 600}};

// An effect panel's world: the device's rows in a test host, the drawer over them and a tap of
// `rings` rings of 1024 values. `push` is the tap's writer: two values of a slow sine per ring.
struct DevicePanel {
  host::TestHost host;
  fx::FxUi ui;
  fx::Fx<host::TestHost> drawer{0.0, host, nullptr, ui, 0.0, true};
  std::shared_ptr<dsp::tap::FxTap> tap;
  int step = 0;

  DevicePanel(std::string_view id, size_t rings) : tap(dsp::tap::FxTap::make(rings, 1024)) {
    const dsp::BuiltinInfo* info = dsp::builtin_info(id);
    host.rows.assign(info->params.begin(), info->params.end());
  }
  void push() {
    for (int k = 0; k < 2; ++k, ++step)
      for (auto& r : tap->rings) r->push(0.4f + 0.3f * float(std::sin(step * 0.05)));
  }
};

template <class Feed, class Draw>
void panel_frames(benchmark::State& state, Feed feed, Draw draw, ui::Vec2 size = {1200, 600}) {
  ui::Headless frame(size);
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
