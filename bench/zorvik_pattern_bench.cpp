// The Zorvik pattern card: one headless frame recording the Sequencer tab at 492 x 296 with all
// 16 steps playing, accents and glides set and the playhead running through the pattern.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/panel_frames.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/synth.h"
#include "panels/zorvik/pattern.h"

namespace {

void BM_ZorvikPatternSeqFrame(benchmark::State& state) {
  host::TestHost host;
  host.rows.assign(dsp::zorvik::PARAMS.begin(), dsp::zorvik::PARAMS.end());
  model::Plugin model;
  model.instance_id = "plugin";
  zorvik::ZorvikUi st;
  st.pattern_tab = true;
  host.values["seq_on"] = 1;
  for (int n = 1; n <= 16; ++n) {
    const std::string s = "seq_s" + std::to_string(n);
    host.values[s + "_note"] = (n * 5) % 19 - 9;
    host.values[s + "_on"] = 1;
    host.values[s + "_accent"] = n % 3 == 0;
    host.values[s + "_glide"] = n % 4 == 1;
  }
  auto tap = dsp::tap::FxTap::make(1, 1024);
  tap->store(dsp::zorvik::synth::kWordGenRunning, 1);
  int frame = 0;
  bench_panels::panel_frames(state, [&] { tap->store(dsp::zorvik::synth::kWordStep, float(frame++ / 8 % 16)); },
                             [&](const ui::Ui& u) { zorvik::qw_pattern(host, u, {{0, 0}, {492, 296}}, model, st, tap.get()); },
                             {492, 296});
}
BENCHMARK(BM_ZorvikPatternSeqFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
