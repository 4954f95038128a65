// The drum voices alone (`render`) over 1024-frame stereo blocks at 48 kHz, as a fraction of real
// time (mean, p99, largest block): the heaviest setting (8 stereo mics, 80 voices crossfading two
// layers, 16 pads with EQ, compressor, transient shaper and drive, spans of 64 frames as if an
// event came every 64 frames), a typical one (3 mics, 20 voices, chains off, one span) and the
// typical one with decaying, low-passed pads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/device_bench.h"
#include "bench/noise.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"

namespace {

namespace tb = dsp::tamblo;
namespace kit = tb::kit;
using tb::sampler::Tamblo;

std::shared_ptr<const tb::pcm::Pcm> noise_pcm(uint32_t seed, bool two) {
  std::vector<std::vector<float>> ch(two ? 2 : 1, std::vector<float>(48000 * 4));
  for (auto& c : ch) bench::fill_noise(seed, c.data(), c.size());
  return tb::pcm::Pcm::encode(ch, 48000.0f);
}

std::shared_ptr<const kit::Kit> kit_of(size_t mics, bool stereo) {
  auto k = std::make_shared<kit::Kit>();
  std::vector<std::shared_ptr<const tb::pcm::Pcm>> pcms;
  for (size_t m = 0; m < mics; ++m) pcms.push_back(noise_pcm(uint32_t(m + 1), stereo));
  for (uint8_t n = 36; n < 52; ++n) {
    kit::Pad pad;
    pad.note = n;
    pad.layers.push_back(kit::Layer{{kit::Rr{pcms, {}, 4.0, 1.0f, 1.0f}}, 1, 63});
    pad.layers.push_back(kit::Layer{{kit::Rr{pcms, {}, 4.0, 0.8f, 1.0f}}, 64, 127});
    k->note_map[n] = uint16_t(k->pads.size());
    k->pads.push_back(pad);
  }
  for (size_t m = 0; m < mics; ++m) k->mic_ids.push_back(m);
  return k;
}

void run(benchmark::State& state, size_t mics, bool stereo, size_t voices, bool chains, uint32_t span,
         bool shaped = false) {
  auto t = std::make_unique<Tamblo>();
  t->prepare(1024, 48000.0f);
  const auto k = kit_of(mics, stereo);
  t->live_kit = kit::Held(k);
  for (uint8_t n = 36; n < 52; ++n) {
    tb::PadValues v;
    if (shaped) {
      v[tb::pad_row::decay_ms] = 400;
      v[tb::pad_row::lowpass_hz] = 9000;
    }
    if (chains) {
      v[21] = 4; v[23] = -3; v[30] = -24; v[31] = 4; v[35] = 4; v[36] = -2;
      v[tb::pad_row::drive] = 0.4; v[tb::pad_row::sat_type] = 2;
    }
    t->pad_rt[n] = tb::sampler::PadRt::from(v);
    t->chains[n].configure(t->pad_rt[n]);
  }
  auto start_all = [&] {
    for (size_t i = 0; i < voices; ++i) {
      auto& v = t->voices[i];
      v = {};
      v.active = true;
      v.note = uint8_t(36 + i % 16);
      v.pad_index = uint16_t(i % 16);
      v.layer_count = chains ? 2 : 1;
      v.layer_b = 1;
      v.gain_a = 0.7f;
      v.gain_b = 0.7f;
      v.vel_gain = 0.8f;
      v.step = 1.0 / 48000.0;
      v.end = 4.0;
      v.pan = {1.0f, 1.0f};
      v.lp_g = 3.7f;
      v.hp_g = 0.0013f;
    }
  };
  start_all();
  std::vector<float> l(1024), r(1024);
  std::vector<double> times;
  dsp::ProcessCtx ctx;
  size_t blocks = 0;
  for (auto _ : state) {
    // The samples last 4 s; decaying pads ring about half a second.
    if (++blocks % (shaped ? 20 : 150) == 0) start_all();
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    const double t0 = bench::thread_seconds();
    for (uint32_t at = 0; at < 1024; at += span) t->render(l.data() + at, r.data() + at, span, at, ctx);
    times.push_back((bench::thread_seconds() - t0) / (1024.0 / 48000.0));
    benchmark::DoNotOptimize(l.data());
  }
  std::sort(times.begin(), times.end());
  double mean = 0.0;
  for (double x : times) mean += x;
  state.counters["rt_mean"] = mean / double(times.size());
  state.counters["rt_p99"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["rt_max"] = times.back();
}

void BM_TambloRenderHeaviest(benchmark::State& state) { run(state, 8, true, 80, true, 64); }
BENCHMARK(BM_TambloRenderHeaviest);

void BM_TambloRenderTypical(benchmark::State& state) { run(state, 3, false, 20, false, 1024); }
BENCHMARK(BM_TambloRenderTypical);

// The typical setting with the pads shaped: a 400 ms decay and a low-pass at 9 kHz.
void BM_TambloRenderShaped(benchmark::State& state) { run(state, 3, false, 20, false, 1024, true); }
BENCHMARK(BM_TambloRenderShaped);

}  // namespace
