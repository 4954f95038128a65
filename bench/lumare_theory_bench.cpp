// The chord voicer per call in each style for its heaviest case (a 7-tone chord in 6 voices led
// from a 12-note previous voicing), and key parsing per call.
#include <benchmark/benchmark.h>

#include "engine/lumare/theory.h"
#include "engine/lumare/voicing.h"

namespace {

using namespace lumare::voicing;

void voice_bench(benchmark::State& state) {
  Chord c;  // C13 with a sharp eleventh
  const uint8_t semis[] = {0, 4, 7, 10, 14, 18, 21}, degrees[] = {1, 3, 5, 7, 9, 11, 13};
  const int8_t alts[] = {0, 0, 0, -1, 0, 1, 0};
  for (int i = 0; i < 7; ++i) c.semitones[i] = semis[i], c.degree[i] = degrees[i], c.alteration[i] = alts[i];
  c.count = 7;
  VoiceCfg cfg;
  cfg.lead = 1;
  cfg.style = Style(state.range(0));
  cfg.voices = 6;
  cfg.range_lo = 48;
  cfg.range_hi = 84;
  cfg.register_ = 64;
  cfg.bass = 1;
  Voiced prev;
  for (uint8_t n : {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67}) prev.notes.notes[prev.notes.count++] = n;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    Voiced v = voice(c, cfg, prev);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(voice_bench)->DenseRange(0, 6)->ArgName("style")->Unit(benchmark::kNanosecond);

void key_parse_bench(benchmark::State& state) {
  const char* texts[] = {"F#  dorian", "Bb", "A minor", "C harmonic_minor", "Eb Mixolydian"};
  size_t i = 0;
  for (auto _ : state) {
    auto key = lumare::theory::Key::parse(texts[i++ % 5]);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(key_parse_bench)->Unit(benchmark::kNanosecond);

}  // namespace
