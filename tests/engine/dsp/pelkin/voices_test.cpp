// The slicer's voices and audio path: routing, rates, velocity and pan laws, envelopes and voice
// life, mono legato, one-shot and loop ends, stutter, the filter with its wobble, drive, crush,
// the output stage, meters, slice gain and the real-time rules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/pelkin/chain.h"
#include "engine/dsp/pelkin/pelkin.h"
#include "engine/tempo/tempo_map.h"
#include "tests/engine/dsp/pelkin/recordings.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/pitch.h"
#include "tests/support/signals.h"

namespace {

namespace pe = dsp::pelkin::engine;
using dsp::pelkin::Slice;
using pelkin_test::slice;
using testing_support::Stereo;

dsp::MidiEvent on(uint8_t note, uint8_t velocity, uint32_t frame) { return {frame, 0x90, note, velocity}; }
dsp::MidiEvent off(uint8_t note, uint32_t frame) { return {frame, 0x80, note, 0}; }
dsp::MidiEvent cc(uint8_t number, uint32_t frame) { return {frame, 0xB0, number, 0}; }

Slice pitched(double s, double e, float pitch) {
  Slice c = slice(s, e);
  c.pitch = pitch;
  return c;
}

// Plain settings for measuring: no compressor, unity output, no spread.
dsp::ParamMap plain(dsp::ParamMap extra = {}) {
  dsp::ParamMap m = {{"comp", 0}, {"level_db", 0}, {"width", 0}, {"velocity", 0}};
  for (const auto& [k, v] : extra) m[k] = v;
  return m;
}

// A slicer prepared at `rate` with its recording in the cache.
struct Slicer {
  fixtures::TempDir dir;
  std::string path;
  std::unique_ptr<pe::Pelkin> p = std::make_unique<pe::Pelkin>();

  Slicer(const fixtures::Channels& source, int source_rate, const std::vector<Slice>& slices,
         const dsp::ParamMap& params, float rate = 48000.0f, uint32_t max_block = 1024) {
    path = pelkin_test::wav(dir, "source.wav", source, source_rate);
    // Loading here, before set_state names the path, lets the device take the recording from the
    // cache at once; notes sent while a file still loads are lost.
    EXPECT_TRUE(pe::load_source(path));
    p->prepare(max_block, rate);
    p->set_params(params);
    p->set_state(pelkin_test::state_text(path, slices));
  }
  Stereo play(const std::vector<dsp::MidiEvent>& events, size_t frames, uint32_t block = 256) {
    return testing_support::play(*p, events, frames, block);
  }
  // Processes one block and drops the audio. Tests call it repeatedly to look at the voices
  // between blocks, so event frames start again at 0 with each call.
  void run(const std::vector<dsp::MidiEvent>& events, uint32_t frames) {
    std::vector<float> l(frames), r(frames);
    dsp::ProcessCtx ctx;
    ctx.events = events;
    p->process(l.data(), r.data(), frames, ctx);
  }
  const pe::Voice& voice(size_t i = 0) const { return p->voices()[i]; }
};

std::vector<float> dc(size_t frames, float v) { return std::vector<float>(frames, v); }

std::vector<Slice> even_cuts(size_t n, double length = 0.1) {
  std::vector<Slice> out;
  for (size_t k = 0; k < n; ++k) out.push_back(slice(double(k) * length, double(k + 1) * length));
  return out;
}

TEST(PelkinRoute, KeymapsPadsAndPitchLock) {
  {
    // Pads begin at note 36, so note 40 is cut 40 - 36 = 4, the last of five. Notes 35 and 41 fall
    // outside and route nowhere.
    Slicer s({dc(48000, 0.1f)}, 48000, even_cuts(5), {{"keymap", 1}});
    const auto r = s.p->route(40);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cut, 4u);
    EXPECT_TRUE(r->pad);
    EXPECT_FALSE(s.p->route(41));
    EXPECT_FALSE(s.p->route(35));
  }
  {
    // Here the notes below the split are pads and those from 60 up play the selected cut: 59 - 36
    // = 23 is the last of 24 cuts. Striking that pad also moves the selection, so key 60 changes
    // from cut 2 to cut 23.
    Slicer s({dc(48000 * 3, 0.1f)}, 48000, even_cuts(24), {{"keymap", 0}, {"split", 60}, {"slice", 2}});
    const auto pad = s.p->route(59);
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->cut, 23u);
    EXPECT_TRUE(pad->pad);
    EXPECT_EQ(s.p->route(60)->cut, 2u);
    s.run({on(59, 100, 0)}, 16);
    EXPECT_EQ(s.p->selected(), 23u);
    const auto key = s.p->route(60);
    EXPECT_EQ(key->cut, 23u);
    EXPECT_FALSE(key->pad);
    // Sending the same `slice` again leaves the pad's choice.
    s.p->set_params({{"keymap", 0}, {"split", 60}, {"slice", 2}});
    EXPECT_EQ(s.p->selected(), 23u);
    s.p->set_params({{"keymap", 2}, {"slice", 30}});
    EXPECT_EQ(s.p->route(40)->cut, 23u);  // min(30, 24 - 1)
  }
  {
    // pitch_lock: the key is the note heard; a pad lands on the nearest semitone.
    Slicer s({dc(48000, 0.1f)}, 48000, {pitched(0, 0.5, 61.3f)}, {{"keymap", 0}, {"split", 48}});
    // The cut's own pitch is subtracted from the key, 64 - 61.3 = 2.7 semitones; as a pad it is
    // only tuned to 61, a shift of 61 - 61.3 = -0.3.
    EXPECT_NEAR(s.p->route(64)->shift, 2.7f, 1e-5f);
    s.p->set_params({{"keymap", 1}});
    EXPECT_NEAR(s.p->route(36)->shift, -0.3f, 1e-5f);
    s.p->set_params({{"keymap", 2}, {"pitch_lock", 0}, {"root", 60}, {"transpose", 2}});
    // Without pitch_lock the cut's pitch no longer counts: 64 - 60 from the root plus 2 of
    // transpose gives 6.
    EXPECT_NEAR(s.p->route(64)->shift, 6.0f, 1e-6f);
  }
  // Nothing routes while no recording is held.
  pe::Pelkin none;
  none.set_state(pelkin_test::state_text(std::nullopt, even_cuts(5)));
  EXPECT_FALSE(none.route(40));
}

