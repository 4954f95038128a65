// The amp-capture device "kavori": CPU per 1024-frame stereo block as a fraction of real time
// for the default crunch rig, a high-gain rig, a rig with the standard-size WaveNet capture
// (different left and right input: two networks, the heaviest setting), the same capture with
// identical sides (mono: one network), and the capture at a 44.1 kHz host (with its bridges);
// and the wall time of `set_state` for a structural change to the standard-size capture.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/noise.h"
#include "engine/kavori/rig/kavori.h"
#include "tests/support/nam_fixtures.h"

namespace {

using kavori::Instrument;
using kavori::Rig;

std::string standard_rig() {
  auto cap = kavori::nam::Capture::parse(kst::nam_fixture::standard_wavenet(), "/caps/standard.nam");
  return Rig::from_nam(*cap, Instrument::Guitar, kavori::CabChoice::On).to_state();
}

void run(benchmark::State& state, const std::string& rig_state, float rate, bool mono) {
  constexpr uint32_t kFrames = 1024;
  kavori::rig::Kavori k;
  k.prepare(kFrames, rate);
  k.set_state(rig_state);
  std::vector<float> src_l(kFrames * 8), src_r(kFrames * 8), l(kFrames), r(kFrames);
  uint32_t seed = 1;
  bench::fill_noise(seed, src_l.data(), src_l.size());
  bench::fill_noise(seed, src_r.data(), src_r.size());
  if (mono) src_r = src_l;
  dsp::ProcessCtx ctx;
  ctx.sample_rate = rate;
  size_t i = 0;
  for (auto _ : state) {
    std::copy_n(src_l.data() + (i % 8) * kFrames, kFrames, l.data());
    std::copy_n(src_r.data() + (i % 8) * kFrames, kFrames, r.data());
    ++i;
    k.process(l.data(), r.data(), kFrames, ctx);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_KavoriCrunch(benchmark::State& s) { run(s, Rig::starter(Instrument::Guitar, "crunch").to_state(), 48000, false); }
BENCHMARK(BM_KavoriCrunch)->Unit(benchmark::kMicrosecond);
void BM_KavoriHighGain(benchmark::State& s) {
  run(s, Rig::starter(Instrument::Guitar, "high_gain").to_state(), 48000, false);
}
BENCHMARK(BM_KavoriHighGain)->Unit(benchmark::kMicrosecond);
void BM_KavoriWaveNetStereo(benchmark::State& s) { run(s, standard_rig(), 48000, false); }
BENCHMARK(BM_KavoriWaveNetStereo)->Unit(benchmark::kMicrosecond);
void BM_KavoriWaveNetMono(benchmark::State& s) { run(s, standard_rig(), 48000, true); }
BENCHMARK(BM_KavoriWaveNetMono)->Unit(benchmark::kMicrosecond);
void BM_KavoriWaveNetAt44k(benchmark::State& s) { run(s, standard_rig(), 44100, false); }
BENCHMARK(BM_KavoriWaveNetAt44k)->Unit(benchmark::kMicrosecond);

void BM_KavoriSetStateToCapture(benchmark::State& state) {
  const std::string nam = standard_rig(), crunch = Rig::starter(Instrument::Guitar, "crunch").to_state();
  kavori::rig::Kavori k;
  k.prepare(1024, 48000);
  bool flip = false;
  for (auto _ : state) {
    k.set_state(flip ? crunch : nam);
    flip = !flip;
  }
}
BENCHMARK(BM_KavoriSetStateToCapture)->Unit(benchmark::kMillisecond);

}  // namespace
