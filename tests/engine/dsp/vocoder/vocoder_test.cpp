// The vocoder "vocoder" as an engineer measures it: the voice's spectral envelope on the carrier,
// the gate, freeze, the dry path, the carrier choice, the bank fade around a band-count change,
// the tap, block-size independence, silence, allocation and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/vocoder/carrier_synth.h"
#include "engine/dsp/vocoder/vocoder.h"
#include "tests/engine/dsp/vocoder/vowel.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::vocoder::Vocoder;
using testing_support::Stereo;
namespace ts = testing_support;
namespace vt = vocoder_test;

// Every test signal here uses this rate. Being a size_t, it also counts the frames in one second,
// so kRate / 2 is half a second, or 24000 frames.
constexpr size_t kRate = 48000;

// Each map starts again from the defaults, so a test that changes one setting midway has to repeat
// its earlier overrides, or they fall back.
dsp::ParamMap map_with(const dsp::ParamMap& over) { return ts::defaults_with("vocoder", over); }

// The 1024 passed to prepare is also the largest block a test below hands to process; raise it
// before trying longer blocks.
std::unique_ptr<Vocoder> device(const dsp::ParamMap& over, float rate = 48000.0f) {
  auto v = std::make_unique<Vocoder>();
  v->prepare(1024, rate);
  v->set_params(map_with(over));
  return v;
}

// The level of `x` from `from` on in a narrow band around `hz`.
double band_level(const std::vector<float>& x, double hz, size_t from) {
  dsp::Biquad b;
  b.set(dsp::FilterKind::BandPass, float(kRate), float(hz), 6.0f, 0.0f);
  std::vector<float> y(x.size());
  // The filter runs from the first sample even though only the part after `from` is measured, so
  // its start-up transient stays out of the level.
  for (size_t i = 0; i < x.size(); ++i) y[i] = b.tick(x[i]);
  return ts::rms(y, from);
}

// Values outside 8 to 32 are clamped: 7 gives 8 and 40 gives 32. The setting is checked before any
// audio has run, because it changes at once while the bank in use follows later.
TEST(Vocoder, BandCountsRoundHalvesUpAndTakeEffectAfterTheFade) {
  for (const auto& [value, want] : {std::pair{8.0, 8u}, {32.0, 32u}, {20.5, 21u}, {7.0, 8u}, {40.0, 32u}}) {
    auto v = device({{"bands", value}});
    EXPECT_EQ(v->settings().bank.bands, want) << value;
    // 960 frames are 20 ms, enough for the fade-out of about 10 ms that comes before the bank is
    // rebuilt.
    std::vector<float> l(960, 0.0f), r(960, 0.0f);
    ts::run_blocks(*v, l, r, 64);
    EXPECT_EQ(v->bank().n, want) << value;
    EXPECT_EQ(v->tap()->load(0), float(want)) << value;
  }
}

TEST(Vocoder, WithoutClarityEveryBandGetsTheSameFixedGain) {
  // The 6 dB tilt makes the expected gains differ from band to band, so the tilt factor is tested
  // along with the constant.
  auto v = device({{"clarity", 0}, {"tilt_db", 6}});
  std::vector<float> l = vt::steady_vowel(57, 4800), r = l;
  ts::run_blocks(*v, l, r, 256);
  const auto& bank = v->bank();
  for (uint32_t b = 0; b < bank.n; ++b)
    EXPECT_NEAR(v->band_gains()[b], 27.5f * bank.tilt[b] * bank.makeup, 1e-4f * 27.5f * bank.tilt[b]) << b;
}

