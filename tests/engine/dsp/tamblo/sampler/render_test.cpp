// The drum voices through `render` at 48 kHz, with kits built in memory from generated samples
// and voices started by hand as the note handling starts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/dsp/tamblo/sampler/tamblo.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

namespace tb = dsp::tamblo;
namespace kit = tb::kit;
using tb::sampler::Tamblo;
using tb::sampler::Voice;
using Pcm = tb::pcm::Pcm;
using PcmPtr = std::shared_ptr<const Pcm>;

constexpr float kRate = 48000.0f;

// The rate can differ from the 48 kHz output, which lets a test check resampling.
PcmPtr mono(std::vector<float> x, float rate = kRate) { return Pcm::encode(std::vector<std::vector<float>>{std::move(x)}, rate); }
PcmPtr stereo(std::vector<float> l, std::vector<float> r) {
  return Pcm::encode(std::vector<std::vector<float>>{std::move(l), std::move(r)}, kRate);
}

// A kit of pads on the given notes, each with one layer and one round robin of the given mics.
std::shared_ptr<kit::Kit> make_kit(const std::vector<uint8_t>& notes, const std::vector<PcmPtr>& mics) {
  auto k = std::make_shared<kit::Kit>();
  // The round robin lasts as long as its longest mic, in seconds of that mic's own rate. Null mics
  // are skipped here but keep their place in the list.
  double secs = 0.0;
  for (const auto& p : mics)
    if (p) secs = std::max(secs, double(p->frames) / p->rate);
  for (uint8_t n : notes) {
    kit::Pad pad;
    pad.note = n;
    pad.layers.push_back(kit::Layer{{kit::Rr{mics, {}, secs, 1.0f, 1.0f}}, 1, 127});
    // The index is taken before the push, so it is the position the new pad is about to get.
    k->note_map[n] = uint16_t(k->pads.size());
    k->pads.push_back(pad);
  }
  for (size_t i = 0; i < mics.size(); ++i) k->mic_ids.push_back(i);
  k->key = 7;
  return k;
}

// Drives the processor without its note handling. A test puts a kit in live_kit or prev_kit, sets
// pads, starts voices and then plays; the kit has to be held by the processor before play, because
// voices carry only indexes into it.
struct Rig {
  std::unique_ptr<Tamblo> t = std::make_unique<Tamblo>();
  Rig() { t->prepare(1024, kRate); }

  void pad(uint8_t note, std::initializer_list<std::pair<size_t, double>> values) {
    // Each call starts again from default rows, so an empty list resets the pad. Voices already
    // sounding are left alone and meet the new settings in the next render.
    tb::PadValues v;
    for (const auto& [row, x] : values) v[row] = x;
    t->pad_rt[note] = tb::sampler::PadRt::from(v);
    t->chains[note].configure(t->pad_rt[note]);
    // Solo is a property of the whole set of pads: changing one pad can silence or restore the
    // others, so the flag is recomputed over all of them.
    t->any_solo = std::any_of(t->pad_rt.begin(), t->pad_rt.end(), [](const auto& p) { return p.solo; });
  }

  // Starts a voice of the pad as the note handling does.
  Voice& start(size_t slot, uint8_t note, const kit::Kit& k, float vel_gain = 1.0f) {
    // The note must be mapped in the kit, since nothing here checks it. The returned reference
    // points into the processor's voice array, so a test can change the voice afterwards or watch
    // it end.
    const auto& p = t->pad_rt[note];
    Voice& v = t->voices[slot];
    v = Voice{};
    v.active = true;
    v.note = note;
    v.pad_index = k.note_map[note];
    v.layer_count = 1;
    v.gain_a = 1.0f;
    v.vel_gain = vel_gain;
    // Position and end are in seconds of the sample, and step is seconds per output frame. At
    // pitch 2 and 48 kHz a frame advances 1/24000 s, whatever rate the sample was recorded at.
    v.pos = p.start_s;
    v.step = p.pitch / t->sample_rate;
    v.end = k.pads[v.pad_index].layers[0].rrs[0].secs;
    v.serial = ++t->serial;
    const float gain = p.mute || (t->any_solo && !p.solo) ? 0.0f : p.gain;
    // The pan starts at its target, so the voice sounds at its level from the first frame; later
    // changes of pan, level or solo glide from there.
    v.pan = {p.pan_l * gain, p.pan_r * gain};
    const float pi_r = std::numbers::pi_v<float> / t->sample_rate;
    // The tangent maps the cutoff to the filter coefficient and grows without bound towards half
    // the sample rate. The cap at 0.45 of the rate, 21600 Hz here, keeps it finite.
    v.lp_g = std::tan(pi_r * std::min(p.lowpass_hz, 0.45f * t->sample_rate));
    v.hp_g = std::tan(pi_r * std::min(p.highpass_hz, 0.45f * t->sample_rate));
    return v;
  }

