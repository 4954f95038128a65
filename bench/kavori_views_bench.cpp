// The amp-capture panel's views: `derive` when nothing changed (a new stamp, so the state text
// is hashed) and when it rebuilds (the stamp and text change every frame) with a rig carrying
// the standard-size WaveNet capture; and the chart of a captured rig (record against tone), full
// and compact, painted into a headless frame's draw list. "frame_fraction" is the CPU time as
// a share of the 1/60 s frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "engine/kavori/cab/prior.h"
#include "engine/kavori/rig.h"
#include "panels/kavori/derived.h"
#include "panels/kavori/views.h"
#include "panels/ui/headless.h"
#include "tests/support/nam_fixtures.h"

namespace {

using kavori::Instrument;
using kavori::Rig;

void frame_fraction(benchmark::State& state) {
  state.counters["frame_fraction"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

Rig standard_nam_rig() {
  Rig r = Rig::starter(Instrument::Guitar, "crunch");
  r.nam = *kavori::nam::Capture::parse(kst::nam_fixture::standard_wavenet(), "/caps/standard.nam");
  r.name = r.nam->name;
  r.cab_db = kavori::cab::prior(false);
  return r;
}

void BM_KavoriDeriveUnchanged(benchmark::State& state) {
  model::Plugin m;
  m.instance_id = "plugin";
  m.state = standard_nam_rig().to_state();
  kavori::Derived d;
  uint64_t stamp = 0;
  kavori::derive(d, m, stamp);
  for (auto _ : state) benchmark::DoNotOptimize(kavori::derive(d, m, ++stamp));
  state.counters["state_bytes"] = double(m.state->size());
  frame_fraction(state);
}
BENCHMARK(BM_KavoriDeriveUnchanged)->Unit(benchmark::kMicrosecond);

void BM_KavoriDeriveRebuild(benchmark::State& state) {
  model::Plugin a, b;
  a.instance_id = b.instance_id = "plugin";
  Rig rig = standard_nam_rig();
  a.state = rig.to_state();
  rig.level_db = 1.5;
  b.state = rig.to_state();
  kavori::Derived d;
  uint64_t stamp = 0;
  for (auto _ : state) benchmark::DoNotOptimize(kavori::derive(d, ++stamp % 2 ? a : b, stamp));
  frame_fraction(state);
}
BENCHMARK(BM_KavoriDeriveRebuild)->Unit(benchmark::kMicrosecond);

void spectra_frames(benchmark::State& state, bool compact) {
  kavori::Derived d;
  d.ready = true;
  d.cab = kavori::cab::prior(false);
  d.report.emplace();
  for (int i = 0; i < 60; ++i) {
    d.report->target_env.push_back(-6.0f + 4.0f * std::sin(0.3f * float(i)));
    d.report->result_env.push_back(-7.0f + 3.5f * std::sin(0.3f * float(i) + 0.2f));
  }
  const ui::Rect r = compact ? ui::Rect{{10, 10}, {330, 90}} : ui::Rect{{26, 260}, {422, 566}};
  ui::Headless frame({1160, 718});
  for (auto _ : state) {
    ui::Ui u = frame.begin_frame({});
    kavori::spectra(u.painter(), r, d, compact);
    benchmark::DoNotOptimize(&frame.end_frame());
  }
  frame_fraction(state);
}

void BM_KavoriSpectraFull(benchmark::State& state) { spectra_frames(state, false); }
BENCHMARK(BM_KavoriSpectraFull)->Unit(benchmark::kMicrosecond);
void BM_KavoriSpectraCompact(benchmark::State& state) { spectra_frames(state, true); }
BENCHMARK(BM_KavoriSpectraCompact)->Unit(benchmark::kMicrosecond);

}  // namespace
