// The saturator panel: one headless frame at 820 x 480 points painted into a recording painter,
// over the device's rows and a tap with a steady input peak. "Steady" finds every curve in the
// cache; "DraggingDrive" moves `drive_db` every frame, so the transfer curve, both sines and the
// harmonic list (10 x 512 evaluations of the shaping curve) are rebuilt each time.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include "engine/dsp/registry.h"
#include "panels/fx/color/saturator_panel.h"
#include "panels/host/test_host.h"
#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"

namespace {

void saturator_frames(benchmark::State& state, bool drag) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("saturator");
  host::TestHost h;
  h.rows.assign(info->params.begin(), info->params.end());
  model::Plugin m{.instance_id = "plugin", .device_id = "saturator"};
  m.params = dsp::defaults_of(h.rows);
  fx::FxUi fx_ui;
  fx::FxMeters meters;
  fx::color::SatLevels levels;
  meters.tap = dsp::tap::FxTap::make(1, 64);
  meters.tap->store(0, 0.5f);
  meters.tap->store(2, 2.0f);
  meters.tap->store(3, -4.0f);
  fx::Fx<host::TestHost> drawer{0.0, h, nullptr, fx_ui, 0.0, true};
  ui::Headless frame({820, 480});
  ui::Recorder rec(&frame.fonts());
  ui::FrameInput in;
  in.pointer = ui::Vec2{200, 200};
  int step = 0;
  for (auto _ : state) {
    if (drag) h.values["drive_db"] = 6.0 + 0.1 * double(step++ % 200);
    ui::Ui base = frame.begin_frame(in);
    rec.clear();
    bool repaint = false;
    ui::Ui u(rec, base.memory(), base.input(), repaint, base.id());
    fx::color::saturator_panel(drawer, u, {{0, 0}, {820, 480}}, m, meters, levels);
    frame.end_frame();
    benchmark::DoNotOptimize(rec.shapes().size());
  }
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FxSaturatorPanelSteady(benchmark::State& state) { saturator_frames(state, false); }
BENCHMARK(BM_FxSaturatorPanelSteady)->Unit(benchmark::kMicrosecond);

void BM_FxSaturatorPanelDraggingDrive(benchmark::State& state) { saturator_frames(state, true); }
BENCHMARK(BM_FxSaturatorPanelDraggingDrive)->Unit(benchmark::kMicrosecond);

}  // namespace
