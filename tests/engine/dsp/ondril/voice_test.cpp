// One Ondril voice rendered alone at 48 kHz against the init patch and small changes of it:
// level and pitch at the output, the end rules, glide, per-note modulation, the filter routing
// gains, the sub and the noise source, and no allocation while it plays.
#include "engine/dsp/ondril/voice/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/dsp/ondril/voice/rows.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using namespace dsp::ondril;
using voice::Shared;
using voice::Voice;
namespace r = dsp::ondril::rows;
using testing_support::peak;
using testing_support::rms;

constexpr float kRate = 48000.0f;

// The defaults, made anew for each use: a copy kept for the whole process would hold the basic
// wavetable alive for every later test of the program.
Shared init() { return Shared::defaults(); }

// A row set (no smoothing pending): set, effective and normalised agree.
void put(Shared& s, uint32_t row, float v) {
  s.set[row] = v;
  s.effective[row] = v;
  s.normalised[row] = to_norm(row, v);
}

struct Out {
  std::vector<float> l, r;
};

// Renders `frames` frames in 16-frame chunks.
Out play(Voice& v, const Shared& s, size_t frames) {
  Out o{std::vector<float>(frames), std::vector<float>(frames)};
  for (size_t at = 0; at < frames; at += 16) {
    const uint32_t n = uint32_t(std::min<size_t>(16, frames - at));
    v.render(s, o.l.data() + at, n, o.r.data() + at, n);
  }
  return o;
}

Voice started(const Shared& s, uint8_t note = 60, float velocity = 100.0f / 127.0f, float from = -1.0f) {
  Voice v;
  v.filter1.prepare(kRate);
  v.filter2.prepare(kRate);
  v.start(s, note, 0, velocity, 1, 0x2F6E2B1Du, from < 0.0f ? float(note) : from);
  return v;
}

double frequency(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  return testing_support::crossing_hz(x, kRate, from, to);
}

double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

TEST(OndrilVoice, InitPatchSineLevelAndPitch) {
  struct Case {
    int velocity;
    double peak;
  } cases[] = {{100, 0.7 * (0.4 + 0.6 * std::pow(100.0 / 127.0, 2)) * 0.4}, {127, 0.28}, {64, 0.28 * std::pow(10.0, -5.16 / 20.0)}};
  EXPECT_NEAR(cases[0].peak, 0.2162, 1e-4);
  for (const Case& c : cases) {
    Voice v = started(init(), 60, float(c.velocity) / 127.0f);
    const Out o = play(v, init(), 48000);
    EXPECT_NEAR(peak(o.l, 4800), c.peak, 0.002) << c.velocity;
    EXPECT_NEAR(peak(o.r, 4800), c.peak, 0.002) << c.velocity;
    EXPECT_NEAR(frequency(o.l, 4800), 261.63, 0.02) << c.velocity;
    EXPECT_EQ(v.state, Voice::Held);
  }
}

TEST(OndrilVoice, EmptyChunkAndFreeVoiceChangeNothing) {
  Voice v = started(init());
  play(v, init(), 480);
  const Voice before = v;
  float l[16] = {}, r[16] = {};
  v.render(init(), l, 0, r, 16);
  EXPECT_EQ(v.envs[0].level, before.envs[0].level);
  EXPECT_EQ(v.oscs[0].phases, before.oscs[0].phases);
  EXPECT_EQ(v.amp_gain, before.amp_gain);
  EXPECT_EQ(v.sources, before.sources);
  Voice idle;
  idle.render(init(), l, 16, r, 16);
  EXPECT_EQ(idle.state, Voice::Free);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(l[i] + r[i], 0.0f);
  EXPECT_EQ(idle.oscs[0].phases, Voice().oscs[0].phases);
}

TEST(OndrilVoice, StolenVoiceIsSilentAfterFourMillisecondsThenFree) {
  Voice v = started(init());
  play(v, init(), 4800);
  v.state = Voice::Stolen;
  const Out o = play(v, init(), 480);
  EXPECT_GT(peak(o.l, 0, 96), 0.05);
  EXPECT_EQ(v.state, Voice::Free);
  for (size_t i = 192; i < o.l.size(); ++i) ASSERT_EQ(o.l[i], 0.0f) << i;
}

