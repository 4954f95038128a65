// The Zorvik full view: one headless frame recording the whole synth at 1240 x 690, live with a
// key held and the sequencer running on its own tab, the envelopes and LFOs moving.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "engine/dsp/zorvik/params.h"
#include "panels/zorvik/full.h"

namespace {

void BM_ZorvikFullFrame(benchmark::State& state) {
  host::TestHost host;
  host.rows.assign(dsp::zorvik::PARAMS.begin(), dsp::zorvik::PARAMS.end());
  host.values["seq_on"] = 1;
  model::Plugin model;
  model.instance_id = "plugin";
  zorvik::ZorvikUi st;
  st.pattern_tab = true;
  std::shared_ptr<dsp::tap::FxTap> tap = dsp::tap::FxTap::make(1, 1024);
  tap->store(8, 1);
  tap->store(9, 60);
  tap->store(10, 67);
  tap->store(16, 1);
  float phase = 0;
  int frame = 0;
  bench_panels::panel_frames(
      state,
      [&] {
        phase += 0.05f;
        tap->store(2, 0.5f + 0.5f * std::sin(phase));
        tap->store(3, 0.5f + 0.5f * std::cos(phase));
        tap->store(4, 1200 * std::exp2(std::sin(phase)));
        tap->store(5, float((frame++ / 8) % 16));
        tap->store(11, std::sin(phase));
        tap->store(12, std::cos(0.3f * phase));
      },
      [&](const ui::Ui& u) { zorvik::zorvik_full(host, u, {{0, 0}, {1240, 690}}, model, st, tap.get(), true); },
      {1240, 690});
}
BENCHMARK(BM_ZorvikFullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