TEST(Vocoder, TheVoiceImposesItsSpectralEnvelopeOnTheCarrier) {
  // White noise on the sidechain rises toward the top of the spectrum (in bands of constant
  // relative width) and the synth's harmonics fall; both come out with the vowel's shape: strong
  // at its first formant (700 Hz), weak far above its third (4000 Hz), and the third formant
  // (2600 Hz) standing above that.
  const size_t n = kRate;
  // Note 50 is about 147 Hz, so its harmonics lie close enough together to fill the formants being
  // measured.
  const std::vector<float> voice = vt::steady_vowel(50, n);
  const Stereo noise = ts::both(ts::noise(n, 5, 0.5));
  // Level at `a` over level at `b`, in dB. Only the second half of the signal is measured, which
  // leaves out the onset of the envelopes and the pitch tracking.
  auto contrast = [&](const std::vector<float>& x, double a, double b) {
    return ts::to_db(band_level(x, a, n / 2) / band_level(x, b, n / 2));
  };
  // The input must have the shape the outputs are tested for, or the checks below would prove
  // nothing about the vocoder.
  ASSERT_GT(contrast(voice, 700, 4000), 15.0);
  ASSERT_GT(contrast(voice, 2600, 4000), 8.0);
  const struct {
    const char* what;
    dsp::ParamMap params;
    bool sidechain;
  } cases[] = {
      // Clarity 1 levels the carrier band by band: the bands then carry the voice alone.
      {"noise carrier", {{"carrier", 1}, {"clarity", 1}, {"noise", 0}, {"consonants", 0}, {"width", 0}}, true},
      {"synth carrier", {{"notes", 1}, {"width", 0}}, false},
  };
  for (const auto& c : cases) {
    auto v = device(c.params);
    const Stereo out = ts::run(*v, ts::both(voice), 512, c.sidechain ? &noise : nullptr);
    // The noise's own slope is deducted so that only the shape added by the voice counts. Bands of
    // constant relative width pass white noise power in proportion to frequency, so 700 against
    // 4000 Hz comes to about 10 log10(0.175) = -7.6 dB, and a raw contrast of 8 dB then counts as
    // 15.6. The synth gets no such allowance: its raw contrast must exceed 15 dB.
    const double carrier_tilt = c.sidechain ? contrast(noise.l, 700, 4000) : 0.0;
    if (c.sidechain) {
      EXPECT_LT(carrier_tilt, -5.0);
    }
    EXPECT_GT(contrast(out.l, 700, 4000) - carrier_tilt, 15.0) << c.what;
    EXPECT_GT(contrast(out.l, 2600, 4000), 4.0) << c.what;
  }
}

TEST(Vocoder, TheGateShutsTheCarrierBelowItsThreshold) {
  // Half a second of voice, then the same voice 60 dB down (under the -60 dB gate).
  const size_t n = 2 * kRate;
  std::vector<float> x = vt::steady_vowel(55, n);
  // A level under 0.5 is below -6 dBFS, so the factor of 1e-3 takes the voice below -66 dBFS,
  // clear of the -60 dB gate. A louder vowel could leave it open.
  ASSERT_LT(ts::rms(x), 0.5);
  for (size_t i = kRate / 2; i < n; ++i) x[i] *= 1e-3f;
  auto v = device({{"notes", 1}});
  const auto out = ts::run_mono(*v, x, 512);
  EXPECT_GT(ts::rms(out, kRate / 4, kRate / 2), 1e-2);
  EXPECT_LT(ts::peak(out, kRate * 3 / 2), 1e-6) << "not below -120 dBFS a second after the voice fell under the gate";
  // Tap word 7 follows the gate's opening: close to 0 when shut, close to 1 when open.
  EXPECT_LT(v->tap()->load(7), 1e-5f);
  // The same quiet voice above a lower threshold plays.
  auto open = device({{"notes", 1}, {"gate_db", -90}});
  // The floor is this low because the input is itself 60 dB down and the vocoder's output falls
  // with it.
  const auto played = ts::run_mono(*open, x, 512);
  EXPECT_GT(ts::rms(played, kRate * 3 / 2), 1e-7);
  EXPECT_GT(open->tap()->load(7), 0.99f);
}