  // Renders `frames` in spans of `span`, as a chunk would be cut; answers both channels.
  std::pair<std::vector<float>, std::vector<float>> play(size_t frames, uint32_t span = 512) {
    // The last span is whatever remains: 1100 frames by 512 are cut into 512, 512 and 76. Voice
    // state lives in the processor, so a second call continues where the first stopped.
    std::vector<float> l(frames), r(frames);
    for (size_t at = 0; at < frames; at += span) {
      const uint32_t n = uint32_t(std::min<size_t>(span, frames - at));
      t->render(l.data() + at, r.data() + at, n, 0, ctx);
    }
    return {l, r};
  }
  dsp::ProcessCtx ctx;
};

std::vector<float> constant(size_t frames, float v) { return std::vector<float>(frames, v); }

TEST(TambloRender, AttackFromAStartPointAndFromTheTop) {
  Rig rig;
  auto k = make_kit({36, 38}, {mono(constant(48000, 0.5f))});
  rig.t->live_kit = kit::Held(k);
  rig.pad(36, {{tb::pad_row::start_ms, 10}});
  rig.start(0, 36, *k);
  auto [l, r] = rig.play(200);
  // Starting inside the sample brings a 1 ms ramp, 48 frames at 48 kHz, so frame 24 is at half of
  // 0.5.
  EXPECT_EQ(l[0], 0.0f);
  EXPECT_NEAR(l[24], 0.25f, 1e-5);
  for (size_t i = 48; i < 200; ++i) ASSERT_NEAR(l[i], 0.5f, 1e-5) << i;
  EXPECT_EQ(l, r);

  Rig top;
  top.t->live_kit = kit::Held(k);
  top.start(0, 38, *k);
  auto [tl, tr] = top.play(8);
  // From the top of the sample there is no ramp, and the first frame already has the full level.
  EXPECT_NEAR(tl[0], 0.5f, 1e-5);
}

TEST(TambloRender, SampleRateAndPitchGiveFrequencyAndLength) {
  for (double pitch_st : {0.0, 12.0}) {
    Rig rig;
    // 22050 frames at 44.1 kHz are 0.5 s, so they must fill 24000 output frames at 1000 Hz, or
    // 12000 at 2000 Hz one octave up. If the sample's rate were ignored, the tone would come out
    // near 1088 Hz.
    auto k = make_kit({36}, {mono(testing_support::sine(1000.0, 44100.0, 22050, 0.5), 44100.0f)});
    rig.t->live_kit = kit::Held(k);
    rig.pad(36, {{tb::pad_row::tune_st, pitch_st}});
    rig.start(0, 36, *k);
    auto [l, r] = rig.play(30000);
    const double f = pitch_st == 0 ? 1000.0 : 2000.0;
    const size_t length = pitch_st == 0 ? 24000 : 12000;
    EXPECT_NEAR(testing_support::crossing_hz(l, kRate, 100, length - 100), f, 0.5) << pitch_st;
    EXPECT_GT(testing_support::peak(l, length - 200, length - 50), 0.3) << pitch_st;
    EXPECT_EQ(testing_support::peak(l, length + 2), 0.0) << pitch_st;
    EXPECT_FALSE(rig.t->voices[0].active);
  }
}

