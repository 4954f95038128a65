// The rig channel and its rate bridge, each run for one second of audio per iteration and
// reported as `rt`, the fraction of one core it takes in real time: the bridge with an identity
// network for a 44.1 kHz host and a 192 kHz host into 48 kHz; the channel at 48 kHz for the
// "linear", "crunch" and "high_gain" voicings (three stages is the heaviest, cabinet off); the
// cabinet FIR alone at 1024 and 2048 taps at 48 kHz and 8192 taps at 192 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/kavori/neural/infer/bridge.h"
#include "engine/kavori/rig/chan.h"

namespace {

std::vector<float> second_of(float rate) {
  std::vector<float> v(static_cast<size_t>(rate));
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0.3f * float(std::sin(0.031 * double(i)));
  return v;
}

void real_time(benchmark::State& state) {
  state.counters["rt"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

void BM_KavoriBridge(benchmark::State& state) {
  const float host = float(state.range(0));
  kavori::neural::infer::Bridge b(host, 48000.0f);
  const std::vector<float> in = second_of(host);
  float sink = 0;
  for (auto _ : state) {
    for (float x : in) sink += b.step(x, [](float v) { return v; });
    benchmark::DoNotOptimize(sink);
  }
  real_time(state);
}
BENCHMARK(BM_KavoriBridge)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);

void BM_KavoriChanTick(benchmark::State& state, const char* voicing) {
  const kavori::Voicing& v = kavori::voicing_of(kavori::Instrument::Guitar, voicing);
  kavori::rig::ChanParams p;
  p.drive_db = 30.0f;
  p.sag = 0.3f;
  p.tight_hz = 90.0f;
  p.cab_blend = 0.0f;
  kavori::rig::Chan ch(48000.0f);
  ch.configure(p, v, kavori::Instrument::Guitar);
  const std::vector<float> in = second_of(48000.0f);
  float sink = 0;
  for (auto _ : state) {
    for (float x : in) sink += ch.tick(p, v, x);
    ch.flush_biquads();
    benchmark::DoNotOptimize(sink);
  }
  real_time(state);
}
BENCHMARK_CAPTURE(BM_KavoriChanTick, linear, "linear")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KavoriChanTick, crunch, "crunch")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KavoriChanTick, high_gain, "high_gain")->Unit(benchmark::kMillisecond);

void BM_KavoriCabFir(benchmark::State& state) {
  const size_t taps = size_t(state.range(0));
  const float rate = float(state.range(1));
  kavori::rig::Fir fir;
  std::vector<float> k(taps);
  for (size_t i = 0; i < taps; ++i) k[i] = std::exp(-float(i) / float(taps / 8)) * 0.01f;
  fir.load(k);
  const std::vector<float> in = second_of(rate);
  float sink = 0;
  for (auto _ : state) {
    for (float x : in) sink += fir.run(x);
    benchmark::DoNotOptimize(sink);
  }
  real_time(state);
}
BENCHMARK(BM_KavoriCabFir)->Args({1024, 48000})->Args({2048, 48000})->Args({8192, 192000})->Unit(benchmark::kMillisecond);

}  // namespace
