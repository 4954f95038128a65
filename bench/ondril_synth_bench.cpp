// The Ondril synth per 1024-frame stereo block, as a fraction of real time (the median and the
// largest block over the run): the init patch with one note; 16 notes of three 8-copy
// oscillators through two lp24 filters; the heaviest setting (32 notes of three 16-copy
// oscillators in fm warp with the position modulated, ladder and formant filters, the rack's
// distortion at 4x in multiband, chorus, delay, shimmer and reverb) at 48 and 96 kHz; and an
// asleep block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/registry.h"

namespace {

using dsp::ParamMap;

ParamMap heaviest() {
  ParamMap m;
  for (int k = 1; k <= 3; ++k) {
    const std::string o = "osc" + std::to_string(k);
    m[o + "_on"] = 1;
    m[o + "_table"] = 12;
    m[o + "_unison"] = 16;
    m[o + "_warp"] = 6;
    m[o + "_warp_amt"] = 0.6;
    m[o + "_warp_src"] = k % 3;
  }
  m["voices"] = 32;
  m["filter1_on"] = 1, m["filter1_type"] = 7, m["filter2_on"] = 1, m["filter2_type"] = 9;
  m["mod1_src"] = 5, m["mod1_dst"] = double(*dsp::ondril::dest_id(*dsp::ondril::index("osc1_pos"))), m["mod1_amt"] = 0.4;
  m["lfo1_rate"] = 3;
  m["fx_dist_on"] = 1, m["fx_dist_quality"] = 2;
  for (const char* u : {"fx_chorus_on", "fx_delay_on", "fx_shimmer_on", "fx_reverb_on"}) m[u] = 1;
  m["fx_dist_bands"] = 1;  // multiband
  return m;
}

ParamMap sixteen() {
  ParamMap m;
  for (int k = 1; k <= 3; ++k) {
    const std::string o = "osc" + std::to_string(k);
    m[o + "_on"] = 1;
    m[o + "_unison"] = 8;
  }
  m["voices"] = 16;
  m["filter1_on"] = 1, m["filter1_type"] = 1, m["filter2_on"] = 1, m["filter2_type"] = 1;
  return m;
}

void run(benchmark::State& state, const ParamMap& m, int notes, float rate, bool asleep = false) {
  auto p = dsp::create("ondril");
  p->prepare(1024, rate);
  p->set_params(m);
  std::vector<float> l(1024), r(1024);
  std::vector<dsp::MidiEvent> on;
  for (int i = 0; i < notes; ++i) on.push_back({0, 0x90, uint8_t(36 + (i * 5) % 60), 100, 3});
  dsp::ProcessCtx ctx;
  if (!asleep) {
    ctx.events = on;
    p->process(l.data(), r.data(), 1024, ctx);
  }
  ctx.events = {};
  std::vector<double> times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    p->process(l.data(), r.data(), 1024, ctx);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(l.data());
  }
  const double block = 1024.0 / rate;
  std::sort(times.begin(), times.end());
  state.counters["rt_median"] = times.empty() ? 0 : times[times.size() / 2] / block;
  state.counters["rt_max"] = times.empty() ? 0 : times.back() / block;
}

void BM_OndrilInitOneNote(benchmark::State& s) { run(s, {}, 1, 48000); }
void BM_Ondril16Notes3x8Lp24(benchmark::State& s) { run(s, sixteen(), 16, 48000); }
void BM_OndrilHeaviest48k(benchmark::State& s) { run(s, heaviest(), 32, 48000); }
void BM_OndrilHeaviest96k(benchmark::State& s) { run(s, heaviest(), 32, 96000); }
void BM_OndrilAsleep(benchmark::State& s) { run(s, {}, 0, 48000, true); }
BENCHMARK(BM_OndrilInitOneNote);
BENCHMARK(BM_Ondril16Notes3x8Lp24);
BENCHMARK(BM_OndrilHeaviest48k)->Iterations(200);
BENCHMARK(BM_OndrilHeaviest96k)->Iterations(100);
BENCHMARK(BM_OndrilAsleep);

}  // namespace