TEST(TambloRender, DecayAndRelease) {
  Rig rig;
  auto k = make_kit({36, 38, 40}, {mono(constant(48000, 0.5f))});
  rig.t->live_kit = kit::Held(k);
  rig.pad(36, {{tb::pad_row::decay_ms, 100}});
  rig.start(0, 36, *k);
  auto [l, r] = rig.play(12000);
  // The hold ends after the first frame; 100 ms later the level is 0.001 of its start.
  EXPECT_NEAR(l[1 + 4800] / 0.5f, 0.001, 0.00005);
  size_t last = 0;
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i] != 0.0f) last = i;
  // The fall is exponential, 60 dB in 4800 frames, and the voice is cut at 0.0001, which is 80 dB
  // down: 4800 * 80 / 60 = 6400 frames.
  EXPECT_NEAR(double(last), 1 + 6400, 3);
  // The frame that first falls below the limit is still written; the voice ends after it.
  EXPECT_LT(l[last] / 0.5f, 0.0001f);
  EXPECT_GE(l[last - 1] / 0.5f, 0.0001f);
  EXPECT_FALSE(rig.t->voices[0].active);

  // No decay: full level until the sample ends (one-shot) ...
  Rig full;
  full.t->live_kit = kit::Held(k);
  full.start(0, 38, *k);
  auto [fl, fr] = full.play(50000);
  EXPECT_NEAR(fl[47000], 0.5f, 1e-5);
  EXPECT_EQ(testing_support::peak(fl, 48002), 0.0);
  // ... or until a release ends (gated).
  Rig gated;
  gated.t->live_kit = kit::Held(k);
  gated.pad(40, {{tb::pad_row::gated, 1}, {tb::pad_row::release_ms, 50}});
  Voice& v = gated.start(0, 40, *k);
  gated.play(1000);
  // Stage 3 is the release, entered by hand in place of a note-off. Its frame count must restart
  // at zero, because the release is timed from there: 50 ms are 2400 frames, so index 2399 is near
  // 0.001 of full level.
  v.env_stage = 3;
  v.stage_frames = 0;
  auto [gl, gr] = gated.play(4000);
  EXPECT_NEAR(gl[2399] / 0.5f, 0.001, 0.0001);
  EXPECT_FALSE(v.active);
}

TEST(TambloRender, AReversedPadReadsFromItsLastFrame) {
  Rig rig;
  std::vector<float> ramp(1000);
  // Each value names its frame, so the output shows which one was read: frame 0 must give 1.0 from
  // source frame 999, and frame 500 must give 0.5 from source frame 499.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.001f * float(i + 1);
  auto k = make_kit({36}, {mono(ramp)});
  rig.t->live_kit = kit::Held(k);
  rig.pad(36, {{tb::pad_row::reverse, 1}});
  rig.start(0, 36, *k);
  auto [l, r] = rig.play(1100);
  EXPECT_NEAR(l[0], 1.0f, 1e-4);
  EXPECT_NEAR(l[500], 0.5f, 1e-3);
  EXPECT_NEAR(l[999], 0.001f, 1e-4);
  EXPECT_EQ(testing_support::peak(l, 1000), 0.0);
  EXPECT_FALSE(rig.t->voices[0].active);
}

TEST(TambloRender, MicsMonoStereoAndSilentMics) {
  Rig rig;
  auto k = make_kit({36}, {mono(constant(4800, 0.5f)), stereo(constant(4800, 0.2f), constant(4800, -0.4f)),
                           mono(constant(4800, 0.9f))});
  rig.t->live_kit = kit::Held(k);
  rig.t->mic_gains[0] = {1.0f, 0.5f};  // the mono mic, balanced right-down
  rig.t->mic_gains[1] = {1.0f, 1.0f};
  rig.t->mic_gains[2] = {0.0f, 0.0f};  // silent: not read
  rig.start(0, 36, *k);
  // One span covers the whole render, so the two audible mics account for exactly two reads. The
  // mono mic feeds both sides through its own gains: left is 0.5 + 0.2, right is 0.5 * 0.5 - 0.4.
  auto [l, r] = rig.play(100, 100);
  EXPECT_EQ(rig.t->mic_reads, 2u);
  EXPECT_NEAR(l[50], 0.5f + 0.2f, 1e-4);
  EXPECT_NEAR(r[50], 0.25f - 0.4f, 1e-4);
}

// The range must hold some signal, because an RMS of zero gives minus infinity.
double level_db(const std::vector<float>& x, size_t from, size_t to) {
  return 20.0 * std::log10(testing_support::rms(x, from, to));
}

