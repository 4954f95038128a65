// Envelopes, LFOs and parameter curves of the Ondril synth: stage times and levels as the
// envelope outputs them, LFO shapes and rates against tempo, song-locked phase, and the value
// curve that turns modulated positions back into each row's units.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/ondril/env.h"
#include "engine/dsp/ondril/lfo.h"
#include "engine/dsp/ondril/meta.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/tempo/tempo_map.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace od = dsp::ondril;
using od::voice::Env;
using od::voice::EnvSettings;
using od::voice::Lfo;
using od::voice::LfoChunk;
using od::voice::LfoSettings;

using Rows = std::array<float, od::kRows>;

// Every row at its default.
Rows defaults() {
  Rows r{};
  for (uint32_t i = 0; i < od::kRows; ++i) r[i] = float(od::PARAMS[i].def);
  return r;
}
uint32_t row(std::string_view name) { return *od::index(name); }

Env in_stage(uint8_t stage, float level = 0.0f) {
  Env e;
  e.stage = stage;
  e.level = level;
  e.start = level;
  return e;
}

TEST(OndrilEnvelope, StageLevelsAndTimes) {
  struct Case {
    const char* what;
    Env env;
    EnvSettings s;
    float dt_ms;
    float level;
    uint8_t stage;
  };
  EnvSettings fast{0, 0, 100, 0.5f, 100, 0, 0, 0};
  EnvSettings curved = fast;
  curved.release_curve = 0.5f;
  Env started;
  started.start_note();
  const Case cases[] = {
      // Attack and hold of 0 take 0.01 ms each: the other 0.99 ms of the step are decay.
      {"attack 0, hold 0: decay in the same call", started, fast, 1.0f, 1.0f - 0.5f * 0.99f / 100.0f, Env::Decay},
      {"sustain 0.5, linear decay halfway", in_stage(Env::Decay, 1), fast, 50.0f, 0.75f, Env::Decay},
      {"decay reaches the sustain", in_stage(Env::Decay, 1), fast, 100.0f, 0.5f, Env::Sustain},
      {"release from 0.5, linear, halfway", in_stage(Env::Release, 0.5f), fast, 50.0f, 0.25f, Env::Release},
      {"release curve 0.5 from 1, halfway", in_stage(Env::Release, 1), curved, 50.0f, 0.18243f, Env::Release},
      {"release ends in off", in_stage(Env::Release, 0.5f), fast, 100.0f, 0.0f, Env::Off},
      {"sustain follows the setting", in_stage(Env::Sustain, 0.5f), EnvSettings{0, 0, 1, 0.3f, 1, 0, 0, 0}, 1.0f, 0.3f,
       Env::Sustain},
      {"off stays silent", in_stage(Env::Off, 0.7f), fast, 10.0f, 0.0f, Env::Off},
      {"linear attack halfway", started, EnvSettings{10, 0, 100, 1, 100, 0, 0, 0}, 5.0f, 0.5f, Env::Attack},
  };
  for (const Case& c : cases) {
    Env e = c.env;
    const float got = Env::advance(e, c.s, c.dt_ms);
    EXPECT_NEAR(got, c.level, 2e-5f) << c.what;
    EXPECT_EQ(got, e.level) << c.what;  // the returned level is the stored one
    EXPECT_EQ(e.stage, c.stage) << c.what;
  }
  EXPECT_NEAR(od::voice::env_curve(0.5f, 0.5f), 0.81757f, 1e-5f);
  EXPECT_EQ(od::voice::env_curve(0.3f, 0.0005f), 0.3f);

  // The decay is entered with the time left over: position 0.99 ms into 100 ms.
  Env e = started;
  Env::advance(e, fast, 1.0f);
  EXPECT_NEAR(e.position * 100.0f, 0.99f, 1e-5f);
}

TEST(OndrilEnvelope, HoldLastsExactlyItsTime) {
  // Attack 0 (0.01 ms), hold 5 ms, stepped in 0.1 ms chunks: level 1 from the first step to
  // 5.0 ms, the decay audible from 5.1 ms.
  EnvSettings s{0, 5, 100, 0, 100, 0, 0, 0};
  Env e;
  e.start_note();
  int at_one = 0;
  for (int step = 1; step <= 60; ++step) {
    const float level = Env::advance(e, s, 0.1f);
    if (level == 1.0f) ++at_one;
    if (step <= 50) {
      EXPECT_EQ(level, 1.0f) << step;
    } else if (step == 51) {
      EXPECT_LT(level, 1.0f);
    }
  }
  EXPECT_EQ(at_one, 50);  // 5 ms
}

