// The Zorvik panel kit: one headless frame recording one bound knob (the full view draws about
// thirty), and the vector mark at 300 x 300 into a recording painter.
#include <benchmark/benchmark.h>

#include "bench/panel_frames.h"
#include "engine/dsp/zorvik/params.h"
#include "panels/theme/palette.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik_mark/mark.h"

namespace {

void BM_ZorvikKnobFrame(benchmark::State& state) {
  host::TestHost host;
  host.rows.assign(dsp::zorvik::PARAMS.begin(), dsp::zorvik::PARAMS.end());
  host.values["cutoff"] = 2400;
  model::Plugin model;
  model.instance_id = "plugin";
  bench_panels::panel_frames(state, [] {}, [&](const ui::Ui& u) {
    zorvik::rk(host, u, model, "cutoff", "CUTOFF", palette::kZorvikOrange, {300, 200}, 46, 0.7f, true);
  });
}
BENCHMARK(BM_ZorvikKnobFrame)->Unit(benchmark::kMicrosecond);

void BM_ZorvikMarkVector(benchmark::State& state) {
  ui::Recorder rec;
  for (auto _ : state) {
    rec.clear();
    zorvik_mark::vector(rec, {{0, 0}, {300, 300}});
    benchmark::DoNotOptimize(rec.shapes().size());
  }
}
BENCHMARK(BM_ZorvikMarkVector)->Unit(benchmark::kMicrosecond);

}  // namespace