TEST(PelkinVoice, RateFollowsTheSourceRate) {
  Slicer s({pelkin_test::sine(1000, 44100 * 3, 44100, 0.5f)}, 44100, {slice(0, 3)},
           plain({{"keymap", 2}, {"pitch_lock", 0}, {"root", 60}}));
  const Stereo out = s.play({on(60, 127, 0)}, 96000);
  // Key and root agree, so what remains is the ratio of sample rates, 44100 / 48000 = 0.91875
  // source frames per output frame.
  EXPECT_DOUBLE_EQ(s.voice().rate, 0.91875);
  // Read at rate 1, the tone would sound at about 1088 Hz, which is still inside the search range
  // and would be found.
  EXPECT_NEAR(testing_support::peak_hz(out.l, 4800, 96000, 900, 1100, 48000), 1000.0, 0.5);
}

TEST(PelkinVoice, VelocityAndPanLaws) {
  // The expected amplitudes follow 1 - row + row x (velocity / 127)^1.5: for 0.6 and 64 that is
  // 0.4 + 0.6 x 0.3577 = 0.6146. A row of 0 makes velocity irrelevant.
  struct Case {
    double velocity_row;
    uint8_t velocity;
    float amplitude;
  } cases[] = {{0.6, 127, 1.0f}, {0.6, 64, 0.61464f}, {0.6, 100, 0.81922f}, {0, 1, 1.0f}, {0, 64, 1.0f}};
  for (const Case& c : cases) {
    Slicer s({dc(48000, 0.1f)}, 48000, {slice(0, 1)}, {{"keymap", 2}, {"velocity", c.velocity_row}});
    s.run({on(60, c.velocity, 0)}, 1);
    EXPECT_NEAR(s.voice().amplitude, c.amplitude, 1e-5f) << int(c.velocity);
  }
  // The squares of the two gains add up to 2, for example 1.0932^2 + 0.89717^2, so panning keeps
  // the power, and a width of 0 leaves both sides at 1.
  struct Pan {
    double width;
    uint8_t note;
    float l, r;
  } pans[] = {{0.3, 36, 1.09320f, 0.89717f}, {0.3, 61, 0.77179f, 1.18505f}, {0, 61, 1.0f, 1.0f}};
  for (const Pan& c : pans) {
    Slicer s({dc(48000, 0.1f)}, 48000, {slice(0, 1)}, {{"keymap", 2}, {"width", c.width}});
    s.run({on(c.note, 100, 0)}, 1);
    EXPECT_NEAR(s.voice().gain_l, c.l, 1e-5f) << int(c.note);
    EXPECT_NEAR(s.voice().gain_r, c.r, 1e-5f) << int(c.note);
  }
}

