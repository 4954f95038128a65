// The clipper panel: one headless frame at 1200 x 600 points painted into a recording painter,
// over the device's rows and a three-ring tap that a writer keeps filling; once with the shape
// changing every frame (the cached curve is rebuilt) and once with it still (the curve is
// reused). "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/dsp/registry.h"
#include "panels/fx/classic/clipper_panel.h"
#include "panels/host/test_host.h"
#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"

namespace {

void clipper_frames(benchmark::State& state, bool rebuild) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("clipper");
  host::TestHost h;
  h.rows.assign(info->params.begin(), info->params.end());
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "clipper";
  fx::FxUi fx_ui;
  fx::Fx<host::TestHost> drawer{0.0, h, h.shared_project, fx_ui, 0.0, true};
  fx::FxMeters meters;
  float input_level = 0.0f;
  meters.tap = dsp::tap::FxTap::make(3, 1024);
  ui::Headless frame({1200, 600});
  ui::Recorder rec(&frame.fonts());
  ui::FrameInput in;
  in.pointer = ui::Vec2{300, 200};
  int step = 0;
  const uint64_t built = fx::classic::CLIP_CURVE.builds;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k, ++step)
      for (auto& r : meters.tap->rings) r->push(0.6f + 0.4f * float(std::sin(step * 0.05)));
    meters.tap->store(0, 2.0f);
    meters.tap->store(1, 1.0f + 0.5f * float(std::sin(step * 0.05)));
    if (rebuild) h.values["shape"] = (step / 2) % 2 ? 0.3 : 0.31;
    ui::Ui base = frame.begin_frame(in);
    rec.clear();
    bool repaint = false;
    ui::Ui u(rec, base.memory(), base.input(), repaint, base.id());
    fx::classic::clipper_panel(drawer, u, {{0, 0}, {1200, 600}}, m, meters, input_level);
    frame.end_frame();
    benchmark::DoNotOptimize(rec.shapes().size());
  }
  state.counters["curve_builds"] =
      benchmark::Counter(double(fx::classic::CLIP_CURVE.builds - built), benchmark::Counter::kAvgIterations);
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FxClipperPanelFrameRebuild(benchmark::State& state) { clipper_frames(state, true); }
void BM_FxClipperPanelFrameReuse(benchmark::State& state) { clipper_frames(state, false); }
BENCHMARK(BM_FxClipperPanelFrameRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FxClipperPanelFrameReuse)->Unit(benchmark::kMicrosecond);

}  // namespace