TEST(OndrilVoice, SustainZeroEndsAtExactZeroUnlessModulatedForTheNote) {
  Shared s = init();
  put(s, r::env_row(0, r::env::decay), 20.0f);
  put(s, r::env_row(0, r::env::sustain), 0.0f);
  Voice v = started(s);
  play(v, s, 4800);
  EXPECT_EQ(v.state, Voice::Free);

  // A slot from velocity pulling the sustain further down keeps the level at 0, but the row is
  // modulated for this note: the voice stays until its note-off.
  s.note_slots[0] = {-0.5f, uint16_t(r::env_row(0, r::env::sustain)), voice::SrcVelocity, 0};
  s.note_slot_count = 1;
  Voice m = started(s);
  const Out o = play(m, s, 4800);
  EXPECT_EQ(m.state, Voice::Held);
  EXPECT_EQ(peak(o.l, 2400), 0.0);
  m.release();
  play(m, s, 9600);
  EXPECT_EQ(m.state, Voice::Free);
}

TEST(OndrilVoice, GlideTimeAndJump) {
  Shared s = init();
  put(s, r::glide_ms, 1000.0f);
  Voice v = started(s, 60);
  v.slide(s, 72, 1.0f, false, 2);
  const Out o = play(v, s, 24000);
  EXPECT_NEAR(v.pitch, 66.0f, 0.01f);
  // The last 20 ms rise 0.24 semitones: their average is the pitch 10 ms before.
  EXPECT_NEAR(frequency(o.l, 23040, 24000), midi_hz(65.88), 0.3);
  play(v, s, 24000 + 480);
  EXPECT_EQ(v.pitch, 72.0f);

  put(s, r::glide_ms, 0.5f);
  Voice j = started(s, 60);
  j.slide(s, 72, 1.0f, false, 2);
  EXPECT_EQ(j.pitch, 72.0f);
  const Out jo = play(j, s, 9600);
  EXPECT_NEAR(frequency(jo.l, 4800), midi_hz(72.0), 0.05);
}

TEST(OndrilVoice, PerNoteModulationMovesThePitchOfThatNote) {
  Shared s = init();
  // pitch spans 48 semitones: 0.25 x velocity 1 raises the note an octave, velocity 0.5 half that.
  s.note_slots[0] = {0.25f, uint16_t(r::pitch), voice::SrcVelocity, 0};
  s.note_slot_count = 1;
  for (const auto& [vel, note] : {std::pair{1.0f, 72.0}, std::pair{0.5f, 66.0}}) {
    Voice v = started(s, 60, vel);
    const Out o = play(v, s, 9600);
    EXPECT_NEAR(frequency(o.l, 4800), midi_hz(note), 0.1) << vel;
    EXPECT_EQ(v.touched_count, 1u);
    EXPECT_EQ(v.touched[0], r::pitch);
  }
  // Via: the same slot multiplied by the mod wheel at 0 leaves the pitch alone.
  s.note_slots[0].via = voice::SrcModwheel;
  Voice v = started(s, 60, 1.0f);
  EXPECT_NEAR(frequency(play(v, s, 9600).l, 4800), 261.63, 0.05);
}