TEST(PelkinVoice, EnvelopeReleaseRetriggerAndStealing) {
  Slicer s({dc(48000 * 10, 0.1f)}, 48000, {slice(0, 10)}, {{"keymap", 2}, {"attack_ms", 1}, {"release_ms", 60}});
  // An attack of 1 ms is 48 frames at 48 kHz: after 47 the envelope is still rising, after 49 it
  // stands at exactly 1.
  s.run({on(60, 100, 0)}, 47);
  EXPECT_LT(s.voice().envelope, 1.0f);
  s.run({}, 2);
  EXPECT_EQ(s.voice().envelope, 1.0f);
  s.run({off(60, 0)}, 3844);
  EXPECT_FALSE(s.voice().free());
  s.run({}, 2);
  EXPECT_TRUE(s.voice().free());

  // The same note again: the first voice fades out within 4 ms while the second starts.
  s.run({on(60, 100, 0)}, 100);
  s.run({on(60, 100, 0)}, 1);
  EXPECT_LT(s.voice(0).kill, 1.0f);
  EXPECT_EQ(s.voice(1).state, pe::Voice::kPlaying);
  // With the frame before, this makes 192 frames, or 4 ms at 48 kHz.
  s.run({}, 191);
  EXPECT_TRUE(s.voice(0).free());
  EXPECT_FALSE(s.voice(1).free());

  // Sixteen notes, then a 17th: it takes the releasing voice, or else the oldest playing one.
  s.run({cc(120, 0)}, 400);
  std::vector<dsp::MidiEvent> sixteen;
  for (uint8_t k = 0; k < 16; ++k) sixteen.push_back(on(uint8_t(40 + k), 100, k));
  s.run(sixteen, 64);
  s.run({off(45, 0)}, 8);
  EXPECT_EQ(s.voice(5).state, pe::Voice::kReleasing);
  s.run({on(70, 100, 0)}, 8);
  EXPECT_EQ(s.voice(5).note, 70);
  // No voice is releasing any more, so the oldest is taken: voice 0, with note 40.
  s.run({on(71, 100, 0)}, 8);
  EXPECT_EQ(s.voice(0).note, 71);
  EXPECT_EQ(s.p->tap()->load(2), 16.0f);
}

TEST(PelkinVoice, MonoLegatoMovesTheSoundingCut) {
  Slicer s({dc(48000 * 4, 0.1f)}, 48000, {slice(0, 4)}, {{"keymap", 2}, {"mono", 1}, {"pitch_lock", 0}});
  s.run({on(60, 100, 0)}, 480);
  const double before = s.voice().position;
  s.run({on(64, 100, 0)}, 1);
  EXPECT_EQ(s.voice().note, 64);
  EXPECT_GT(s.voice().position, before);  // continued, not restarted
  EXPECT_NEAR(s.voice().rate, std::exp2(4.0 / 12.0), 1e-12);
  EXPECT_TRUE(s.voice(1).free());
  // Letting go of the newer key falls back to 60, which is still held; the release begins only
  // when the last key goes up.
  s.run({off(64, 0)}, 1);
  EXPECT_EQ(s.voice().note, 60);
  EXPECT_EQ(s.voice().state, pe::Voice::kPlaying);
  EXPECT_DOUBLE_EQ(s.voice().rate, 1.0);
  s.run({off(60, 0)}, 1);
  EXPECT_EQ(s.voice().state, pe::Voice::kReleasing);
}