TEST(Vocoder, FreezeHoldsTheVowelThroughSilence) {
  auto v = device({{"notes", 1}});
  std::vector<float> voice = vt::steady_vowel(55, kRate / 2);
  const auto before = ts::run_mono(*v, voice, 512);
  // The freeze is set after the last voiced block and before the first silent one, so the
  // envelopes it holds are those of the vowel.
  v->set_params(map_with({{"notes", 1}, {"freeze", 1}}));
  const auto frames_at_freeze = ts::ring_values(*v->tap(), 0);
  const auto held = ts::run_mono(*v, std::vector<float>(kRate, 0.0f), 512);
  const double level_before = ts::rms(before, kRate / 4), level_held = ts::rms(held, kRate / 2);
  // Within 3 dB means a ratio between about 0.71 and 1.41. The first 250 ms of the voice and the
  // first 500 ms of the hold are left out of the two levels.
  EXPECT_LT(std::fabs(ts::to_db(level_held / level_before)), 3.0);
  // The input is now all zeros, which would shut the gate and silence the carrier if freeze did
  // not hold the gate open as well.
  EXPECT_GT(v->tap()->load(7), 0.999f);
  // The band envelopes do not move while frozen.
  const auto frames = ts::ring_values(*v->tap(), 0);
  // Each frame takes 32 values in the ring whatever the band count, so the last two frames start
  // 64 and 32 values from the end.
  ASSERT_GE(frames.size(), 64u);
  for (size_t b = 0; b < 32; ++b)
    EXPECT_FLOAT_EQ(frames[frames.size() - 32 + b], frames[frames.size() - 64 + b]) << b;
  // Envelopes that had all dropped to zero would also count as unmoving, so one band must still
  // hold a real level.
  EXPECT_GT(frames[frames.size() - 32 + 5], 1e-3f);
  (void)frames_at_freeze;
}

TEST(Vocoder, AtMixZeroTheOutputIsTheDryInputTimesTheOutputGain) {
  auto v = device({{"mix", 0}, {"output_db", 6}, {"notes", 1}});
  const Stereo in{vt::steady_vowel(55, 24000), ts::noise(24000, 9, 0.3)};
  const Stereo out = ts::run(*v, in, 300);
  // The comparison below is exact, so this gain is computed in float: about 1.995 for 6 dB. The
  // two channels carry different signals, so swapping or mixing them would fail too.
  const float g = std::pow(10.0f, 6.0f / 20.0f);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(out.l[i], in.l[i] * g) << i;
    ASSERT_EQ(out.r[i], in.r[i] * g) << i;
  }
}

TEST(Vocoder, AnEmptyBlockChangesNothingButThePeakMeters) {
  auto a = device({{"notes", 2}}), b = device({{"notes", 2}});
  const Stereo in = ts::both(vt::steady_vowel(55, 9600));
  const Stereo key = ts::both(ts::noise(9600, 4, 0.5));
  std::vector<dsp::MidiEvent> events = {{0, 0x90, 60, 100, 3}};
  Stereo x = in, y = in;
  dsp::ProcessCtx ctx;
  ctx.events = events;
  a->process(x.l.data(), x.r.data(), 512, ctx);
  b->process(y.l.data(), y.r.data(), 512, ctx);
  // One device gets an empty block with a note and a sidechain pair in its context.
  dsp::ProcessCtx busy;
  std::vector<dsp::MidiEvent> more = {{0, 0x90, 72, 100, 3}};
  busy.events = more;
  busy.sidechain = dsp::Sidechain{key.l, key.r};
  float none = 0.0f;
  // With zero frames the buffers must not be touched, so one float stands in for both. If the note
  // or the sidechain in the context were taken in, `a` would sound different from `b` in the
  // blocks that follow.
  a->process(&none, &none, 0, busy);
  ts::process_blocks(*a, x.l.data() + 512, x.r.data() + 512, in.size() - 512, 512);
  ts::process_blocks(*b, y.l.data() + 512, y.r.data() + 512, in.size() - 512, 512);
  EXPECT_EQ(x.l, y.l);
  EXPECT_EQ(x.r, y.r);
  // Words 5 and 6 are left out because the peak meters are allowed to differ after an empty block.
  for (int w : {0, 1, 2, 3, 4, 7, 8}) EXPECT_EQ(a->tap()->load(w), b->tap()->load(w)) << w;
}

