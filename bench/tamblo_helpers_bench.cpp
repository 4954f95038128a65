// The drum panel's helpers: the waveform of a hit (10000 overview pairs in 1600 columns, and
// 1024 pairs in 400) into a recording painter, and the value texts of all 39 pad rows, per
// call in microseconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/dsp/tamblo/params.h"
#include "panels/tamblo/draw.h"
#include "panels/ui/recorder.h"

namespace {

namespace tb = panels::tamblo;

// Times two drawing helpers of the drum panel without a window. `decaying_hit` makes synthetic
// low/high pairs, the local `wave` draws them into a recorder once per iteration, and the last
// benchmark formats one value per pad row.
std::vector<std::pair<float, float>> decaying_hit(size_t n) {
  std::vector<std::pair<float, float>> pairs(n);
  for (size_t i = 0; i < n; ++i) {
    // Dividing by n gives every length the same decay, down to about 0.25% at the end. The sine
    // factor stays between 0.2 and 1, so v is positive and each pair keeps its low value below its
    // high one.
    const float v = std::exp(-6.0f * float(i) / float(n)) * (0.6f + 0.4f * float(std::sin(double(i) * 0.37)));
    pairs[i] = {-v, v * 0.95f};
  }
  return pairs;
}

void wave(benchmark::State& state, size_t pairs, float width) {
  const std::vector<std::pair<float, float>> p = decaying_hit(pairs);
  ui::Recorder rec;
  const auto fade = [](float f) { return 1.0f - 0.5f * f; };
  for (auto _ : state) {
    // Without this the recorder would gather the shapes of every iteration.
    rec.clear();
    tb::wave(rec, {{10, 10}, {10 + width, 130}}, p, fade, ui::Color::hex(0xF2B544), 1.4f);
    benchmark::DoNotOptimize(rec.shapes().size());
  }
}

// About 6.25 pairs fall on each column here, against 2.56 in the smaller case.
void BM_TambloWave10000PairsIn1600Columns(benchmark::State& state) { wave(state, 10000, 1600); }
BENCHMARK(BM_TambloWave10000PairsIn1600Columns)->Unit(benchmark::kMicrosecond);

void BM_TambloWave1024PairsIn400Columns(benchmark::State& state) { wave(state, 1024, 400); }
BENCHMARK(BM_TambloWave1024PairsIn400Columns)->Unit(benchmark::kMicrosecond);

void BM_TambloShowAll39Rows(benchmark::State& state) {
  for (auto _ : state)
    for (size_t r = 0; r < dsp::tamblo::kPadRows; ++r) {
      const dsp::ParamSpec& row = dsp::tamblo::PAD_PARAMS[r];
      // Takes a point 37% of the way through the row's range; a row from 0 to 100 would show 37.
      // One iteration covers all rows, so the reported time is for the whole set.
      benchmark::DoNotOptimize(tb::show(r, row.min + 0.37 * (row.max - row.min)));
    }
}
BENCHMARK(BM_TambloShowAll39Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