TEST(TambloRender, PadFiltersAndTheirGlideOpen) {
  struct Case {
    size_t row;
    double hz, tone, drop;
  };
  // The drops are those of a second-order filter without a resonant peak: 40 dB one decade below
  // the highpass cutoff. For the lowpass, the tangent mapping makes 5000 Hz lie 5.18 times above
  // the cutoff, which gives 28.6 dB instead of the 28 dB of a plain ratio of 5.
  for (const Case& c : {Case{tb::pad_row::lowpass_hz, 1000, 5000, 28.6}, Case{tb::pad_row::highpass_hz, 1000, 100, 40.0}}) {
    Rig rig;
    auto k = make_kit({36, 38}, {mono(testing_support::sine(c.tone, kRate, 48000, 0.5))});
    rig.t->live_kit = kit::Held(k);
    rig.pad(36, {{c.row, c.hz}});
    rig.start(0, 36, *k);
    auto [filtered, fr] = rig.play(24000);
    Rig plain;
    plain.t->live_kit = kit::Held(k);
    plain.start(0, 38, *k);
    auto [dry, dr] = plain.play(24000);
    // The first 12000 frames are left out so that the filter's settling does not count.
    EXPECT_NEAR(level_db(dry, 12000, 24000) - level_db(filtered, 12000, 24000), c.drop, 0.2) << c.tone;
  }
  // lowpass_hz back to 20000: the coefficient glides open, then the filter leaves the path.
  Rig rig;
  auto k = make_kit({36}, {mono(testing_support::sine(5000, kRate, 96000, 0.5))});
  rig.t->live_kit = kit::Held(k);
  rig.pad(36, {{tb::pad_row::lowpass_hz, 1000}});
  rig.start(0, 36, *k);
  rig.play(4800);
  rig.pad(36, {});
  auto [opened, o2] = rig.play(48000);
  Rig plain;
  plain.t->live_kit = kit::Held(k);
  plain.start(0, 36, *k);
  // The plain voice plays the same 4800 frames first, so both voices read the same part of the
  // sample when they are compared.
  plain.play(4800);
  auto [dry, d2] = plain.play(48000);
  // Gliding: still filtered at first, then bit-identical to a voice that never had the filter.
  EXPECT_GT(level_db(dry, 0, 16) - level_db(opened, 0, 16), 6.0);
  const std::vector<float> tail_a(opened.begin() + 24000, opened.end()), tail_b(dry.begin() + 24000, dry.end());
  // Exact equality needs the filter to be bypassed; one that is merely wide open would still
  // change low bits.
  EXPECT_EQ(tail_a, tail_b);
}

TEST(TambloRender, SoloFadesTheOtherPadsWithoutAStep) {
  Rig rig;
  auto k = make_kit({36, 38}, {mono(constant(48000, 0.5f))});
  rig.t->live_kit = kit::Held(k);
  rig.start(1, 38, *k);
  rig.play(480);
  rig.pad(36, {{tb::pad_row::solo, 1}});  // a pad with no voice of its own
  auto [l, r] = rig.play(960, 64);
  // The gain approaches zero exponentially with a time constant of 4 ms, or 192 frames: e^-1 is
  // left at index 191. After four constants, at index 767, e^-4 = 0.018 is left.
  EXPECT_NEAR(l[191] / 0.5f, std::exp(-1.0), 0.01);  // 4 ms
  EXPECT_LT(l[767] / 0.5f, 0.02f);                    // 16 ms
  for (size_t i = 1; i < l.size(); ++i) ASSERT_LE(l[i], l[i - 1] + 1e-7f) << i;
  // A voice silenced by another pad's solo keeps running.
  EXPECT_TRUE(rig.t->voices[1].active);
}

TEST(TambloRender, AnOldKitsVoiceFadesAndThenTheKitIsLetGo) {
  Rig rig;
  auto old_kit = make_kit({36}, {mono(constant(48000, 0.5f))});
  // The two kits have different levels, so 0.5 in the output proves that the voice reads prev_kit
  // and not live_kit.
  auto new_kit = make_kit({36}, {mono(constant(48000, 0.25f))});
  rig.t->live_kit = kit::Held(new_kit);
  rig.t->prev_kit = kit::Held(old_kit);
  Voice& v = rig.start(0, 36, *old_kit);
  v.old_kit = true;
  v.fade_step = 1.0f / 384.0f;
  auto [l, r] = rig.play(512);
  // The fade steps before the frame is written, so frame 0 is already one step down and frame 383
  // is exactly the 384th step, at zero.
  EXPECT_NEAR(l[0], 0.5f * (1.0f - 1.0f / 384.0f), 1e-5);
  EXPECT_NEAR(l[191], 0.5f * (1.0f - 192.0f / 384.0f), 1e-4);
  EXPECT_EQ(testing_support::peak(l, 383), 0.0);
  EXPECT_FALSE(v.active);
  EXPECT_FALSE(rig.t->prev_kit);
  // Handed back to the slot, and freed by the main thread's next call, not on the audio thread.
  EXPECT_EQ(rig.t->slot->kit.retired(), 1u);
  // The two owners are this test's pointer and the retired entry; free_retired drops the latter.
  EXPECT_EQ(old_kit.use_count(), 2);
  rig.t->free_retired();
  EXPECT_EQ(old_kit.use_count(), 1);
}