TEST(Vocoder, TheSidechainCarriesWhenItCoversTheBlock) {
  const size_t n = 24000;
  const Stereo in = ts::both(vt::steady_vowel(55, n));
  // The channels differ, so using just one of them as the carrier would not match the run keyed
  // with their mean.
  const Stereo key{ts::noise(n, 11, 0.5), ts::sine(330, kRate, n, 0.4)};
  Stereo mean = key;
  for (size_t i = 0; i < n; ++i) mean.l[i] = mean.r[i] = 0.5f * (key.l[i] + key.r[i]);
  const dsp::ParamMap quiet = {{"notes", 1}, {"noise", 0}, {"consonants", 0}};
  auto with = [&](dsp::ParamMap over, const Stereo* k, uint32_t shorter, float* word8) {
    // insert keeps keys that are already present, so a caller's own value wins over the one in
    // `quiet`.
    over.insert(quiet.begin(), quiet.end());
    auto v = device(over);
    const Stereo out = ts::run(*v, in, 480, k, shorter);
    *word8 = v->tap()->load(8);
    return out;
  };
  float w = -1;
  const Stereo synth = with({{"carrier", 0}}, nullptr, 0, &w);
  EXPECT_GT(ts::rms(synth.l), 1e-3);
  EXPECT_EQ(w, 0.0f);
  // Sidechain chosen, none routed: the synth plays.
  EXPECT_EQ(with({{"carrier", 1}}, nullptr, 0, &w).l, synth.l);
  EXPECT_EQ(w, 0.0f);
  // A pair one frame short of the block: the synth for that block.
  EXPECT_EQ(with({{"carrier", 1}}, &key, 1, &w).l, synth.l);
  EXPECT_EQ(w, 0.0f);
  // A pair covering the block: its mean is the carrier.
  const Stereo keyed = with({{"carrier", 1}}, &key, 0, &w);
  EXPECT_EQ(w, 1.0f);
  EXPECT_EQ(with({{"carrier", 1}}, &mean, 0, &w).l, keyed.l);
  // A keyed output that was merely silent would also differ from the synth's, so it must come
  // within 40 dB of the synth's level.
  EXPECT_GT(ts::to_db(ts::rms(keyed.l, n / 2) / ts::rms(synth.l, n / 2)), -40.0);
  EXPECT_NE(keyed.l, synth.l);
  // Any rounded value of at least 1 is the sidechain.
  EXPECT_EQ(with({{"carrier", 0.7}}, &key, 0, &w).l, keyed.l);
}

TEST(Vocoder, ABandCountChangeFadesOutClearsAndFadesBackInWithoutAClick) {
  const size_t n = kRate, change = kRate / 2;
  const std::vector<float> x = vt::steady_vowel(55, n);
  // With `keep` set, ownership of the device passes to the caller, who can then inspect its bank
  // after the run; otherwise it is destroyed here.
  auto run = [&](bool change_bands, Vocoder** keep) {
    auto v = device({{"notes", 1}});
    std::vector<float> l = x, r = x;
    ts::process_blocks(*v, l.data(), r.data(), change, 480);
    if (change_bands) v->set_params(map_with({{"notes", 1}, {"bands", 32}}));
    ts::process_blocks(*v, l.data() + change, r.data() + change, n - change, 480);
    if (keep) *keep = v.release();
    return l;
  };
  Vocoder* changed_dev = nullptr;
  const auto steady = run(false, nullptr), changed = run(true, &changed_dev);
  std::unique_ptr<Vocoder> owner(changed_dev);
  EXPECT_EQ(owner->bank().n, 32u);
  auto largest_step = [](const std::vector<float>& y) {
    double m = 0;
    for (size_t i = 1; i < y.size(); ++i) m = std::max(m, double(std::fabs(y[i] - y[i - 1])));
    return m;
  };
  // A click would show as a jump between neighbouring samples larger than any the steady run makes
  // on the same input.
  EXPECT_LE(largest_step(changed), largest_step(steady));
  // The bank's output is 60 dB down before the clear (a 1.5 ms fade reaches -60 dB after
  // 10.4 ms), and it is back within 30 ms.
  const double level = ts::rms(steady, change - 4800, change);
  double lowest = 1e9;
  // Windows of 12 frames, 0.25 ms each, step through the first 12 ms after the change; the
  // quietest one marks the bottom of the fade.
  for (size_t at = change; at + 12 <= change + 12 * 48; at += 12) lowest = std::min(lowest, ts::rms(changed, at, at + 12));
  EXPECT_LT(ts::to_db(lowest / level), -60.0);
  EXPECT_GT(ts::to_db(ts::rms(changed, change + 40 * 48, change + 80 * 48) / level), -6.0);
}