TEST(OndrilEnvelope, RetriggerStartsFromTheLevelReached) {
  EnvSettings s{10, 0, 100, 0.5f, 100, 0, 0, 0};
  Env e = in_stage(Env::Release, 0.6f);
  Env::advance(e, s, 20.0f);
  const float reached = e.level;
  e.retrigger();
  EXPECT_EQ(e.start, reached);
  EXPECT_EQ(e.stage, Env::Attack);
  EXPECT_NEAR(Env::advance(e, s, 5.0f), reached + (1 - reached) * 0.5f, 1e-5f);
  e.release();
  EXPECT_EQ(e.stage, Env::Release);
  EXPECT_EQ(e.start, e.level);
}

TEST(OndrilLfo, Shapes) {
  Lfo l;
  l.held = -0.4f;
  l.next = 0.6f;
  float steps[16];
  for (int i = 0; i < 16; ++i) steps[i] = -1.0f + 0.1f * float(i);
  auto at = [&](uint64_t shape, float p, float smooth = 0, uint64_t nsteps = 8) {
    LfoSettings s;
    s.shape = shape;
    s.steps = nsteps;
    s.smooth = smooth;
    return Lfo::shape_at(l, s, steps, 16, p);
  };
  struct Case {
    const char* what;
    float got, want;
  };
  const Case cases[] = {
      {"sine at 0.25", at(0, 0.25f), 1.0f},
      {"triangle at 0.25", at(1, 0.25f), 1.0f},
      {"triangle at 0.75", at(1, 0.75f), -1.0f},
      {"triangle at 0.5", at(1, 0.5f), 0.0f},
      {"saw up at 0", at(2, 0.0f), -1.0f},
      {"saw down at 0", at(3, 0.0f), 1.0f},
      {"square below half", at(4, 0.49f), 1.0f},
      {"square above half", at(4, 0.5f), -1.0f},
      {"sample and hold", at(5, 0.7f), -0.4f},
      {"smooth random halfway", at(6, 0.5f), 0.1f},
      {"steps: s1 below 1/8", at(7, 0.124f), steps[0]},
      {"steps: s1 at 0", at(7, 0.0f), steps[0]},
      {"steps: s2 from 1/8", at(7, 0.126f), steps[1]},
      {"steps: s8 just below 1", at(7, 0.9999f), steps[7]},
      {"steps: smooth 1 glides halfway", at(7, 1.0f / 16, 1.0f), (steps[0] + steps[1]) / 2},
      {"steps: smooth 0.5 holds the first half", at(7, 0.05f, 0.5f), steps[0]},
      {"steps: the last step glides to the first", at(7, 1.0f - 1.0f / 16, 1.0f), (steps[7] + steps[0]) / 2},
      {"steps: at most 16", at(7, 0.99f, 0, 40), steps[15]},
      {"steps: at least 2", at(7, 0.75f, 0, 0), steps[1]},
      {"an unknown shape reads as steps", at(99, 0.124f), steps[0]},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;
}

TEST(OndrilLfo, ResetAndRandomValues) {
  LfoSettings s;
  s.phase = -0.25f;
  uint32_t seed = 12345;
  Lfo a;
  a.elapsed = 40;
  a.reset(s, seed);
  EXPECT_EQ(a.phase, 0.75f);
  EXPECT_EQ(a.elapsed, 0.0f);
  EXPECT_NE(seed, 12345u);  // the owner's seed stepped once
  EXPECT_EQ(seed, od::voice::xorshift(12345));
  // held from one step of the odd seed, next from a second.
  const uint32_t s1 = od::voice::xorshift(seed | 1), s2 = od::voice::xorshift(s1);
  EXPECT_EQ(a.held, od::voice::bipolar(s1));
  EXPECT_EQ(a.next, od::voice::bipolar(s2));
  EXPECT_EQ(a.seed, s2);
  const float next = a.next;
  a.step_random();
  EXPECT_EQ(a.held, next);
  for (uint32_t x : {1u, 0xFFFFFFFFu, 0x80000000u}) {
    const float v = od::voice::bipolar(x);
    EXPECT_GE(v, -1.0f);
    EXPECT_LT(v, 1.0f);
  }
  s.phase = 1.5f;
  a.reset(s, seed);
  EXPECT_EQ(a.phase, 0.5f);
}

TEST(OndrilLfo, SyncedRatesFollowTheTempo) {
  const std::pair<float, float> cases[] = {{7, 2.0f}, {13, 8.0f}, {5, 1.5f}, {1, 0.125f}, {20, 16.0f}, {15, 16.0f}, {3, 0.5f}};
  for (const auto& [division, hz] : cases) {
    Rows set = defaults(), eff = defaults();
    set[row("lfo2_sync")] = division;
    const auto s = od::voice::lfo_params(set, eff, 120.0);
    EXPECT_NEAR(s[1].rate, hz, 1e-5f) << division;
    EXPECT_EQ(s[0].rate, 2.0f);  // lfo1 is not synced: its smoothed rate

    // Measured: count the cycles of the free-running LFO over 8 s of 16-frame chunks.
    Lfo l;
    LfoChunk c;
    c.dt_ms = 16.0f * 1000.0f / 48000.0f;
    int wraps = 0;
    float last = 0;
    for (int i = 0; i < 24000; ++i) {
      od::voice::step_global_lfo(l, 1, s[1], set, 0.0f, 0.0f, c);
      if (l.phase < last) ++wraps;
      last = l.phase;
    }
    EXPECT_NEAR(wraps, hz * 8.0f, 1.0f) << division;
  }
  Rows set = defaults(), eff = defaults();
  eff[row("lfo3_rate")] = 7.5f;
  set[row("lfo3_shape")] = 4.9f;  // truncated
  EXPECT_EQ(od::voice::lfo_params(set, eff, 120.0)[2].rate, 7.5f);
  EXPECT_EQ(od::voice::lfo_params(set, eff, 120.0)[2].shape, 4u);
}

TEST(OndrilLfo, RateModulation) {
  Rows set = defaults(), eff = defaults();
  set[row("lfo1_sync")] = 7;  // 1/4: 2 Hz at 120 BPM
  const auto s = od::voice::lfo_params(set, eff, 120.0);
  LfoChunk c;
  c.dt_ms = 100.0f;
  // A sum of 0.05 moves one division, to 1/4t (3 Hz): 0.3 of a cycle in 100 ms.
  Lfo l;
  od::voice::step_global_lfo(l, 0, s[0], set, 0.0f, 0.05f, c);
  EXPECT_NEAR(l.phase, 0.3f, 1e-5f);
  Lfo m;
  od::voice::step_global_lfo(m, 0, s[0], set, 0.0f, -0.05f, c);  // back one, to 1/4d (4/3 Hz)
  EXPECT_NEAR(m.phase, 0.4f / 3.0f, 1e-5f);
  Lfo far;
  od::voice::step_global_lfo(far, 0, s[0], set, 0.0f, 5.0f, c);  // no further than 1/32 (16 Hz)
  EXPECT_NEAR(far.phase, 0.6f, 1e-5f);

  // Not synced: the modulation moves the normalised rate, 0.5 of 0.01..100 Hz being 1 Hz.
  set[row("lfo1_sync")] = 0;
  const auto f = od::voice::lfo_params(set, eff, 120.0);
  Lfo n;
  od::voice::step_global_lfo(n, 0, f[0], set, 0.25f, 0.25f, c);
  EXPECT_NEAR(n.phase, 0.1f, 1e-5f);
}

TEST(OndrilLfo, SongLockedPhase) {
  Rows set = defaults(), eff = defaults();
  set[row("lfo1_sync")] = 7;
  set[row("lfo1_retrig")] = 0;
  set[row("lfo1_shape")] = 4;  // square
  set[row("lfo1_fade_ms")] = 100;
  const auto s = od::voice::lfo_params(set, eff, 120.0);
  LfoChunk c;
  c.dt_ms = 16.0f / 48.0f;
  c.playing = true;

  // At 48000 samples and 120 BPM the song is at beat 2: a 1/4 cycle starts again.
  c.position = 48000;
  Lfo l;
  od::voice::step_global_lfo(l, 0, s[0], set, 0, 0, c);
  EXPECT_EQ(l.phase, 0.0f);
  const tempo::TempoMap map(120.0);
  c.map = &map;
  c.offset = 12000;  // half a beat into the block
  od::voice::step_global_lfo(l, 0, s[0], set, 0, 0, c);
  EXPECT_NEAR(l.phase, 0.5f, 1e-6f);
  c.map = nullptr;

  // Two resets at different times, then the same song time: the same phase.
  uint32_t seed = 9;
  Lfo a, b;
  a.reset(s[0], seed);
  b.reset(s[0], seed);
  b.phase = 0.6f;
  c.position = 30000;
  c.offset = 0;
  od::voice::step_global_lfo(a, 0, s[0], set, 0, 0, c);
  c.position = 10000;
  od::voice::step_global_lfo(b, 0, s[0], set, 0, 0, c);
  c.position = 30000;
  od::voice::step_global_lfo(b, 0, s[0], set, 0, 0, c);
  EXPECT_EQ(a.phase, b.phase);

  // The fade-in completes while the song plays: 100 ms of chunks bring the square to full.
  Lfo f;
  f.reset(s[0], seed);
  c.position = 0;
  float v = 0;
  for (int i = 0; i < 400; ++i) {
    v = od::voice::step_global_lfo(f, 0, s[0], set, 0, 0, c);
    c.position += 16;
  }
  EXPECT_GE(f.elapsed, 100.0f);
  EXPECT_EQ(std::fabs(v), 1.0f);

  // Stopped transport: free running from the reset phase.
  c.playing = false;
  Lfo g;
  g.reset(s[0], seed);
  od::voice::step_global_lfo(g, 0, s[0], set, 0, 0, c);
  EXPECT_NEAR(g.phase, c.dt_ms * 2.0f / 1000.0f, 1e-7f);
}

TEST(OndrilMeta, DenormaliseInvertsTheTaper) {
  const auto& meta = od::voice::meta();
  for (uint32_t r = 0; r < od::kRows; ++r) {
    for (int i = 0; i <= 10; ++i) {
      const float t = float(i) / 10.0f;
      const float v = od::voice::denormalise(meta[r], t);
      EXPECT_NEAR(od::to_norm(r, v), t, 1e-5f) << od::PARAMS[r].name << " at " << t;
    }
  }
  const std::tuple<std::string_view, float, float, uint8_t> cases[] = {
      {"filter1_cutoff", 0.5f, 632.456f, od::voice::Meta::Exponential},
      {"env1_attack_ms", 0.5f, 1250.0f, od::voice::Meta::Cubic},
      {"level_db", 0.4f, -12.0f, od::voice::Meta::Linear},
      {"fx_shimmer_decay_s", 1.0f, 40.0f, od::voice::Meta::Exponential},
      {"mono_below", 0.5f, 250.0f, od::voice::Meta::Linear},
      {"lfo1_rate", 0.5f, 1.0f, od::voice::Meta::Exponential},
      {"osc1_pan", 2.0f, 1.0f, od::voice::Meta::Linear},  // t above 1 reads as 1
  };
  for (const auto& [name, t, want, curve] : cases) {
    const od::voice::Meta& m = meta[row(name)];
    EXPECT_NEAR(od::voice::denormalise(m, t), want, std::fabs(want) * 1e-5f) << name;
    EXPECT_EQ(m.curve, curve) << name;
  }
  EXPECT_EQ(&od::voice::meta(), &meta);  // built once
}

TEST(OndrilLfo, StepsAllocateNothing) {
  Rows set = defaults(), eff = defaults();
  set[row("lfo1_sync")] = 7;
  set[row("lfo1_retrig")] = 0;
  const auto s = od::voice::lfo_params(set, eff, 120.0);
  (void)od::voice::meta();
  LfoChunk c;
  c.dt_ms = 1.0f;
  c.playing = true;
  Lfo l;
  Env e;
  e.start_note();
  testing_support::AllocCounter count;
  float sum = 0;
  for (int i = 0; i < 100; ++i) {
    sum += od::voice::step_global_lfo(l, 0, s[0], set, 0.3f, 0.01f, c);
    sum += od::voice::step_global_lfo(l, 1, s[1], set, 0.3f, 0.01f, c);
    sum += Lfo::shape_at(l, s[0], set.data(), 16, 0.3f);
    sum += Env::advance(e, EnvSettings{}, 1.0f);
    c.position += 48;
  }
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