// The voice's gain against the init patch's for a routing set-up: a filter at mix 0 passes
// its bus through, a low-pass at 20 Hz removes a 2 kHz tone.
TEST(OndrilVoice, FilterRoutingGains) {
  struct Case {
    const char* name;
    float routing, balance, route;
    bool f1, f2;
    bool f1_kills, f2_kills;
    double gain;
  } cases[] = {
      {"serial b 0.25, bus 1", 0, 0.25f, 1, false, true, false, false, 0.5},
      {"serial b 0.25, bus 0 only", 0, 0.25f, 0, false, true, false, true, 0.5},
      {"serial b 0.5, bus 1", 0, 0.5f, 1, false, true, false, false, 1.0},
      {"serial b 0.5, bus 0 only", 0, 0.5f, 0, false, true, false, true, 0.0},
      {"serial filter 2 off", 0, 0.25f, 0, true, false, false, false, 1.0},
      {"parallel b 0.5, bus 0", 1, 0.5f, 0, true, true, false, true, 1.0},
      {"parallel b 0.5, bus 1", 1, 0.5f, 1, true, true, true, false, 1.0},
      {"parallel b 0.25, bus 1", 1, 0.25f, 1, false, true, false, false, 0.5},
      {"direct skips both", 0, 0.5f, 3, true, true, true, true, 1.0},
  };
  const uint8_t note = 96;  // 2093 Hz
  Voice ref = started(init(), note, 1.0f);
  const double ref_rms = rms(play(ref, init(), 9600).l, 4800);
  for (const Case& c : cases) {
    Shared s = init();
    put(s, r::routing, c.routing);
    put(s, r::filter_balance, c.balance);
    put(s, r::osc_row(0, r::osc::route), c.route);
    for (uint32_t f = 0; f < 2; ++f) {
      put(s, r::filter_row(f, r::filt::on), (f == 0 ? c.f1 : c.f2) ? 1.0f : 0.0f);
      const bool kills = f == 0 ? c.f1_kills : c.f2_kills;
      put(s, r::filter_row(f, r::filt::mix), kills ? 1.0f : 0.0f);
      put(s, r::filter_row(f, r::filt::cutoff), 20.0f);
      put(s, r::filter_row(f, r::filt::res), 0.0f);
    }
    Voice v = started(s, note, 1.0f);
    const double g = rms(play(v, s, 9600).l, 4800) / ref_rms;
    EXPECT_NEAR(g, c.gain, 0.01) << c.name;
  }
}

TEST(OndrilVoice, SubPlaysAnOctaveDownAndKeepsItsModulatorPhaseWhileOff) {
  Shared s = init();
  put(s, r::osc_row(0, r::osc::on), 0.0f);
  put(s, r::sub_on, 1.0f);
  Voice v = started(s, 60, 1.0f);
  const Out o = play(v, s, 9600);
  EXPECT_NEAR(frequency(o.l, 4800), midi_hz(48.0), 0.02);
  EXPECT_NEAR(peak(o.l, 4800), 0.6 * 0.4, 0.002);

  // Switched off but feeding an fm warp, the sub's phase runs on.
  put(s, r::sub_on, 0.0f);
  s.warp_used[3] = true;
  Voice m = started(s, 60, 1.0f);
  play(m, s, 16);
  const uint32_t chunk = m.sub_phase;
  EXPECT_NEAR(double(chunk) / 16.0 / 4294967296.0 * kRate, midi_hz(48.0), 0.01);
  play(m, s, 144);
  EXPECT_EQ(m.sub_phase, uint32_t(10u * chunk));
  // Switched on, it continues from there at the same step.
  put(s, r::sub_on, 1.0f);
  play(m, s, 16);
  EXPECT_EQ(m.sub_phase, uint32_t(11u * chunk));
}

// The DFT of x at a frequency over [from, to).
std::complex<double> dft(const std::vector<float>& x, double f, size_t from, size_t to) {
  std::complex<double> acc = 0.0;
  const double w = -2.0 * M_PI * f / kRate;
  for (size_t i = from; i < to; ++i) acc += double(x[i]) * std::polar(1.0, w * double(i));
  return acc;
}
// |H| in dB of y against x around f (nine bins of the span averaged).
double gain_db(const std::vector<float>& x, const std::vector<float>& y, double f, size_t from, size_t to) {
  const double bin = kRate / double(to - from);
  std::complex<double> num = 0.0;
  double den = 0.0;
  for (int k = -4; k <= 4; ++k) {
    const auto X = dft(x, f + k * bin, from, to), Y = dft(y, f + k * bin, from, to);
    num += Y * std::conj(X);
    den += std::norm(X);
  }
  return 20.0 * std::log10(std::abs(num) / den);
}

