// The pitch corrector end to end: a sung vowel corrected to the scale note and transposed, with
// its formants kept, measured by the offline pitch track; neutral settings that hand back the
// delayed input; the interpolation table; the dry/wet fades; the channels; starts and stops right
// after a reset and a latency change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/analysis/pitch_track.h"
#include "engine/analysis/stft.h"
#include "engine/dsp/tune/tune.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"
#include "tests/support/vowel.h"

namespace {

using dsp::ParamMap;
using dsp::tune::Tune;
using testing_support::defaults_with;
using testing_support::note_hz;
using testing_support::params;
namespace ts = testing_support;

constexpr float kRate = 48000.0f;

std::unique_ptr<Tune> make(const ParamMap& overrides) {
  auto t = std::make_unique<Tune>();
  t->prepare(1024, kRate);
  ParamMap m = defaults_with("tune", overrides);
  m["_pkey"] = -1;
  m["_pscale"] = 2;
  t->set_params(m);
  return t;
}

double cents(double hz, double want) { return 1200.0 * std::log2(hz / want); }

// The largest distance in cents of the pitch track's frames that start at or after `from` and
// end inside the signal, from `want`; no pitched frame counts as 1e9.
double worst_cents(const std::vector<float>& y, size_t from, double want) {
  const analysis::PitchTrack pt = analysis::pitch_track(y, kRate);
  double worst = 0.0;
  for (size_t f = 0; f < pt.hz.size(); ++f) {
    if (f * pt.hop < from) continue;
    worst = std::max(worst, pt.hz[f] > 0 ? std::fabs(cents(pt.hz[f], want)) : 1e9);
  }
  return worst;
}

// The level in dB of harmonics 1 to `count` of a voiced signal at pitch f0 from `from` on (the
// largest bin within 3 % of each, of an averaged spectrum).
std::vector<double> harmonic_db(const std::vector<float>& y, size_t from, double f0, int count) {
  const std::vector<float> part(y.begin() + long(from), y.end());
  const analysis::Stft s = analysis::stft(part, 8192, 2048);
  std::vector<double> avg(s.n / 2 + 1, 0.0);
  for (const auto& fr : s.frames)
    for (size_t k = 0; k < avg.size(); ++k) avg[k] += fr[k];
  const double bin = kRate / double(s.n);
  std::vector<double> db(size_t(count) + 1, 0.0);
  for (int h = 1; h <= count; ++h) {
    double m = 1e-30;
    for (size_t k = size_t(h * f0 * 0.97 / bin); k <= size_t(h * f0 * 1.03 / bin) + 1; ++k) m = std::max(m, avg[k]);
    db[size_t(h)] = 20.0 * std::log10(m);
  }
  return db;
}

// The formant peaks of a voiced signal at pitch f0 from `from` on: the envelope through the
// harmonics' magnitudes (an averaged spectrum), its highest harmonic in each formant's band,
// refined by a parabola through that harmonic and its neighbours in decibels.
std::vector<double> formant_peaks(const std::vector<float>& y, size_t from, double f0) {
  const int harmonics = int(4000.0 / f0);
  const std::vector<double> db = harmonic_db(y, from, f0, harmonics + 1);
  std::vector<double> peaks;
  for (const auto& [lo, hi] : {std::pair{450.0, 950.0}, {950.0, 1700.0}, {2000.0, 3300.0}}) {
    int best = -1;
    for (int h = 1; h <= harmonics; ++h)
      if (h * f0 >= lo && h * f0 < hi && (best < 0 || db[size_t(h)] > db[size_t(best)])) best = h;
    if (best < 0) {
      peaks.push_back(0.0);
      continue;
    }
    const double a = db[size_t(best - 1)], b = db[size_t(best)], c = db[size_t(best + 1)];
    const double k = a - 2.0 * b + c;
    const double delta = best > 1 && std::fabs(k) > 1e-9 ? std::clamp(0.5 * (a - c) / k, -0.5, 0.5) : 0.0;
    peaks.push_back((best + delta) * f0);
  }
  return peaks;
}

TEST(TuneSynthesis, ASharpVowelIsCorrectedToTheScaleNoteWithItsFormantsKept) {
  const double sung = note_hz(61.4);  // C#4, 40 cents sharp
  ASSERT_NEAR(sung, 283.66, 0.01);
  const auto x = ts::vowel(sung, kRate, 48000);
  auto t = make(params({{"follow_project", 0}, {"key", 0}, {"scale", 0}, {"hard_tune", 1}}));
  const std::vector<float> y = ts::run_mono(*t, x, 512);
  EXPECT_LT(worst_cents(y, 4800, 293.66), 5.0);
  EXPECT_NEAR(t->tap()->load(1), 62.0f, 1e-4f);        // target
  EXPECT_NEAR(t->tap()->load(0), 61.4f, 0.02f);        // sung
  EXPECT_NEAR(t->tap()->load(6), 60.0f, 2.0f);         // correction in cents
  EXPECT_NEAR(t->tap()->load(7), 62.0f, 0.02f);        // tuned
  EXPECT_EQ(t->tap()->load(3), 1.0f);
  const auto in = formant_peaks(x, 9600, sung), out = formant_peaks(y, 9600, 293.66);
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(out[k] / in[k], 1.0, 0.1) << k << ": " << in[k] << " -> " << out[k];
}

// An octave up, every harmonic of the output lies on an even harmonic of the input, so the two
// spectral envelopes can be compared frequency by frequency: the root-mean-square distance in dB
// of the output's harmonics from the input's at the same frequencies, 400 to 3600 Hz, after
// taking out the overall level difference.
double envelope_distance_db(const std::vector<float>& in, const std::vector<float>& out, double f0) {
  const int n = int(3600.0 / (2.0 * f0));
  const auto a = harmonic_db(in, 9600, f0, 2 * n), b = harmonic_db(out, 9600, 2.0 * f0, n);
  std::vector<double> d;
  for (int k = 1; k <= n; ++k)
    if (2.0 * f0 * k >= 400.0) d.push_back(b[size_t(k)] - a[size_t(2 * k)]);
  double mean = 0.0, sq = 0.0;
  for (double v : d) mean += v / double(d.size());
  for (double v : d) sq += (v - mean) * (v - mean) / double(d.size());
  return std::sqrt(sq);
}

TEST(TuneSynthesis, DetunedNotesComeOutOnTheirTargets) {
  const auto e_on = [] {
    std::vector<dsp::MidiEvent> v{{0, 0x90, 64, 100, 3}};
    return v;
  }();
  const struct {
    const char* name;
    std::vector<float> in;
    ParamMap map;
    bool hold_e;
    double want_hz;
  } cases[] = {
      {"sine 40 cents sharp", ts::sine(note_hz(61.4), kRate, 48000, 0.4), params({{"hard_tune", 1}}), false, 293.66},
      {"vowel 30 cents flat, mix mode", ts::vowel(note_hz(63.7), kRate, 48000),
       params({{"hard_tune", 1}, {"mode", 1}}), false, note_hz(64)},
      {"vowel, E held", ts::vowel(note_hz(61.4), kRate, 48000), params({{"hard_tune", 1}, {"midi_target", 1}}), true,
       note_hz(64)},
      {"vowel, E held an octave down", ts::vowel(note_hz(57.2), kRate, 48000),
       params({{"hard_tune", 1}, {"midi_target", 1}}), true, note_hz(52)},
      // Below the note range the voice passes as sung.
      {"vowel below the range", ts::vowel(note_hz(61.4), kRate, 48000), params({{"hard_tune", 1}, {"range_low", 70}}),
       false, note_hz(61.4)},
      {"sine, A4 at 432 Hz", ts::sine(440.0, kRate, 48000, 0.4),
       params({{"hard_tune", 1}, {"reference_hz", 432}, {"scale", 2}}), false, 432.0},
  };
  for (const auto& c : cases) {
    auto t = make(c.map);
    dsp::ProcessCtx ctx;
    if (c.hold_e) ctx.events = e_on;
    std::vector<float> l = c.in, r = c.in;
    t->process(l.data(), r.data(), 512, ctx);
    ts::process_blocks(*t, l.data() + 512, r.data() + 512, l.size() - 512, 512);
    const size_t from = 4800 + t->latency();
    EXPECT_LT(worst_cents(l, from, c.want_hz), 5.0) << c.name;
    EXPECT_EQ(t->tap()->load(3), 1.0f) << c.name;  // sounding
    if (c.map.count("range_low")) {
      EXPECT_EQ(t->tap()->load(1), 0.0f) << c.name;  // no target
      EXPECT_NEAR(t->correction, 0.0f, 1e-3f) << c.name;
    } else {
      EXPECT_NEAR(t->tap()->load(1), 12.0 * std::log2(c.want_hz / 440.0) + 69.0, 1e-3) << c.name;
    }
  }
}

TEST(TuneSynthesis, AnOctaveUpKeepsTheFormants) {
  const auto x = ts::vowel(220.0, kRate, 48000);  // A3, on the scale
  for (const bool follow : {false, true}) {
    auto t = make(params({{"follow_project", 0}, {"hard_tune", 1}, {"transpose", 12}, {"formant_follow", follow}}));
    const std::vector<float> y = ts::run_mono(*t, x, 512);
    EXPECT_LT(worst_cents(y, 4800, 440.0), 5.0) << follow;
    const double distance = envelope_distance_db(x, y, 220.0);
    if (follow) {
      EXPECT_GT(distance, 5.0) << "the formants did not move with the pitch";
    } else {
      EXPECT_LT(distance, 3.5) << "the formants moved";
    }
  }
}

TEST(TuneSynthesis, NeutralSettingsHandBackTheDelayedInput) {
  // A3 in C major, within a tolerance of 50 cents: no correction, no shift, no formant change.
  for (int mode : {0, 1}) {
    auto t = make(params({{"mode", mode}, {"voice", 0}, {"tolerance", 50}, {"follow_project", 0}}));
    const uint64_t lat = t->latency();
    const ts::Stereo in{ts::vowel(220.0, kRate, 64 * 560), ts::vowel(220.0, kRate, 64 * 560, 0.2)};
    ts::Stereo out = in;
    bool ran = false, all_locked = true;
    for (size_t at = 0; at < in.size(); at += 64) {
      t->process(out.l.data() + at, out.r.data() + at, 64, dsp::ProcessCtx{});
      if (t->active) {
        ran = true;
        all_locked = all_locked && (t->phase_locked || !t->pending);
      }
    }
    EXPECT_TRUE(ran) << mode;
    EXPECT_TRUE(all_locked) << mode;
    double worst = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
      const float wl = i < lat ? 0.0f : in.l[i - lat], wr = i < lat ? 0.0f : in.r[i - lat];
      worst = std::max({worst, double(std::fabs(out.l[i] - wl)), double(std::fabs(out.r[i] - wr))});
    }
    EXPECT_LT(worst, 1e-5) << mode;
  }
}

