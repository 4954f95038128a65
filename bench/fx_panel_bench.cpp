// The effect-panel dispatcher and the small knob: the panel list's lookup of an id (the
// dispatcher's own cost per frame), and a headless frame of twenty small knobs over the
// reverb's rows painted into a recording painter. "frame_fraction" is the CPU time as a share
// of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/dsp/registry.h"
#include "panels/fx/panel_list.h"
#include "panels/fx/space.h"
#include "panels/host/test_host.h"
#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"

namespace {

void frame_fraction(benchmark::State& state) {
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Finding the line of an id in the panel list (the last line, so every line is compared) and
// calling the empty visitor: the dispatcher's own cost per call.
void BM_FxPanelListLookup(benchmark::State& state) {
  const std::string_view id = fx::panel_ids().back();
  for (auto _ : state) {
    size_t line = 0;
    bool found = fx::with_panel(id, [&]<size_t I, class>() { line = I; });
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FxPanelListLookup);

void BM_FxTwentySmallKnobsFrame(benchmark::State& state) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("reverb");
  host::TestHost h;
  h.rows.assign(info->params.begin(), info->params.end());
  model::Plugin m{.instance_id = "plugin", .device_id = "reverb"};
  fx::FxUi fx_ui;
  fx::Fx<host::TestHost> drawer{0.0, h, nullptr, fx_ui, 0.0, true};
  ui::Headless frame({800, 400});
  ui::Recorder rec(&frame.fonts());
  ui::FrameInput in;
  in.pointer = ui::Vec2{40, 60};  // hovering the first knob
  const auto rows = info->params;
  for (auto _ : state) {
    ui::Ui base = frame.begin_frame(in);
    rec.clear();
    bool repaint = false;
    ui::Ui u(rec, base.memory(), base.input(), repaint, base.id());
    for (int k = 0; k < 20; ++k) {
      const dsp::ParamSpec& row = rows[size_t(k) % rows.size()];
      fx::space::sknob(drawer, u, m, row.name, "KNOB", ui::Color::hex(0x4FB3C8), 40.0f + 70.0f * float(k % 10),
                       60.0f + 120.0f * float(k / 10), 40.0f, fx::space::Taper::Linear, {}, k % 2 == 0);
    }
    frame.end_frame();
    benchmark::DoNotOptimize(rec.shapes().size());
  }
  frame_fraction(state);
}
BENCHMARK(BM_FxTwentySmallKnobsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