TEST(OndrilVoice, NoiseLevelStereoAndColour) {
  Shared s = init();
  put(s, r::osc_row(0, r::osc::on), 0.0f);
  put(s, r::noise_on, 1.0f);
  put(s, r::noise_level, 1.0f);
  Voice v = started(s, 60, 1.0f);
  const Out white = play(v, s, 48000 + 4800);
  // Level 1 at the centre and velocity 1: the output is the noise times the amp's 0.4.
  EXPECT_NEAR(rms(white.l, 4800) / 0.4, 0.7 / std::sqrt(3.0), 0.004);
  EXPECT_NEAR(rms(white.r, 4800) / 0.4, 0.7 / std::sqrt(3.0), 0.004);
  double lr = 0, ll = 0, rr = 0;
  for (size_t i = 4800; i < white.l.size(); ++i) {
    lr += white.l[i] * white.r[i];
    ll += white.l[i] * white.l[i];
    rr += white.r[i] * white.r[i];
  }
  EXPECT_LT(std::fabs(lr / std::sqrt(ll * rr)), 0.05);

  put(s, r::noise_width, 0.0f);
  Voice m = started(s, 60, 1.0f);
  const Out mono = play(m, s, 4800);
  for (size_t i = 0; i < mono.l.size(); ++i) ASSERT_NEAR(mono.r[i], mono.l[i], 1e-6f * std::fabs(mono.l[i])) << i;
  put(s, r::noise_width, 1.0f);

  // Colour on the same random sequence: the ratio of the spectra is the colour filter's.
  const size_t from = 4800, to = 4800 + 24000;
  put(s, r::noise_color, -1.0f);
  Voice dark = started(s, 60, 1.0f);
  const Out lp = play(dark, s, to);
  double lo = 150, hi = 260;  // the -3 dB point by bisection
  for (int i = 0; i < 14; ++i) {
    const double mid = 0.5 * (lo + hi);
    (gain_db(white.l, lp.l, mid, from, to) > -3.0103 ? lo : hi) = mid;
  }
  EXPECT_NEAR(0.5 * (lo + hi), 200.0, 4.0);
  put(s, r::noise_color, 1.0f);
  Voice thin = started(s, 60, 1.0f);
  const Out hp = play(thin, s, to);
  EXPECT_NEAR(gain_db(white.l, hp.l, 1000.0, from, to), -24.8, 0.3);
  EXPECT_NEAR(gain_db(white.l, hp.l, 9000.0, from, to), -8.7, 0.3);
}

TEST(OndrilVoice, NoiseTypesAndDigitalSteps) {
  Shared s = init();
  put(s, r::osc_row(0, r::osc::on), 0.0f);
  put(s, r::noise_on, 1.0f);
  put(s, r::noise_level, 1.0f);
  put(s, r::noise_type, 3.0f);
  Voice v = started(s, 69, 1.0f);  // the clock runs at 16 x 440 Hz
  const Out o = play(v, s, 48000);
  size_t changes = 0;
  for (size_t i = 4801; i < o.l.size(); ++i) changes += o.l[i] != o.l[i - 1];
  EXPECT_NEAR(double(changes) / (double(o.l.size() - 4801) / kRate), 7040.0, 60.0);
  for (float type : {1.0f, 2.0f}) {
    put(s, r::noise_type, type);
    Voice n = started(s, 60, 1.0f);
    const Out x = play(n, s, 48000);
    EXPECT_GT(rms(x.l, 4800), 0.01) << type;
    EXPECT_LT(peak(x.l, 4800), 2.0) << type;
  }
}

TEST(OndrilVoice, PlayingAllocatesNothing) {
  Shared s = init();
  put(s, r::sub_on, 1.0f);
  put(s, r::noise_on, 1.0f);
  put(s, r::filter_row(0, r::filt::on), 1.0f);
  put(s, r::filter_row(0, r::filt::type), 8.0f);
  put(s, r::osc_row(0, r::osc::unison), 16.0f);
  Voice v = started(s);
  std::vector<float> l(64), rr(64);
  testing_support::AllocCounter count;
  v.start(s, 64, 0, 0.5f, 3, 7, 60.0f);
  for (int i = 0; i < 100; ++i) v.render(s, l.data(), 64, rr.data(), 64);
  v.slide(s, 67, 0.7f, true, 4);
  for (int i = 0; i < 100; ++i) v.render(s, l.data(), 64, rr.data(), 64);
  v.release();
  for (int i = 0; i < 100; ++i) v.render(s, l.data(), 64, rr.data(), 64);
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
