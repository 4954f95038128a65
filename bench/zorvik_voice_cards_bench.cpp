// The Zorvik voice cards: one headless frame recording the oscillator section at 330 x 300 and
// the modulation card at 380 x 300, live with a key held.
#include <benchmark/benchmark.h>

#include "bench/panel_frames.h"
#include "engine/dsp/zorvik/params.h"
#include "panels/zorvik/modulation.h"
#include "panels/zorvik/oscillators.h"

namespace {

// Each benchmark builds its own, so both start from phase 0 with the same tap words. The two
// lambdas hold it by reference, so it has to outlive the panel_frames call.
struct Voice {
  host::TestHost host;
  model::Plugin model;
  std::shared_ptr<dsp::tap::FxTap> tap = dsp::tap::FxTap::make(1, 1024);
  float phase = 0;
  Voice() {
    host.rows.assign(dsp::zorvik::PARAMS.begin(), dsp::zorvik::PARAMS.end());
    model.instance_id = "plugin";
    tap->store(8, 1);
    tap->store(9, 69.2f);
    tap->store(10, 57);
  }
  // Moves words 11 and 12 at different speeds so the drawn values keep changing: a cycle of word
  // 11 takes about 126 calls (2 pi / 0.05), one of word 12 about 419 (2 pi / 0.015).
  void feed() {
    phase += 0.05f;
    tap->store(11, std::sin(phase));
    tap->store(12, std::cos(phase * 0.3f));
  }
};

void BM_ZorvikOscillatorsFrame(benchmark::State& state) {
  Voice v;
  bench_panels::panel_frames(state, [&] { v.feed(); }, [&](const ui::Ui& u) {
    zorvik::qw_oscillators(v.host, u, {{0, 0}, {330, 300}}, v.model, v.tap.get(), true);
  });
}
BENCHMARK(BM_ZorvikOscillatorsFrame)->Unit(benchmark::kMicrosecond);

void BM_ZorvikModulationFrame(benchmark::State& state) {
  Voice v;
  bench_panels::panel_frames(state, [&] { v.feed(); }, [&](const ui::Ui& u) {
    zorvik::qw_modulation(v.host, u, {{0, 0}, {380, 300}}, v.model, v.tap.get());
  });
}
BENCHMARK(BM_ZorvikModulationFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