TEST(Vocoder, TheTapGetsFiftyBandFramesASecond) {
  auto v = device({{"notes", 1}, {"bands", 12}});
  ts::run_mono(*v, vt::steady_vowel(55, kRate), 512);
  const auto& tap = *v->tap();
  // Fifty frames a second at 48 kHz is one every 960 samples, so a period of 60 counts steps of 16
  // samples.
  EXPECT_EQ(v->frame_period(), 60u);
  EXPECT_FLOAT_EQ(tap.hist_rate(), 50.0f);
  const auto env = ts::ring_values(tap, 0), peaks = ts::ring_values(tap, 1);
  // One second gives 50 frames of 32 slots, 1600 values, although only 12 bands run; the slots
  // above the band count are written as zeros.
  EXPECT_EQ(env.size(), 50u * 32u);
  EXPECT_EQ(peaks.size(), 50u * 32u);
  for (size_t b = 0; b < 32; ++b) {
    const float e = env[env.size() - 32 + b], p = peaks[peaks.size() - 32 + b];
    if (b < 12) {
      EXPECT_GT(e, 0.0f) << b;
      EXPECT_GT(p, 0.0f) << b;
    } else {
      EXPECT_EQ(e, 0.0f) << b;
      EXPECT_EQ(p, 0.0f) << b;
    }
  }
  EXPECT_GT(tap.load(5), 0.1f);
  EXPECT_GT(tap.load(6), 0.01f);
  EXPECT_NEAR(tap.load(1), 55.0f, 0.1f);
  EXPECT_EQ(tap.load(2), 48.0f);                                        // C3 triad in C major
  // One bit for each pitch class, counted from C: C, E and G give 1 + 16 + 128 = 145.
  EXPECT_EQ(tap.load(3), float((1 << 0) | (1 << 4) | (1 << 7)));
}

TEST(Vocoder, BlockSizesDoNotChangeTheOutput) {
  const size_t n = 30000;
  const Stereo in{vt::steady_vowel(55, n), vt::steady_vowel(62, n, 48000, 0.2)};
  std::vector<dsp::MidiEvent> events;
  // The odd spacing of 2111 frames puts the events at varying offsets within the blocks. The first
  // note lasts from frame 3000 to 4500 and the next starts at 5111, so no two overlap.
  for (uint32_t k = 0; k < 6; ++k) {
    events.push_back({3000 + 2111 * k, 0x90, uint8_t(55 + 3 * k), 100, 3});
    events.push_back({4500 + 2111 * k, 0x80, uint8_t(55 + 3 * k), 0, 3});
  }
  for (const double notes : {1.0, 2.0, 3.0}) {
    std::vector<Stereo> outs;
    for (const uint32_t block : {1u, 16u, 100u, 1024u}) {
      auto v = device({{"notes", notes}, {"consonants", 1}, {"noise", 0.3}});
      Stereo x = in;
      size_t next = 0;
      std::vector<dsp::MidiEvent> here;
      for (size_t at = 0; at < n; at += block) {
        const uint32_t len = uint32_t(std::min<size_t>(block, n - at));
        here.clear();
        while (next < events.size() && events[next].frame < at + len) {
          dsp::MidiEvent e = events[next++];
          // Event times are absolute in the list but relative to the block in the context. Events
          // before `at` went out with earlier blocks, so the subtraction cannot wrap below zero.
          e.frame -= uint32_t(at);
          here.push_back(e);
        }
        dsp::ProcessCtx ctx;
        ctx.events = here;
        v->process(x.l.data() + at, x.r.data() + at, len, ctx);
      }
      outs.push_back(x);
    }
    // Silent outputs would match at every block size, so the one-frame run, which is the reference
    // for the others, has to sound.
    EXPECT_GT(ts::rms(outs[0].l), 1e-3) << notes;
    for (size_t k = 1; k < outs.size(); ++k) {
      EXPECT_EQ(outs[k].l, outs[0].l) << notes << " block " << k;
      EXPECT_EQ(outs[k].r, outs[0].r) << notes << " block " << k;
    }
  }
}

TEST(Vocoder, SilenceAfterABurstEndsInZeros) {
  for (const dsp::ParamMap& over : {dsp::ParamMap{{"notes", 1}}, dsp::ParamMap{{"notes", 1}, {"mix", 0.5}},
                                    dsp::ParamMap{{"carrier", 1}, {"release_ms", 2000}}}) {
    auto v = device(over);
    Stereo burst{vt::steady_vowel(55, kRate / 2), ts::noise(kRate / 2, 3, 0.5)};
    const Stereo key = ts::both(ts::noise(kRate / 2, 4, 0.5));
    ts::run(*v, burst, 512, &key);
    std::vector<float> l(512), r(512);
    // About ten seconds of silence, 937 blocks, outlasts even the 2000 ms release. process works
    // in place, so the buffers are zeroed again before each block.
    for (int block = 0; block < int(10 * kRate / 512); ++block) {
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
      v->process(l.data(), r.data(), 512, {});
      ASSERT_TRUE(ts::all_clean(l) && ts::all_clean(r));
    }
    // Only the final block has to have decayed to nothing; the earlier ones may still carry the
    // tail.
    for (size_t i = 0; i < l.size(); ++i) {
      ASSERT_LT(std::fabs(l[i]), 1e-30f);
      ASSERT_LT(std::fabs(r[i]), 1e-30f);
    }
  }
}