// A kit that only the processor holds is freed where the processor is, never in `render`.
TEST(TambloRender, TheLastReferenceToAKitIsNotDroppedOnTheAudioThread) {
  // Declared before the rig so that it outlives it: the deleter writes here through a reference
  // when the processor lets the kit go.
  std::thread::id freed_on;
  auto rig = std::make_unique<Rig>();
  {
    // The scope drops both local pointers, which leaves prev_kit as the only owner of the copied
    // kit before the audio thread runs.
    auto built = make_kit({36}, {mono(constant(4800, 0.5f))});
    auto k = std::shared_ptr<const kit::Kit>(new kit::Kit(*built), [&](const kit::Kit* p) {
      freed_on = std::this_thread::get_id();
      delete p;
    });
    rig->t->prev_kit = kit::Held(k);
    Voice& v = rig->start(0, 36, *k);
    v.old_kit = true;
    v.fade_step = 1.0f / 64.0f;
  }
  std::thread audio([&] { rig->play(512); });
  // The id has to be read before the join, since a joined thread object no longer has one.
  const std::thread::id audio_id = audio.get_id();
  audio.join();
  EXPECT_FALSE(rig->t->prev_kit);
  // A default id belongs to no thread, so this shows that the deleter has not run yet.
  EXPECT_EQ(freed_on, std::thread::id());
  rig.reset();
  EXPECT_EQ(freed_on, std::this_thread::get_id());
  EXPECT_NE(freed_on, audio_id);
}

TEST(TambloRender, RawModeSkipsTheChainAndTheRoomSends) {
  auto k = make_kit({36}, {mono(testing_support::sine(200, kRate, 48000, 0.5))});
  auto run = [&](bool raw, bool chain) {
    Rig rig;
    rig.t->live_kit = kit::Held(k);
    dsp::ParamMap m = dsp::defaults_of(tb::KIT_PARAMS);
    // The room send is up in all three runs, so silence on the bus comes from raw mode and not
    // from a closed send.
    m["room"] = 0.5;
    rig.t->set_params(m);
    if (chain)
      rig.pad(36, {{tb::pad_row::drive, 1}, {tb::pad_row::sat_type, 3}, {30, -30}, {31, 8}, {35, 6},
                   {tb::pad_row::level_db, -6}, {tb::pad_row::pan, 0.5}});
    else
      rig.pad(36, {{tb::pad_row::level_db, -6}, {tb::pad_row::pan, 0.5}});
    rig.t->raw = raw;
    rig.start(0, 36, *k);
    auto out = rig.play(2048);
    const float room = float(testing_support::peak(rig.t->room_bus[0], 0, 512));
    return std::make_pair(out, room);
  };
  const auto raw = run(true, true);
  const auto plain = run(true, false);
  const auto shaped = run(false, true);
  // The raw runs differ only in drive, compressor and transient rows, so equal output shows that
  // the chain was skipped. Level and pan still apply, as the channel ratio below confirms.
  EXPECT_EQ(raw.first, plain.first);
  EXPECT_EQ(raw.second, 0.0f);
  EXPECT_GT(shaped.second, 0.05f);
  EXPECT_GT(testing_support::max_diff(shaped.first.first, raw.first.first), 0.05);
  EXPECT_NEAR(testing_support::peak(raw.first.first, 1000) / testing_support::peak(raw.first.second, 1000),
              0.5412 / 1.3066, 0.01);
}

TEST(TambloRender, BrokenIndexesStopTheVoice) {
  Rig rig;
  auto k = make_kit({36}, {mono(constant(4800, 0.5f))});
  rig.t->live_kit = kit::Held(k);
  // Each voice breaks one index against a kit of one pad, one layer and one round robin. The last
  // one has a valid first layer but a second that does not exist, and it must end without sounding
  // the valid one.
  rig.start(0, 36, *k).layer_a = 3;
  rig.start(1, 36, *k).rr_a = 9;
  rig.start(2, 36, *k).pad_index = 40;
  Voice& b = rig.start(3, 36, *k);
  b.layer_count = 2;
  b.layer_b = 1;
  auto [l, r] = rig.play(64);
  EXPECT_EQ(testing_support::peak(l), 0.0);
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(rig.t->voices[i].active) << i;
}

