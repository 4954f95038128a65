// The chord panel: `derive` when the model is unchanged (the fingerprint alone) and when it
// rebuilds (a parameter changed every iteration), and one whole panel frame with the default
// model at the editor's size 1100 x 720 and at 2400 x 1500, into a headless frame's draw list.
// "frame_fraction" is the CPU time as a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include "engine/dsp/registry.h"
#include "engine/lumare/state.h"
#include "panels/host/test_host.h"
#include "panels/lumare/panel.h"
#include "panels/ui/headless.h"

namespace {

void frame_fraction(benchmark::State& state) {
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

model::Plugin default_model() {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "lumare";
  m.state = lumare::default_state();
  for (const auto& r : dsp::builtin_info("lumare")->params) m.params[std::string(r.name)] = r.def;
  return m;
}

void BM_LumareDeriveUnchanged(benchmark::State& state) {
  const model::Plugin m = default_model();
  lumare::Derived d;
  lumare::derive(d, m);
  for (auto _ : state) {
    lumare::derive(d, m);
    benchmark::DoNotOptimize(d.fingerprint);
  }
}
BENCHMARK(BM_LumareDeriveUnchanged)->Unit(benchmark::kMicrosecond);

void BM_LumareDeriveRebuild(benchmark::State& state) {
  model::Plugin m = default_model();
  lumare::Derived d;
  double strum = 0;
  for (auto _ : state) {
    m.params["strum_ms"] = strum = strum < 100 ? strum + 1 : 0;
    lumare::derive(d, m);
    benchmark::DoNotOptimize(d.slots.data());
  }
}
BENCHMARK(BM_LumareDeriveRebuild)->Unit(benchmark::kMicrosecond);

void panel_frames(benchmark::State& state, float w, float h) {
  host::TestHost host;
  const dsp::BuiltinInfo* info = dsp::builtin_info("lumare");
  host.rows.assign(info->params.begin(), info->params.end());
  const model::Plugin m = default_model();
  lumare::LumareUi st;
  ui::Headless frame({w, h});
  ui::FrameInput in;
  in.pointer = ui::Vec2{w * 0.3f, h * 0.5f};
  for (auto _ : state) {
    ui::Ui u = frame.begin_frame(in);
    lumare::lumare_panel(host, u, {{0, 0}, {w, h}}, "plugin", m, st);
    benchmark::DoNotOptimize(&frame.end_frame());
  }
  frame_fraction(state);
}

void BM_LumarePanel1100x720(benchmark::State& s) { panel_frames(s, 1100, 720); }
BENCHMARK(BM_LumarePanel1100x720)->Unit(benchmark::kMicrosecond);
void BM_LumarePanel2400x1500(benchmark::State& s) { panel_frames(s, 2400, 1500); }
BENCHMARK(BM_LumarePanel2400x1500)->Unit(benchmark::kMicrosecond);

}  // namespace