TEST(Vocoder, ProcessAndSetParamsAllocateNothing) {
  auto v = device({{"notes", 2}});
  // The maps, buffers and events allocate, so they are all built before the counter starts. The
  // maps alternate from block to block and change the note source, formant, tilt and project key;
  // the first one also moves the bank from its default count to 12.
  const dsp::ParamMap a = map_with({{"notes", 2}, {"bands", 12}, {"formant", 5}}),
                      b = map_with({{"notes", 3}, {"bands", 12}, {"tilt_db", 4}, {"_pkey", 3}, {"_pscale", 1}});
  std::vector<float> l = vt::steady_vowel(55, 8192), r = l, key = ts::noise(512, 2, 0.5);
  std::vector<dsp::MidiEvent> events = {{10, 0x90, 60, 90, 3}, {300, 0x80, 60, 0, 3}};
  ts::AllocCounter counter;
  for (size_t at = 0; at < l.size(); at += 512) {
    dsp::ProcessCtx ctx;
    ctx.events = events;
    ctx.sidechain = dsp::Sidechain{key, key};
    v->process(l.data() + at, r.data() + at, 512, ctx);
    v->set_params((at / 512) % 2 ? a : b);
  }
  v->reset();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

TEST(Vocoder, AfterResetABurstAndSilenceCarryNoTraceOfEarlierInput) {
  // Sidechain carrier: the synth's oscillator phases and the noise generator run on through a
  // reset by design, so the synth would not repeat a fresh device's output sample for sample.
  const dsp::ParamMap over = {{"carrier", 1}, {"noise", 0}, {"consonants", 0}, {"release_ms", 2000}, {"notes", 0}};
  // The 2000 ms release makes any envelope left over from the loud run decay slowly, so a reset
  // that missed one would still show in the probe.
  auto used = device(over), fresh = device(over);
  const Stereo dirty{vt::steady_vowel(70, kRate), ts::noise(kRate, 5, 0.9)};
  const Stereo loud = ts::both(ts::noise(kRate, 6, 0.9));
  ts::run(*used, dirty, 512, &loud);
  used->reset();
  // The probe is a quarter second of silence, a quarter second of vowel, then half a second of
  // silence, so leftovers can show before the burst as well as after it.
  Stereo probe = ts::both(std::vector<float>(kRate, 0.0f));
  const auto burst = vt::steady_vowel(50, kRate / 4);
  std::copy(burst.begin(), burst.end(), probe.l.begin() + kRate / 4);
  std::copy(burst.begin(), burst.end(), probe.r.begin() + kRate / 4);
  const Stereo key = ts::both(ts::noise(kRate, 7, 0.5));
  const Stereo a = ts::run(*used, probe, 512, &key), b = ts::run(*fresh, probe, 512, &key);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  EXPECT_GT(ts::rms(a.l), 1e-3);
}

TEST(Vocoder, TheProjectKeyIsTakenOnlyWhenFollowedAndFinite) {
  const double nan = std::nan("");
  // A project key below zero or not a number leaves the device's own key and scale in force.
  // Otherwise the key is wrapped to 12 and truncated, so 14.7 becomes 2.7 and then 2. A project
  // scale that is absent or not a number becomes 2, and others are clamped to 0 to 12. The huge
  // key must be wrapped before it is converted, since 1e300 does not fit an int.
  const struct {
    const char* what;
    dsp::ParamMap over;
    int key, scale;
  } cases[] = {
      {"own", {{"key", 4}, {"scale", 1}}, 4, 1},
      {"project", {{"key", 4}, {"scale", 1}, {"_pkey", 7}, {"_pscale", 5}}, 7, 5},
      {"project without a scale", {{"key", 4}, {"_pkey", 9.8}}, 9, 2},
      {"project key mod 12", {{"_pkey", 14.7}, {"_pscale", 3}}, 2, 3},
      {"none parsed", {{"key", 4}, {"scale", 1}, {"_pkey", -1}, {"_pscale", 2}}, 4, 1},
      {"not followed", {{"key", 4}, {"follow_project", 0}, {"_pkey", 7}, {"_pscale", 5}}, 4, 0},
      {"key not a number", {{"key", 4}, {"scale", 1}, {"_pkey", nan}, {"_pscale", 5}}, 4, 1},
      {"scale not a number", {{"_pkey", 7}, {"_pscale", nan}}, 7, 2},
      {"scale past the table", {{"_pkey", 7}, {"_pscale", 40}}, 7, 12},
      {"scale below", {{"_pkey", 7}, {"_pscale", -3}}, 7, 0},
      {"huge key", {{"_pkey", 1e300}, {"_pscale", 1}}, int(std::fmod(1e300, 12.0)), 1},
  };
  for (const auto& c : cases) {
    auto v = device(c.over);
    EXPECT_EQ(v->settings().notes.key, c.key) << c.what;
    EXPECT_EQ(v->settings().scale, c.scale) << c.what;
  }
  // The mask is the scale on its key: E minor.
  auto v = device({{"_pkey", 4}, {"_pscale", 1}});
  const auto& m = v->settings().notes.mask;
  // The mask is indexed by pitch class from C, not from the key: E minor's E F# G A B C D are
  // entries 4, 6, 7, 9, 11, 0 and 2.
  const bool want[12] = {1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(m[size_t(k)], want[k]) << k;
}

// ---- the carrier synth ----

TEST(VocoderSynth, UnisonLayoutByWaveAndDetune) {
  using dsp::vocoder::CarrierSynth;
  using dsp::vocoder::Wave;
  // Detune has to exceed 0.01 before the single oscillator becomes three: 0.01 gives 1 and 0.011
  // gives 3. The super wave has five at any detune.
  const struct {
    Wave wave;
    float detune;
    int n;
  } cases[] = {{Wave::saw, 0.0f, 1},   {Wave::saw, 0.01f, 1},    {Wave::saw, 0.011f, 3}, {Wave::square, 0.0f, 1},
               {Wave::pulse, 1.0f, 3}, {Wave::super, 0.0f, 5}, {Wave::super, 1.0f, 5}};
  for (const auto& c : cases) EXPECT_EQ(CarrierSynth::oscillators(c.wave, c.detune), c.n) << int(c.wave) << c.detune;
}

TEST(VocoderSynth, NoIncrementExceedsTheLimit) {
  dsp::vocoder::CarrierSynth s;
  for (auto& v : s.voices) {
    // Note 140 is about 26580 Hz, already 0.55 of a 48 kHz rate and over three times 8 kHz, so the
    // limit has to act at both rates.
    v.target = v.pitch = 140.0f;
    v.gate = 1.0f;
  }
  for (const float rate : {8000.0f, 48000.0f}) {
    s.update({.wave = dsp::vocoder::Wave::super, .detune = 1.0f, .octave = 2, .midi = true}, rate);
    for (const auto& v : s.voices)
      for (float inc : v.inc) EXPECT_LE(inc, 0.45f) << rate;
    std::vector<float> out(1024);
    s.render(out.data(), 1024);
    EXPECT_TRUE(ts::all_clean(out));
  }
}

TEST(VocoderSynth, SilentVoicesGiveNoCarrierAndNoNoise) {
  dsp::vocoder::CarrierSynth s;
  s.update({}, 48000.0f);
  // The buffer starts at 1 so that render has to write the zeros itself; leaving it untouched
  // would fail.
  std::vector<float> out(256, 1.0f);
  s.render(out.data(), 256);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(s.activity, 0.0f);
  // In midi mode with no key held, breath and consonants have nothing to scale.
  auto v = device({{"notes", 2}, {"noise", 1}, {"consonants", 1}});
  // The noisy input would drive both breath and consonants at full setting if they did not depend
  // on a sounding voice.
  const auto quiet = ts::run_mono(*v, ts::noise(kRate / 2, 8, 0.5), 512);
  EXPECT_LT(ts::peak(quiet), 1e-9);
}

}  // namespace