TEST(PelkinVoice, OneShotPlaysThroughAndLoopLeavesOneSilentFrame) {
  {
    Slicer s({dc(48000, 0.1f)}, 48000, {slice(0, 0.5)}, {{"keymap", 2}, {"play", 1}, {"pitch_lock", 0}});
    // The cut is 24000 frames long and the key goes up at frame 10. The voice records the closed
    // gate but plays on, and is free once 24001 frames have passed.
    s.run({on(60, 100, 0), off(60, 10)}, 23000);
    EXPECT_EQ(s.voice().state, pe::Voice::kPlaying);
    EXPECT_FALSE(s.voice().gate);
    s.run({}, 1001);
    EXPECT_TRUE(s.voice().free());
  }
  {
    // A 100-frame cut at rate 1: the voice is back at its start every 101 frames.
    Slicer s({dc(48000, 0.1f)}, 48000, {slice(0, 100.0 / 48000.0)}, {{"keymap", 2}, {"play", 2}, {"pitch_lock", 0}});
    // Blocks of one frame let the position be read after each frame. Frames 0 to 99 play the cut,
    // frame 100 puts the position back, and the next round ends 101 frames later at 201.
    std::vector<size_t> at_start;
    for (size_t f = 0; f < 400; ++f) {
      s.run(f == 0 ? std::vector<dsp::MidiEvent>{on(60, 100, 0)} : std::vector<dsp::MidiEvent>{}, 1);
      if (s.voice().position == 0.0) at_start.push_back(f);
    }
    EXPECT_EQ(at_start, (std::vector<size_t>{100, 201, 302}));
  }
}

TEST(PelkinVoice, StutterRetriggersOnTheBeatGrid) {
  // 6000 frames are a quarter of a beat at 120 BPM. Blocks of 64 do not divide that evenly, so the
  // first retrigger falls inside a block.
  Slicer s({dc(48000 * 2, 0.25f)}, 48000, {slice(0, 2)}, plain({{"keymap", 2}, {"stutter", 2}, {"pitch_lock", 0}}));
  const Stereo out = s.play({on(60, 127, 0)}, 20000, 64);
  // Position back at the start (plus the frame read there) every 6000 frames.
  const double steady = out.l[5000];
  EXPECT_GT(steady, 0.2);
  // Each repeat ends in a straight fade over 192 frames: full level 193 frames before the grid
  // point, half at 96, almost nothing on the last frame.
  for (size_t at : {6000u, 12000u, 18000u}) {
    EXPECT_NEAR(out.l[at - 193], steady, steady * 0.01) << at;
    EXPECT_NEAR(out.l[at - 96], steady * 96.0 / 192.0, steady * 0.02) << at;
    EXPECT_LT(std::fabs(out.l[at - 1]), steady * 0.02) << at;
  }
}

TEST(PelkinChain, FilterAtItsCutoff) {
  const float rate = 48000;
  const std::vector<float> x = testing_support::sine(1000, rate, 48000, 0.5);
  // With no resonance the damping k is 2. At the cutoff the low and high outputs then have a gain
  // of 1 / k = 0.5, which is -6.02 dB, while the band output stays at unity.
  const pe::SvfCoeffs c = pe::svf_coeffs(1000, 0, rate);
  EXPECT_EQ(c.k, 2.0f);
  struct Case {
    pe::FilterMode mode;
    double db;
  } cases[] = {{pe::FilterMode::Low, -6.02}, {pe::FilterMode::High, -6.02}, {pe::FilterMode::Band, 0.0}};
  for (const Case& k : cases) {
    pe::SvfState st;
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) y[i] = pe::svf_tick(st, c, x[i], k.mode);
    const double gain = testing_support::rms(y, 24000) / testing_support::rms(x, 24000);
    EXPECT_NEAR(testing_support::to_db(gain), k.db, 0.05) << int(k.mode);
  }
  // Full wobble spans 2.5 octaves either way, here about 177 Hz to 5657 Hz. Results are held
  // between 30 Hz and 0.45 of the sample rate: 40 Hz lowered would be 7 Hz, and 20000 Hz raised
  // would pass 21600 Hz.
  EXPECT_NEAR(pe::wobble_cutoff(1000, 1, 0, rate), 1000 / std::exp2(2.5), 0.01);
  EXPECT_NEAR(pe::wobble_cutoff(1000, 1, 1, rate), 1000 * std::exp2(2.5), 0.05);
  EXPECT_EQ(pe::wobble_cutoff(20000, 1, 1, rate), 0.45f * rate);
  EXPECT_EQ(pe::wobble_cutoff(40, 1, 0, rate), 30.0f);
}