TEST(TuneSynthesis, TheSincTableInterpolatesWithUnitGain) {
  const dsp::tune::SincTable& s = Tune().sinc;
  for (size_t r = 0; r <= 256; ++r) {
    double sum = 0.0;
    for (float v : s[r]) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-6) << r;
  }
  for (size_t j = 0; j < 8; ++j) {
    EXPECT_NEAR(s[0][j], j == 3 ? 1.0f : 0.0f, 1e-7f) << j;    // on sample k
    EXPECT_NEAR(s[256][j], j == 4 ? 1.0f : 0.0f, 1e-7f) << j;  // on sample k + 1
  }
  // Halfway, the taps are symmetric about the middle.
  for (size_t j = 0; j < 4; ++j) EXPECT_NEAR(s[128][j], s[128][7 - j], 1e-7f) << j;
}

TEST(TuneSynthesis, TheFadesRunTheSmoothstepBothWays) {
  const struct {
    double at;
    float in, out;
  } cases[] = {{25, 0.84375f, 0.15625f}, {50, 0.5f, 0.5f}, {75, 0.15625f, 0.84375f}};
  for (const auto& c : cases) {
    uint8_t fade = 2;
    EXPECT_FLOAT_EQ(Tune::dry_share(fade, 1000.0 + c.at, 1000.0, 100.0f), c.in) << c.at;
    EXPECT_EQ(fade, 2);
    fade = 3;
    EXPECT_FLOAT_EQ(Tune::dry_share(fade, 1000.0 + c.at, 1000.0, 100.0f), c.out) << c.at;
    EXPECT_EQ(fade, 3);
  }
  uint8_t fade = 2;
  EXPECT_EQ(Tune::dry_share(fade, 1100.0, 1000.0, 100.0f), 0.0f);
  EXPECT_EQ(fade, 1);
  EXPECT_EQ(Tune::dry_share(fade, 5000.0, 1000.0, 100.0f), 0.0f);
  fade = 3;
  EXPECT_EQ(Tune::dry_share(fade, 1100.0, 1000.0, 100.0f), 1.0f);
  EXPECT_EQ(fade, 0);

  // On the device: a start fades in up to its first grain's centre, a stop fades out over the
  // next analysis period from the newest grain's centre.
  auto t = make(params({{"hard_tune", 1}}));
  std::vector<float> x = ts::vowel(200.0, kRate, 24000);
  x.resize(48000, 0.0f);
  bool started = false, stopped = false;
  for (size_t i = 0; i < x.size(); ++i) {
    float l = x[i], r = x[i];
    const bool was = t->active;
    const float period = t->next_ana_period;
    t->process(&l, &r, 1, dsp::ProcessCtx{});
    if (!was && t->active && !started) {
      started = true;
      EXPECT_EQ(t->fade, 2);
      EXPECT_EQ(t->fade_start, double(t->now - 1));
      EXPECT_EQ(t->fade_len, float(t->last_centre - t->fade_start));
      EXPECT_GE(t->fade_len, 0.9f * 240.0f);
    }
    if (was && !t->active && !stopped) {
      stopped = true;
      EXPECT_EQ(t->fade, 3);
      EXPECT_EQ(t->fade_len, std::max(period, 8.0f));
      EXPECT_EQ(t->fade_start, t->last_centre);
    }
  }
  EXPECT_TRUE(started && stopped);
  EXPECT_EQ(t->fade, 0);
}

