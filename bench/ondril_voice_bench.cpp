// One Ondril voice per 1024-frame block at 48 kHz in 16-frame control chunks, as a fraction of
// real time: the init patch, and the heaviest voice (three 16-copy oscillators in fm warp with
// the position moved by a per-note LFO, sub and digital noise on, ladder and formant filters,
// four envelopes and four per-voice LFOs in use).
#include <benchmark/benchmark.h>

#include <array>

#include "engine/dsp/ondril/voice/rows.h"
#include "engine/dsp/ondril/voice/voice.h"

namespace {

using namespace dsp::ondril;
namespace r = dsp::ondril::rows;
constexpr uint32_t kFrames = 1024, kChunkFrames = 16;
constexpr float kRate = 48000.0f;

void put(voice::Shared& s, uint32_t row, float v) {
  s.set[row] = v;
  s.effective[row] = v;
  s.normalised[row] = to_norm(row, v);
}

void run(benchmark::State& state, const voice::Shared& s) {
  voice::Voice v;
  v.filter1.prepare(kRate);
  v.filter2.prepare(kRate);
  v.start(s, 48, 0, 0.8f, 1, 12345, 48.0f);
  std::array<float, kFrames> l{}, rr{};
  for (auto _ : state) {
    if (v.state == voice::Voice::Free) v.start(s, 48, 0, 0.8f, 1, 12345, 48.0f);
    for (uint32_t at = 0; at < kFrames; at += kChunkFrames) v.render(s, &l[at], kChunkFrames, &rr[at], kChunkFrames);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OndrilVoiceInit(benchmark::State& state) { run(state, voice::Shared::defaults()); }
BENCHMARK(BM_OndrilVoiceInit);

void BM_OndrilVoiceHeaviest(benchmark::State& state) {
  voice::Shared s = voice::Shared::defaults();
  const auto table = tables::get(12);
  for (uint32_t k = 0; k < 3; ++k) {
    s.tables[k] = table;
    put(s, r::osc_row(k, r::osc::on), 1);
    put(s, r::osc_row(k, r::osc::unison), 16);
    put(s, r::osc_row(k, r::osc::warp), 6);
    put(s, r::osc_row(k, r::osc::warp_amt), 0.6f);
    put(s, r::osc_row(k, r::osc::warp_src), float((k + 1) % 3));
    s.warp_used[k] = true;
  }
  put(s, r::sub_on, 1);
  put(s, r::noise_on, 1);
  put(s, r::noise_type, 3);
  put(s, r::filter_row(0, r::filt::on), 1);
  put(s, r::filter_row(0, r::filt::type), 7);
  put(s, r::filter_row(1, r::filt::on), 1);
  put(s, r::filter_row(1, r::filt::type), 9);
  for (uint32_t n = 0; n < 4; ++n) {
    put(s, voice::lfo_row(n, r::lfo::poly), 1);
    s.lfo_used[n] = true;
    s.env_used[n] = true;
    s.note_slots[s.note_slot_count++] = {0.3f, uint16_t(r::osc_row(n % 3, r::osc::pos)), uint8_t(voice::SrcLfo1 + n), 0};
    s.note_slots[s.note_slot_count++] = {0.2f, uint16_t(r::filter_row(n % 2, r::filt::cutoff)),
                                         uint8_t(voice::SrcEnv1 + n), 0};
  }
  run(state, s);
}
BENCHMARK(BM_OndrilVoiceHeaviest);

}  // namespace