TEST(PelkinChain, TheWobblePhaseFollowsTheTempoMap) {
  Slicer s({dc(48000, 0.1f)}, 48000, {slice(0, 1)}, {{"filter", 1}, {"wobble", 1}, {"wobble_rate", 2}});
  const tempo::TempoPoint points[] = {{0, 120}, {4, 60}};
  const tempo::TempoMap map(120, points);
  std::vector<float> l(1), r(1);
  dsp::ProcessCtx ctx;
  ctx.playing = true;
  // With a map present, the start phase comes from the map and the position; 90 matches neither
  // map tempo, so its effect shows only in the one-frame step added by the block.
  ctx.tempo = 90;
  ctx.tempo_map = &map;
  ctx.position = 48000 * 3 + 12000;  // 3.25 s: beat 4 at 2 s, then 1.25 s at 60 BPM; cycle 1 beat
  s.p->process(l.data(), r.data(), 1, ctx);
  EXPECT_NEAR(s.p->wobble_phase(), 0.25 + 90.0 / 60.0 / 48000.0, 1e-9);
  ctx.tempo_map = nullptr;
  ctx.position = 172800;  // 3.6 s at 90 BPM = 5.4 beats
  s.p->process(l.data(), r.data(), 1, ctx);
  EXPECT_NEAR(s.p->wobble_phase(), 0.4 + 90.0 / 60.0 / 48000.0, 1e-9);
  // A tempo that is not a number counts as 120 for the phase.
  ctx.tempo = std::nan("");
  s.p->process(l.data(), r.data(), 1, ctx);
  EXPECT_TRUE(std::isfinite(s.p->wobble_phase()));
  EXPECT_TRUE(std::isfinite(l[0]));
}

TEST(PelkinChain, DriveAndCrush) {
  for (float x : {-0.7f, -0.01f, 0.0f, 0.05f, 0.3f, 1.5f})
    EXPECT_FLOAT_EQ(pe::drive_sample(x, 1.0f, 1.0f / 3.2f), std::tanh(15.0f * x) / 3.2f);
  struct Case {
    float crush;
    size_t hold;
    float grid;
  } cases[] = {{1.0f, 25, 1.0f / 8.0f}, {0.5f, 7, 1.0f / 512.0f}};
  for (const Case& c : cases) {
    const std::vector<float> x = testing_support::sine(97, 48000, 400, 0.9);
    std::vector<float> l = x, r = x;
    pe::Crush crush;
    // The split at 150 falls on a boundary for a hold of 25 but inside a hold of 7, as 150 = 21 x
    // 7 + 3.
    crush.run(l.data(), r.data(), 150, c.crush);  // the counter and held values carry over
    crush.run(l.data() + 150, r.data() + 150, 250, c.crush);
    for (size_t i = 0; i < x.size(); ++i) {
      // Output stays 0 until the first value is taken. With a hold of 25, frames 0 to 23 give 0,
      // frame 24 takes x[24], and that value lasts to frame 48.
      const size_t taken = (i + 1) / c.hold * c.hold;  // the last frame that took a value
      const float want = taken == 0 ? 0.0f : std::round(x[taken - 1] / c.grid) * c.grid;
      ASSERT_EQ(l[i], want) << c.crush << " frame " << i;
    }
  }
}

TEST(PelkinOutput, LimitedBelowOneAndSmoothedGain) {
  for (float y : {0.5f, 0.8f, 0.9f, 2.0f, 100.0f, 1e30f}) {
    EXPECT_LE(std::fabs(pe::soft_limit(y)), 1.0f);
    EXPECT_EQ(pe::soft_limit(-y), -pe::soft_limit(y));
  }
  EXPECT_EQ(pe::soft_limit(0.7f), 0.7f);
  // The curve starts at 0.8: the excess above it is divided by 0.2, passed through tanh and scaled
  // back by 0.2, so 1.0 gives about 0.952.
  EXPECT_NEAR(pe::soft_limit(1.0f), 0.8f + 0.2f * std::tanh(1.0f), 1e-6f);

  Slicer s({pelkin_test::sine(200, 48000 * 2, 48000, 1.0f), pelkin_test::sine(300, 48000 * 2, 48000, 1.0f)}, 48000,
           even_cuts(16, 0.1),
           {{"keymap", 1}, {"drive", 1}, {"reverb", 1}, {"delay", 1}, {"squash", 1}, {"level_db", 6}, {"play", 2}});
  std::vector<dsp::MidiEvent> all;
  for (uint8_t k = 0; k < 16; ++k) all.push_back(on(uint8_t(36 + k), 127, 0));
  const Stereo out = s.play(all, 48000);
  EXPECT_LE(testing_support::peak(out.l), 1.0);
  EXPECT_LE(testing_support::peak(out.r), 1.0);
  EXPECT_GT(testing_support::peak(out.l), 0.8);

  // The output gain moves 0.002 of the way to its target each frame.
  pe::Pelkin p;
  p.prepare(256, 48000);
  p.set_params({{"level_db", 0}});
  // 0 dB is a target of 1.0, which the gain approaches only while frames are processed. From 0.5,
  // say, one frame would reach 0.5 + 0.002 x 0.5 = 0.501.
  const float g0 = p.output_gain();
  std::vector<float> l(1), r(1);
  p.process(l.data(), r.data(), 1, {});
  EXPECT_FLOAT_EQ(p.output_gain(), g0 + 0.002f * (1.0f - g0));
}

