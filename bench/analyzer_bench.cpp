// The panel spectrum analyser's per-frame work: one update with 600 columns over the 8192-point
// spectrum of a ring that keeps growing (the transform runs), and one once the ring stands still
// (only the fall toward the floor).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "panels/kitx/analyzer.h"

namespace {

void fill(dsp::tap::TapRing& ring, size_t n, uint64_t& phase) {
  for (size_t i = 0; i < n; ++i, ++phase)
    ring.push(0.5f * float(std::sin(2 * std::numbers::pi * 997.0 * double(phase) / 48000.0)) +
              0.1f * float(std::sin(2 * std::numbers::pi * 5003.0 * double(phase) / 48000.0)));
}

void BM_AnalyzerUpdate600Columns(benchmark::State& state) {
  dsp::tap::TapRing ring(8192);
  uint64_t phase = 0;
  fill(ring, 8192, phase);
  kitx::Analyzer an;
  const kitx::FreqAxis axis{{{0, 0}, {600, 240}}, 16, 24000};
  for (auto _ : state) {
    ring.push(0.0f);  // new samples every frame keep the transform running
    an.update(ring, axis, 600, 48000, 1.0f / 60, 4.5f);
    benchmark::DoNotOptimize(an.levels().data());
  }
  // A frame is 1/60 s of real time.
  state.counters["frame_fraction"] =
      benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalyzerUpdate600Columns)->Unit(benchmark::kMicrosecond);

void BM_AnalyzerUpdateIdle(benchmark::State& state) {
  dsp::tap::TapRing ring(8192);
  uint64_t phase = 0;
  fill(ring, 8192, phase);
  kitx::Analyzer an;
  const kitx::FreqAxis axis{{{0, 0}, {600, 240}}, 16, 24000};
  for (int i = 0; i < 20; ++i) an.update(ring, axis, 600, 48000, 1.0f / 60, 0);
  for (auto _ : state) {
    an.update(ring, axis, 600, 48000, 1.0f / 60, 0);
    benchmark::DoNotOptimize(an.levels().data());
  }
}
BENCHMARK(BM_AnalyzerUpdateIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