TEST(TambloRender, EightyVoicesOnSixteenPadsAllocateNothing) {
  Rig rig;
  std::vector<uint8_t> notes;
  for (uint8_t n = 36; n < 52; ++n) notes.push_back(n);
  auto k = make_kit(notes, {mono(testing_support::noise(48000, 3, 0.5)), stereo(constant(48000, 0.1f), constant(48000, 0.2f))});
  rig.t->live_kit = kit::Held(k);
  for (uint8_t n : notes)
    rig.pad(n, {{21, 4}, {30, -20}, {31, 3}, {35, 3}, {tb::pad_row::drive, 0.3}, {tb::pad_row::lowpass_hz, 5000},
                {tb::pad_row::highpass_hz, 80}, {tb::pad_row::decay_ms, 300}});
  for (size_t i = 0; i < 80; ++i) rig.start(i, notes[i % 16], *k);
  // The buffers are allocated before the counter starts, and render is called directly because
  // play allocates its own vectors.
  std::vector<float> l(8192), r(8192);
  testing_support::AllocCounter count;
  for (uint32_t at = 0; at < 8192; at += 64) rig.t->render(l.data() + at, r.data() + at, 64, at, rig.ctx);
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_EQ(count.frees(), 0u);
  EXPECT_TRUE(testing_support::all_clean(l));
  EXPECT_GT(testing_support::peak(l), 0.1);
}

}  // namespace

namespace {

// Whole renders against hashes of the earlier evaluation's renders (one interpolated read per
// frame and mic): the same floats, bit for bit. Two stereo mics of noise on pads that play
// tuned up and down, reversed, filtered, from a start point with an attack, decaying, panned,
// delayed by a humanize wait and fading as an old kit's voice, in spans of odd lengths.
TEST(TambloRender, RendersAsTheEarlierEvaluationBitForBit) {
  namespace pr = tb::pad_row;
  Rig rig;
  auto noise = [](uint32_t seed, size_t n) { return testing_support::noise(n, seed, 0.6); };
  auto k = make_kit({36, 38, 40, 42, 44, 46}, {stereo(noise(1, 30000), noise(2, 30000)), stereo(noise(3, 30000), noise(4, 30000))});
  rig.t->live_kit = kit::Held(k);
  rig.pad(38, {{pr::tune_st, 7}, {pr::cents, 13}, {pr::pan, -0.4}});
  rig.pad(40, {{pr::tune_st, -5}, {pr::reverse, 1}, {pr::decay_ms, 300}});
  rig.pad(42, {{pr::lowpass_hz, 3000}, {pr::highpass_hz, 200}, {pr::resonance, 0.5}});
  rig.pad(44, {{pr::start_ms, 30}, {pr::attack_ms, 20}, {pr::tune_st, 19}});
  rig.pad(46, {{pr::tune_st, -24}});
  for (size_t i = 0; i < 6; ++i) rig.start(i, uint8_t(36 + 2 * i), *k, 0.8f);
  // These edits must follow start, which resets the whole voice. Slot 5 plays at a quarter of the
  // speed and would last 120000 frames, but its fade ends it after 20000.
  rig.t->voices[0].delay = 700;
  rig.t->voices[5].fade_step = 1.0f / 20000.0f;
  std::vector<float> l(60000), r(60000);
  // Odd span lengths move the cuts to ever new places in the voices' envelopes and reads; all stay
  // within the 1024 frames given to prepare.
  const uint32_t spans[] = {333, 64, 7, 512, 1000};
  size_t s = 0;
  for (size_t at = 0; at < l.size(); ++s) {
    const uint32_t n = uint32_t(std::min<size_t>(spans[s % 5], l.size() - at));
    rig.t->render(l.data() + at, r.data() + at, n, 0, rig.ctx);
    at += n;
  }
  // These two checks make sure that the hashed render is audible and truly stereo.
  EXPECT_GT(testing_support::peak(l), 0.1);
  EXPECT_NE(l, r);
  const uint64_t h = testing_support::bits_hash(l, r);
  EXPECT_EQ(h, 0x47db2c1237094ba1ull);
  // On a mismatch the new hash is printed in the form of the constant above. Seeds, pad settings
  // and span lengths all feed into it, so changing one of them changes the expected value too.
  if (h != 0x47db2c1237094ba1ull) std::printf("renders 0x%016llxull\n", (unsigned long long)h);
}

}  // namespace
