// The Zorvik sound parts, per sample: the voice's oversampled core (three oscillator values, one
// ladder step whose cutoff moves every sample, costing one exp2 and one tan, and two envelope
// advances) at 192 kHz; one half-band decimation; the tape delay and the spring together at the
// host rate (48 kHz). Each reports `per_sample`, the seconds per sample.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/dsp/zorvik/env.h"
#include "engine/dsp/zorvik/fx/halfband.h"
#include "engine/dsp/zorvik/fx/spring.h"
#include "engine/dsp/zorvik/fx/tape_delay.h"
#include "engine/dsp/zorvik/ladder.h"
#include "engine/dsp/zorvik/osc.h"

namespace {

using namespace dsp::zorvik;

constexpr int kBlock = 4096;

void per_sample(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
  // Seconds per sample, printed with an SI prefix ("12.5n" is 12.5 ns).
  state.counters["per_sample"] =
      benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ZorvikVoiceCore(benchmark::State& state) {
  constexpr float kRate = 192000.0f;
  osc::Osc o[3];
  const osc::Shape shapes[3] = {osc::shape_of(2, 0.5f, 0), osc::shape_of(3, 0.3f, 0), osc::shape_of(6, 0.5f, 0)};
  const float inc[3] = {110.0f / kRate, 110.6f / kRate, 55.0f / kRate};
  ladder::Ladder l;
  env::Env fenv, aenv;
  fenv.set({1, 320, 0.25f, 220, true}, kRate);
  aenv.set({1, 300, 1, 110, false}, kRate);
  fenv.note_on();
  aenv.note_on();
  float sweep = 0.0f, sink = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      float x = 0.0f;
      for (int k = 0; k < 3; ++k) {
        x += o[k].value(shapes[k], inc[k]);
        o[k].phase += inc[k];
        if (o[k].phase >= 1.0f) o[k].phase -= 1.0f;
      }
      const float fe = fenv.advance();
      const float ae = aenv.advance();
      sweep = sweep >= 4.0f ? 0.0f : sweep + 0.0001f;
      const double cutoff = 400.0 * std::exp2(double(sweep + 2.0f * fe));
      sink = l.step(0.3f * x, ladder::Ladder::coef(cutoff, kRate), 2.0, 0.5, 3) * ae;
      benchmark::DoNotOptimize(sink);
    }
  }
  per_sample(state);
}
BENCHMARK(BM_ZorvikVoiceCore);

void BM_ZorvikHalfBand(benchmark::State& state) {
  fx::HalfBand hb;
  float a = 0.1f, b = -0.2f;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      const float y = hb.process(a, b);
      a = b;
      b = 0.5f * y + 0.1f;
      benchmark::DoNotOptimize(b);
    }
  }
  per_sample(state);
}
BENCHMARK(BM_ZorvikHalfBand);

void BM_ZorvikTapeAndSpring(benchmark::State& state) {
  constexpr float kRate = 48000.0f;
  fx::TapeDelay d;
  fx::Spring s;
  d.prepare(kRate);
  s.prepare(kRate);
  const float tone = fx::tone_coef(3500, kRate);
  const float target = fx::delay_seconds(9, 350, 120) * kRate;
  const float damp = fx::Spring::damping(0.5), decay = fx::Spring::decay(0.5);
  uint32_t seed = 1;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float x = float(int32_t(seed)) * 2.3e-10f;
      float l, r;
      d.step(x, target, tone, 0.35f, 0.22f, l, r);
      s.step(l, r, damp, decay, 0.2f);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  per_sample(state);
}
BENCHMARK(BM_ZorvikTapeAndSpring);

}  // namespace
