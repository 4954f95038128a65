// One Ondril oscillator stack per 1024-frame block at 48 kHz in 16-frame control chunks, as a
// fraction of real time: the lightest (one copy, no warp) and the heaviest (16 copies in fm
// warp while the position moves, so every chunk crossfades two frames).
#include <benchmark/benchmark.h>

#include <array>

#include "engine/dsp/ondril/osc.h"
#include "engine/dsp/ondril/tables.h"

namespace {

namespace ov = dsp::ondril::voice;
constexpr uint32_t kFrames = 1024, kChunkFrames = 16;
constexpr float kRate = 48000.0f;

void run(benchmark::State& state, ov::OscParams p, uint32_t table_slot, bool moving) {
  const auto table = dsp::ondril::tables::get(table_slot);
  ov::Osc o;
  std::array<float, ov::kChunk> mod{};
  uint32_t mod_phase = 0;
  float pos = 0.0f;
  for (auto _ : state) {
    for (uint32_t done = 0; done < kFrames; done += kChunkFrames) {
      ov::Buses b{};
      if (p.warp == ov::Fm)
        mod_phase = ov::modulator_signal(*table, 0, p.freq * 1.5f, kRate, mod_phase, kChunkFrames, mod.data());
      if (moving) {
        pos = pos >= 1.0f ? 0.0f : pos + 0.003f;
        p.pos = pos;
      }
      ov::render_osc(o, p, *table, mod.data(), kChunkFrames, kRate, b);
      benchmark::DoNotOptimize(b[0].l.data());
    }
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OndrilOscUnison1Off(benchmark::State& state) {
  ov::OscParams p;
  p.freq = 220.0f;
  run(state, p, 1, false);
}
BENCHMARK(BM_OndrilOscUnison1Off);

void BM_OndrilOscUnison16FmMoving(benchmark::State& state) {
  ov::OscParams p;
  p.freq = 220.0f;
  p.unison = 16;
  p.warp = ov::Fm;
  p.warp_amt = 0.6f;
  p.mod_freq = 330.0f;
  run(state, p, 12, true);
}
BENCHMARK(BM_OndrilOscUnison16FmMoving);

}  // namespace
