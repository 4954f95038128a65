// The compact sample store: `Pcm::encode` throughput in MB/s of 32-bit float input (a 60 s
// stereo sample at 48 kHz), `Pcm::read` in nanoseconds per call at fractional positions, as a
// voice calls it once per stored channel per output frame, and `Pcm::read_run` in nanoseconds per
// stereo position, in runs of 64 positions as the voices take them.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/noise.h"
#include "engine/dsp/tamblo/pcm.h"

namespace {

using dsp::tamblo::pcm::Pcm;

std::vector<std::vector<float>> stereo_minute() {
  std::vector<std::vector<float>> in(2, std::vector<float>(size_t(48000) * 60));
  uint32_t seed = 3;
  for (auto& c : in) bench::fill_noise(seed, c.data(), c.size());
  return in;
}

void BM_PcmEncode(benchmark::State& state) {
  const auto in = stereo_minute();
  for (auto _ : state) {
    auto p = Pcm::encode(in, 48000.0f);
    benchmark::DoNotOptimize(p.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * in[0].size() * sizeof(float)));
}
BENCHMARK(BM_PcmEncode)->Unit(benchmark::kMillisecond);

// Both channels read at a pitch of 1.0137 frames per output frame, 4096 frames per iteration.
void BM_PcmRead(benchmark::State& state) {
  const auto p = Pcm::encode(stereo_minute(), 48000.0f);
  double pos = 0.25;
  const double end = double(p->frames) - 8.0;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < 4096; ++i) {
      sum += p->read(0, pos) + p->read(1, pos);
      pos += 1.0137;
      if (pos >= end) pos -= end;
    }
    benchmark::DoNotOptimize(sum);
  }
  // Seconds per call (shown with its SI prefix: "3.1n" is 3.1 ns).
  state.counters["per_read"] = benchmark::Counter(double(state.iterations()) * 4096 * 2,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PcmRead);

// Runs of 64 positions at a pitch of 1.0137, both channels of each position in one call.
void BM_PcmReadRun(benchmark::State& state) {
  const auto p = Pcm::encode(stereo_minute(), 48000.0f);
  double pos = 0.25;
  const double end = double(p->frames) - 100.0;
  double at[64];
  float l[64], r[64];
  for (auto _ : state) {
    for (int run = 0; run < 64; ++run) {
      for (double& x : at) {
        x = pos;
        pos += 1.0137;
      }
      if (pos >= end) pos -= end;
      p->read_run(at, 64, l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["per_position"] = benchmark::Counter(double(state.iterations()) * 64 * 64,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PcmReadRun);

}  // namespace
