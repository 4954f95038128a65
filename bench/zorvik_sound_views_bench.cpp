// The Zorvik sound cards: one headless frame recording the envelope card at 400 x 300 with both
// envelopes sounding, and the filter card in its full layout at 470 x 386, live, once with the
// engine's cutoff held (the response comes from the cache) and once with it modulated so that the
// response is recomputed every frame ("recomputed" is the share of frames that computed it).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/panel_frames.h"
#include "engine/dsp/zorvik/params.h"
#include "panels/zorvik/envelopes.h"
#include "panels/zorvik/filter.h"

namespace {

struct Sound {
  host::TestHost host;
  model::Plugin model;
  zorvik::ZorvikUi st;
  std::shared_ptr<dsp::tap::FxTap> tap = dsp::tap::FxTap::make(1, 1024);
  float phase = 0;
  Sound() {
    host.rows.assign(dsp::zorvik::PARAMS.begin(), dsp::zorvik::PARAMS.end());
    model.instance_id = "plugin";
    tap->store(4, 1800);
    tap->store(17, 0.4f);
  }
  void envelopes() {
    phase += 0.05f;
    tap->store(2, 0.5f + 0.5f * std::sin(phase));
    tap->store(3, 0.5f + 0.5f * std::cos(phase));
  }
  void sweep() {
    envelopes();
    tap->store(4, 1800 * std::exp2(2 * std::sin(6 * phase)));
  }
};

void BM_ZorvikEnvelopesFrame(benchmark::State& state) {
  Sound s;
  bench_panels::panel_frames(state, [&] { s.envelopes(); }, [&](const ui::Ui& u) {
    zorvik::qw_envelopes(s.host, u, {{0, 0}, {400, 300}}, s.model, s.tap.get());
  });
}
BENCHMARK(BM_ZorvikEnvelopesFrame)->Unit(benchmark::kMicrosecond);

void filter_frames(benchmark::State& state, bool sweep) {
  Sound s;
  bench_panels::panel_frames(state, [&] { sweep ? s.sweep() : s.envelopes(); }, [&](const ui::Ui& u) {
    zorvik::qw_filter(s.host, u, {{0, 0}, {470, 386}}, s.model, s.st, s.tap.get(), true, true);
  });
  state.counters["recomputed"] =
      double(s.st.filter_curve ? s.st.filter_curve->computed : 0) / double(std::max<int64_t>(state.iterations(), 1));
}

void BM_ZorvikFilterFullFrameCached(benchmark::State& state) { filter_frames(state, false); }
BENCHMARK(BM_ZorvikFilterFullFrameCached)->Unit(benchmark::kMicrosecond);

void BM_ZorvikFilterFullFrameRecomputed(benchmark::State& state) { filter_frames(state, true); }
BENCHMARK(BM_ZorvikFilterFullFrameRecomputed)->Unit(benchmark::kMicrosecond);

}  // namespace