TEST(PelkinMeters, SilentWhileLoadingThenWordsAfterNotes) {
  fixtures::TempDir dir;
  std::vector<float> l(256), r(256);
  dsp::ProcessCtx ctx;
  const std::vector<dsp::MidiEvent> hit = {on(37, 127, 0)};
  ctx.events = hit;
  // The first block must run while the file still loads; on a loaded machine the loader thread
  // can finish first, and then the run starts again with a new instance.
  std::unique_ptr<pe::Pelkin> made;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // A new file each time: the process-wide cache would hand back a file loaded before at once.
    const std::string path =
        pelkin_test::wav(dir, "meters" + std::to_string(attempt) + ".wav", {dc(48000 * 2, 0.5f)}, 48000);
    made = std::make_unique<pe::Pelkin>();
    made->prepare(256, 48000);
    made->set_params(plain({{"keymap", 1}}));
    made->set_state(pelkin_test::state_text(path, even_cuts(4, 0.5)));
    made->process(l.data(), r.data(), 256, ctx);  // still loading: the key is lost
    // Word 7 is 1 while the file loads, so leaving here keeps a device whose first block ran too
    // early to have sound.
    if (made->tap()->load(7) == 1.0f) break;
    ASSERT_TRUE(pelkin_test::wait_for([&] { return made->tap()->load(7) == 0.0f; }));
    made.reset();
  }
  ASSERT_NE(made, nullptr) << "the file never loaded slowly enough to see the loading state";
  pe::Pelkin& p = *made;
  EXPECT_EQ(testing_support::peak(l), 0.0);
  EXPECT_EQ(p.tap()->load(0), 0.0f);
  EXPECT_EQ(p.tap()->load(5), -1.0f);
  ASSERT_TRUE(pelkin_test::wait_for([&] { return p.tap()->load(7) == 0.0f; }));

  p.process(l.data(), r.data(), 256, ctx);
  EXPECT_GT(testing_support::peak(l), 0.1);
  EXPECT_EQ(p.tap()->load(0), 1.0f);
  EXPECT_EQ(p.tap()->load(2), 1.0f);
  EXPECT_EQ(p.tap()->load(4), 1.0f);
  // Note 37 is cut 1, which starts at 0.5 s or frame 24000. Word 5 gives the position in seconds
  // after the 256 frames, about 0.5053.
  EXPECT_NEAR(p.tap()->load(5), (24000.0 + 256.0) / 48000.0, 1e-6);
  EXPECT_GT(p.tap()->load(8 + 1), 0.4f);
  EXPECT_EQ(p.tap()->load(8 + 0), 0.0f);
  const float peak = p.tap()->load(3);
  EXPECT_GT(peak, 0.1f);

  const std::vector<dsp::MidiEvent> stop = {off(37, 0)};
  ctx.events = stop;
  // The key goes up in the first block and must not be sent again. 40 blocks are about 213 ms,
  // enough for the voice to end.
  for (int k = 0; k < 40; ++k) {
    p.process(l.data(), r.data(), 256, ctx);
    ctx.events = {};
  }
  EXPECT_EQ(p.tap()->load(2), 0.0f);
  EXPECT_EQ(p.tap()->load(5), -1.0f);
  EXPECT_EQ(p.tap()->load(3), peak);  // never falls
  // Each cut has a level word from 8 on. Here take returns the held value and clears it, so a
  // second read finds 0.
  EXPECT_EQ(p.tap()->take(9) > 0.4f, true);
  EXPECT_EQ(p.tap()->load(9), 0.0f);
}

