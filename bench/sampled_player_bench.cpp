// The multi-sample player: CPU per 1024-frame stereo block at 48 kHz as a fraction of real time
// with 64 voices of a two-output, two-layer looped instrument, the tilt EQ on and the blend
// moving (the heaviest path), with one held note, and with eight held notes of one looped sine
// (one layer, one output: the cost of plain sample voices).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/sampled_inst.h"
#include "engine/dsp/sampled/player/player.h"

namespace {

namespace load = dsp::sampled::load;
using dsp::sampled::player::Sampler;

constexpr size_t kBlock = 1024;
constexpr float kRate = 48000.0f;

load::PcmPtr tone(double hz) {
  std::vector<std::vector<float>> ch(1, std::vector<float>(16384));
  for (size_t i = 0; i < ch[0].size(); ++i) ch[0][i] = float(0.3 * std::sin(2.0 * M_PI * hz * double(i) / kRate));
  return dsp::tamblo::pcm::Pcm::encode(ch, kRate);
}

std::shared_ptr<load::Inst> instrument(bool plain = false) {
  std::vector<load::Layer> layers;
  for (int l = 0; l < (plain ? 1 : 2); ++l) {
    load::Layer layer;
    layer.vel_lo = l == 0 ? 1 : 65;
    layer.vel_hi = l == 0 && !plain ? 64 : 127;
    layer.id = uint16_t(l);
    load::Smp s;
    s.pcm = {tone(220.0 + 10 * l), plain ? nullptr : tone(330.0 + 10 * l)};
    s.end = 16384;
    s.loop_span = std::pair<double, double>(4096, 16383);
    layer.smps.push_back(s);
    layers.push_back(layer);
  }
  return bench_sampled::one_zone(std::move(layers), plain ? 1 : 2);
}

void run(benchmark::State& state, int notes, bool heavy, bool plain = false) {
  Sampler s;
  s.prepare(kBlock, kRate);
  if (heavy) s.set_params({{"tone", 0.7}, {"blend", 0.5}});
  s.slot()->key.store(1);
  s.slot()->inst.publish(instrument(plain));
  std::vector<float> l(kBlock), r(kBlock);
  std::vector<dsp::MidiEvent> on;
  for (int i = 0; i < notes; ++i) {
    // 64 notes on 64 keys; the velocities cross the layer boundary, so both layers play.
    on.push_back({uint32_t(i), 0x90, uint8_t(32 + i), uint8_t(60 + i % 8), 3});
  }
  dsp::ProcessCtx ctx;
  ctx.events = on;
  s.process(l.data(), r.data(), kBlock, ctx);
  ctx.events = {};
  int i = 0;
  for (auto _ : state) {
    if (heavy) s.set_param_real(11, (i++ % 2) ? 0.2 : 0.8);  // the blend keeps moving
    s.process(l.data(), r.data(), kBlock, ctx);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SampledPlayer64(benchmark::State& state) { run(state, 64, true); }
void BM_SampledPlayer1(benchmark::State& state) { run(state, 1, false); }
BENCHMARK(BM_SampledPlayer64);
BENCHMARK(BM_SampledPlayer1);
void BM_SampledPlayerEightLoopedSines(benchmark::State& state) { run(state, 8, false, true); }
BENCHMARK(BM_SampledPlayerEightLoopedSines);

}  // namespace
