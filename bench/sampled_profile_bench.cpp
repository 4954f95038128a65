// The playing profiles: time per fretted note-on on an eight-string instrument whose sustain
// has 16 legato transitions (the string cost and the transition search), and a stream of 1000
// notes per second through each profile as a fraction of real time at 48 kHz (the rendering
// left out: the profiles' own cost).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/dsp/sampled/profile/profiles.h"

namespace {

namespace load = dsp::sampled::load;
namespace voice = dsp::sampled::voice;
namespace profile = dsp::sampled::profile;

constexpr float kRate = 48000.0f;
constexpr uint8_t kOpens[8] = {28, 33, 38, 43, 48, 53, 57, 62};

// Articulation 0 sustain with a position on every string and fret, 1..16 legato transitions
// for it (hammer, pull, slide, none in turn) with the same positions, 17 a shift noise.
std::shared_ptr<load::Inst> eight_strings() {
  std::vector<std::vector<float>> ch{std::vector<float>(4800, 0.25f)};
  const auto pcm = dsp::tamblo::pcm::Pcm::encode(ch, kRate);
  auto inst = std::make_shared<load::Inst>();
  uint16_t id = 0;
  for (size_t a = 0; a < 18; ++a) {
    load::Art art;
    art.kind = a == 0 ? load::ArtKind::Sustain : a <= 16 ? load::ArtKind::Legato : load::ArtKind::Noise;
    art.via = load::ArtVia(a % 4);
    art.on = load::ArtOn::Shift;
    for (uint8_t s = 0; s < 8; ++s) {
      for (uint8_t f = 0; f <= 24; ++f) {
        load::Zone z;
        z.root = z.lo = z.hi = uint8_t(kOpens[s] + f);
        z.string = s;
        z.fret = f;
        z.from = int16_t(z.root - 1 - a % 3);
        load::Layer l;
        l.id = id++;
        load::Smp smp;
        smp.end = 4800;
        smp.pcm = {pcm, nullptr};
        l.smps.push_back(smp);
        z.layers.push_back(l);
        art.zones.push_back(z);
      }
      if (art.kind == load::ArtKind::Noise) break;
    }
    inst->arts.push_back(art);
  }
  inst->legato.assign(18, {});
  inst->releases.assign(18, {});
  inst->noises.assign(18, {17});
  for (size_t a = 1; a <= 16; ++a) inst->legato[0].push_back(a);
  for (size_t s = 0; s < 8; ++s) inst->opens[s] = kOpens[s];
  inst->strings = 8;
  inst->frets = 24;
  return inst;
}

struct Player {
  std::shared_ptr<load::Inst> inst = eight_strings();
  std::unique_ptr<voice::Voices> voices = std::make_unique<voice::Voices>();
  profile::PlayParams params;
  util::XorShift32 rng{0x2545F491u};
  profile::Profiles profiles;
  uint64_t now = 0;

  Player() { voices->sr = kRate; }
  profile::Cx cx() { return profile::Cx{*inst, *voices, params, rng, 0, now}; }
};

// Note-ons moving up and down the neck with the previous key held, so most of them run the
// legato test and many the transition search.
void BM_FrettedNoteOn(benchmark::State& state) {
  Player p;
  size_t i = 0;
  for (auto _ : state) {
    p.now += 4800;
    auto cx = p.cx();
    const int key = 40 + int(i * 5 % 31);
    p.profiles.fretted.note_on(cx, 0, key, 100);
    if (i % 4 == 3) p.profiles.fretted.note_off(cx, 0, key, 0);
    ++i;
  }
}

// One second of 1000 notes (a note-on and the previous note's note-off every 48 frames).
void stream(benchmark::State& state, size_t which) {
  Player p;
  profile::Profile& pr = p.profiles.at(which);
  for (auto _ : state) {
    for (int n = 0; n < 1000; ++n) {
      p.now += 48;
      auto cx = p.cx();
      pr.note_on(cx, 0, 40 + n * 7 % 40, 30 + n % 90);
      pr.note_off(cx, 0, 40 + (n + 999) * 7 % 40, 0);
    }
    benchmark::ClobberMemory();
  }
  state.counters["rt_fraction"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GenericStream1000(benchmark::State& state) { stream(state, 0); }
void BM_FrettedStream1000(benchmark::State& state) { stream(state, 1); }

BENCHMARK(BM_FrettedNoteOn);
BENCHMARK(BM_GenericStream1000);
BENCHMARK(BM_FrettedStream1000);

}  // namespace
