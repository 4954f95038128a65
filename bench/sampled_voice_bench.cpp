// The voice pool: CPU per 1024-frame stereo block at 48 kHz as a fraction of real time with all
// 64 voices sounding two velocity layers of two stereo outputs each, looping inside the loop
// crossfade (the heaviest path), and with one such voice (the cost per voice).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/sampled/voice/voice.h"

namespace {

namespace load = dsp::sampled::load;
namespace voice = dsp::sampled::voice;

constexpr size_t kBlock = 1024;
constexpr double kRate = 48000.0;

load::PcmPtr stereo_tone(double hz, size_t frames) {
  std::vector<std::vector<float>> ch(2, std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i) {
    ch[0][i] = float(0.4 * std::sin(2.0 * M_PI * hz * double(i) / kRate));
    ch[1][i] = float(0.3 * std::sin(2.0 * M_PI * hz * 1.003 * double(i) / kRate));
  }
  return dsp::tamblo::pcm::Pcm::encode(ch, float(kRate));
}

// Two layers of one stereo sample per output, each looping over its last 2048 frames, so that
// the crossfade (512 frames) runs for a quarter of the loop.
load::Inst instrument() {
  load::Inst inst;
  inst.arts.resize(1);
  load::Zone z;
  z.root = 60;
  z.lo = 0;
  z.hi = 127;
  for (int l = 0; l < 2; ++l) {
    load::Layer layer;
    layer.vel_lo = l == 0 ? 1 : 65;
    layer.vel_hi = l == 0 ? 64 : 127;
    layer.id = uint16_t(l);
    load::Smp s;
    s.pcm = {stereo_tone(220.0 + 10 * l, 8192), stereo_tone(330.0 + 10 * l, 8192)};
    s.end = 8192;
    s.loop_span = std::pair<double, double>(8192 - 2049, 8191);
    layer.smps.push_back(s);
    z.layers.push_back(layer);
  }
  inst.arts[0].zones.push_back(z);
  return inst;
}

void run(benchmark::State& state, size_t count) {
  const load::Inst inst = instrument();
  auto pool = std::make_unique<voice::Voices>();
  for (size_t i = 0; i < count; ++i) {
    voice::VoiceStart r;
    r.vel = 64.5f;  // both layers at equal power
    r.note = uint8_t(48 + i % 24);
    r.offset_ms = 1000.0f;  // from the middle: into the loop at once
    pool->start(inst, r);
  }
  std::vector<float> l(kBlock), r(kBlock);
  for (auto _ : state) {
    for (size_t v = 0; v < count; ++v) {
      // Held inside the crossfade, the heaviest path, every block.
      pool->voices[v].pos = 8191 - 500.0 + double(v);
      pool->render(v, inst, {0.6f, 0.4f}, l.data(), r.data(), kBlock);
    }
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SampledVoices64(benchmark::State& state) { run(state, 64); }
void BM_SampledVoice1(benchmark::State& state) { run(state, 1); }
BENCHMARK(BM_SampledVoices64);
BENCHMARK(BM_SampledVoice1);

}  // namespace