TEST(TuneSynthesis, BothChannelsShareOneGrainLayout) {
  auto a = make(params({{"hard_tune", 1}, {"transpose", 3}, {"mix", 0.8}}));
  auto b = make(params({{"hard_tune", 1}, {"transpose", 3}, {"mix", 0.8}}));
  const std::vector<float> v = ts::vowel(note_hz(61.4), kRate, 36000);
  std::vector<float> half(v.size()), zero(v.size(), 0.0f);
  for (size_t i = 0; i < v.size(); ++i) half[i] = 0.5f * v[i];
  // The right channel at half the left's level comes out at exactly half the left output.
  const ts::Stereo out = ts::run(*a, {v, half}, 512);
  ASSERT_GT(ts::rms(out.l), 0.01);
  for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(out.r[i], 0.5f * out.l[i]) << i;
  // A left-only voice is corrected on the left alone.
  const ts::Stereo one = ts::run(*b, {v, zero}, 512);
  EXPECT_GT(b->tap()->load(3), 0.5f);
  EXPECT_EQ(ts::peak(one.r), 0.0);
}

TEST(TuneSynthesis, StartsAndStopsRightAfterAResetAndALatencyChange) {
  const std::vector<float> voice = ts::vowel(150.0, kRate, 9600);
  const std::vector<float> quiet(9600, 0.0f);
  auto check = [&](Tune& t, const char* what) {
    std::vector<float> x = voice;
    x.insert(x.end(), quiet.begin(), quiet.end());
    bool on = false;
    for (size_t at = 0; at < x.size(); at += 32) {
      std::vector<float> l(x.begin() + long(at), x.begin() + long(at) + 32), r = l;
      t.process(l.data(), r.data(), 32, dsp::ProcessCtx{});
      on = on || t.active;
      ASSERT_TRUE(ts::all_clean(l) && ts::all_clean(r)) << what;
      ASSERT_LT(ts::peak(l), 1.0) << what;
    }
    EXPECT_TRUE(on) << what;
    EXPECT_FALSE(t.active) << what;
    EXPECT_EQ(t.fade, 0) << what;
    EXPECT_EQ(t.tap()->load(3), 0.0f) << what;
  };
  for (int mode : {0, 1}) {
    const ParamMap m = params({{"mode", mode}, {"voice", 0}, {"hard_tune", 1}, {"transpose", -12},
                               {"formant_follow", 1}});
    auto t = make(m);
    ts::run_mono(*t, ts::vowel(110.0, kRate, 12000), 512);
    ASSERT_TRUE(t->active);
    t->reset();
    check(*t, mode ? "mix, after reset" : "live, after reset");
    ts::run_mono(*t, ts::vowel(110.0, kRate, 12000), 512);
    ASSERT_TRUE(t->active);
    ParamMap other = defaults_with("tune", m);
    other["mode"] = 1 - mode;
    t->set_params(other);
    EXPECT_FALSE(t->active);
    for (const auto& g : t->grains) EXPECT_FALSE(g.in_use);
    check(*t, mode ? "after the latency fell to 0" : "after the latency rose");
  }
}

TEST(TuneSynthesis, SilenceAfterASungPhraseEndsInExactZeros) {
  for (const ParamMap& m : {params({{"hard_tune", 1}}), params({{"mode", 1}, {"voice", 0}, {"transpose", -7}}),
                            params({{"transpose", 12}, {"formant", 5}, {"mix", 0.6}, {"vib_depth", 50}})}) {
    auto t = make(m);
    std::vector<float> x = ts::vowel_of([](size_t i) { return 180.0 + 40.0 * std::sin(double(i) / 9000.0); }, kRate,
                                        48000);
    x.resize(x.size() + 24000, 0.0f);
    const std::vector<float> y = ts::run_mono(*t, x, 512);
    EXPECT_GT(ts::rms(y, 0, 48000), 0.01);
    for (size_t i = 48000 + 4800; i < y.size(); ++i) ASSERT_EQ(y[i], 0.0f) << i;
  }
}

}  // namespace