TEST(PelkinVoice, SliceGainCountsOnce) {
  Slicer s({pelkin_test::sine(500, 48000 * 2, 48000, 0.25f)}, 48000,
           {slice(0, 1), [] { Slice c = slice(0, 1, -6); return c; }()}, plain({{"keymap", 1}}));
  const Stereo a = s.play({on(36, 127, 0)}, 24000);
  // Both cuts cover the same audio, so after a reset the -6 dB gain is the one difference between
  // the runs.
  s.p->reset();
  const Stereo b = s.play({on(37, 127, 0)}, 24000);
  const double db = testing_support::to_db(testing_support::rms(b.l, 4800) / testing_support::rms(a.l, 4800));
  EXPECT_NEAR(db, -6.02, 0.05);
}

TEST(PelkinRealTime, NoAllocationAnyBlockSize) {
  Slicer s({pelkin_test::sine(300, 48000 * 2, 48000, 0.5f)}, 48000, even_cuts(8, 0.2),
           {{"keymap", 1}, {"filter", 3}, {"wobble", 1}, {"drive", 0.5}, {"crush", 0.5}, {"squash", 1},
            {"delay", 1}, {"reverb", 1}, {"stutter", 3}, {"glide_ms", 50}, {"mono", 0}},
           48000.0f, 8192);
  s.play({}, 1024);  // the inner effects settle their buffers
  const dsp::ParamMap changed = {{"keymap", 1}, {"filter", 2}, {"reverb", 0.7}, {"delay", 0.2}, {"comp", 0.9}};
  std::vector<float> l(8192), r(8192);
  std::vector<dsp::MidiEvent> notes;
  for (uint8_t k = 0; k < 8; ++k) notes.push_back(on(uint8_t(36 + k), 120, k * 3));
  notes.push_back(off(37, 5000));
  notes.push_back(cc(123, 8000));
  dsp::ProcessCtx big;
  big.events = notes;
  big.playing = true;
  // The maps, vectors and context are built above so that only the device's own work is counted.
  testing_support::AllocCounter count;
  s.p->set_params(changed);
  s.p->process(l.data(), r.data(), 8192, big);
  for (int k = 0; k < 64; ++k) s.p->process(l.data(), r.data(), 1, {});
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_TRUE(testing_support::all_clean(l));
}

TEST(PelkinRealTime, TailsEndInZerosAndResetReplaysExactly) {
  Slicer s({pelkin_test::sine(300, 48000, 48000, 0.9f)}, 48000, even_cuts(2, 0.25),
           {{"keymap", 1}, {"reverb", 1}, {"delay", 1}, {"filter", 1}, {"cutoff", 2000}});
  // The key goes up after 0.1 s and only the last of 30 seconds is examined, by which time the
  // delay and reverb have to be silent.
  Stereo out = s.play({on(36, 127, 0), off(36, 4800)}, 48000 * 30, 1024);
  double tail = 0.0;
  for (size_t i = out.size() - 48000; i < out.size(); ++i)
    tail = std::max({tail, double(std::fabs(out.l[i])), double(std::fabs(out.r[i]))});
  EXPECT_LT(tail, 1e-30);

  const std::vector<dsp::MidiEvent> script = {on(36, 100, 10), on(37, 90, 3000), off(36, 9000), off(37, 12000)};
  Slicer fresh({pelkin_test::sine(300, 48000, 48000, 0.9f)}, 48000, even_cuts(2, 0.25),
               {{"keymap", 1}, {"delay", 0.5}, {"filter", 3}, {"reverb", 0.5}});
  Slicer used({pelkin_test::sine(300, 48000, 48000, 0.9f)}, 48000, even_cuts(2, 0.25),
              {{"keymap", 1}, {"delay", 0.5}, {"filter", 3}, {"reverb", 0.5}});
  used.play({on(36, 127, 0), on(37, 127, 100)}, 30000);
  used.p->reset();
  // The inner effects of a new device glide from their row defaults to the first settings; after
  // that has settled, a reset one and a dirtied, reset one play the same.
  fresh.play({}, 48000);
  fresh.p->reset();
  const Stereo a = fresh.play(script, 24000), b = used.play(script, 24000);
  // The samples are compared without a tolerance, so anything left in the filter, delay or reverb
  // after reset would show.
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
}

}  // namespace
