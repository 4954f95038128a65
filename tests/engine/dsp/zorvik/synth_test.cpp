// The analog synth as an instrument: pitch, timing of notes and generator steps at the exact
// sample, MIDI controls, the voice's modulation, sleep, limits, reset and the allocation rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/tempo/tempo_map.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/synth.h"
#include "engine/dsp/zorvik/synth_rows.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/pitch.h"
#include "tests/support/signals.h"

namespace {

namespace ts = testing_support;
using dsp::MidiEvent;
using dsp::zorvik::synth::Zorvik;
namespace z = dsp::zorvik::synth;

constexpr float kRate = 48000.0f;

MidiEvent on(uint32_t frame, uint8_t note, uint8_t vel = 100) { return {frame, 0x90, note, vel, 3}; }
MidiEvent off(uint32_t frame, uint8_t note) { return {frame, 0x80, note, 0, 3}; }
MidiEvent cc(uint32_t frame, uint8_t num, uint8_t val) { return {frame, 0xB0, num, val, 3}; }

std::unique_ptr<Zorvik> synth(const dsp::ParamMap& overrides = {}, float rate = kRate) {
  auto s = std::make_unique<Zorvik>();
  s->prepare(1024, rate);
  s->set_params(ts::defaults_with("zorvik", overrides));
  return s;
}

// Blocks of `block` frames with a transport: playing from `position` when `playing`.
ts::Stereo play_at(dsp::Processor& p, const std::vector<MidiEvent>& events, size_t frames, uint32_t block,
                   bool playing, uint64_t position = 0, const tempo::TempoMap* map = nullptr) {
  ts::Stereo out{std::vector<float>(frames, 1.0f), std::vector<float>(frames, -1.0f)};
  size_t next = 0;
  std::vector<MidiEvent> here;
  for (size_t at = 0; at < frames; at += block) {
    const uint32_t n = uint32_t(std::min<size_t>(block, frames - at));
    here.clear();
    while (next < events.size() && events[next].frame < at + n) {
      MidiEvent e = events[next++];
      e.frame -= uint32_t(at);
      here.push_back(e);
    }
    dsp::ProcessCtx ctx;
    ctx.events = here;
    ctx.playing = playing;
    ctx.tempo = 120.0;
    ctx.tempo_map = map;
    ctx.position = position + at;
    p.process(out.l.data() + at, out.r.data() + at, n, ctx);
  }
  return out;
}

// Frames where a sound starts after at least `gap` frames of exact zeros.
std::vector<size_t> onsets(const std::vector<float>& x, size_t gap = 200) {
  std::vector<size_t> out;
  size_t zeros = gap;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] == 0.0f) {
      ++zeros;
      continue;
    }
    if (zeros >= gap) out.push_back(i);
    zeros = 0;
  }
  return out;
}

TEST(ZorvikSynth, TheRecordMakesTheSynthUnderBothIds) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("zorvik");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Zorvik");
  EXPECT_TRUE(info->instrument);
  EXPECT_EQ(info->params.size(), 195u);
  EXPECT_EQ(info->params.data(), dsp::zorvik::PARAMS.data());
  for (const char* id : {"zorvik", "quarrow", "QuArRoW", "ZORVIK"}) {
    auto p = dsp::create(id);
    ASSERT_NE(p, nullptr) << id;
    EXPECT_NE(dynamic_cast<Zorvik*>(p.get()), nullptr) << id;
  }
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) EXPECT_EQ(synth({}, rate)->latency(), 24u);
  // The row numbers the processor reads by position name the rows they mean.
  namespace r = dsp::zorvik::rows;
  const std::pair<size_t, const char*> named[] = {{r::cutoff, "cutoff"},       {r::mod1_src, "mod1_src"},
                                                  {r::out_drive, "out_drive"}, {r::spring_tone, "spring_tone"},
                                                  {r::lfo2_retrig, "lfo2_retrig"}, {r::osc3_fine, "osc3_fine"},
                                                  {r::aenv_velocity, "aenv_velocity"}, {r::seq_on, "seq_on"}};
  for (const auto& [row, name] : named) EXPECT_EQ(dsp::zorvik::PARAMS[row].name, name);
}

TEST(ZorvikSynth, NotesStartAtTheirFrameWhateverTheBlocks) {
  auto one = synth();
  const ts::Stereo a = ts::play(*one, {on(10, 60), on(100, 64)}, 4096, 1024);
  for (size_t i = 0; i < 10; ++i) ASSERT_EQ(a.l[i], 0.0f) << i;
  EXPECT_GT(ts::peak(a.l, 10, 20), 0.0);
  // The same input split at frame 100: the second block's note-on is at its frame 0.
  auto two = synth();
  ts::Stereo b{std::vector<float>(4096), std::vector<float>(4096)};
  const MidiEvent first[] = {on(10, 60)}, second[] = {on(0, 64)};
  dsp::ProcessCtx c1, c2, c3;
  c1.events = first;
  c2.events = second;
  two->process(b.l.data(), b.r.data(), 100, c1);
  two->process(b.l.data() + 100, b.r.data() + 100, 924, c2);
  two->process(b.l.data() + 1024, b.r.data() + 1024, 3072, c3);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);

  // A note-on of velocity 0 is a note-off.
  auto x = synth(), y = synth();
  const ts::Stereo by_off = ts::play(*x, {on(0, 60), off(2000, 60)}, 24000);
  const ts::Stereo by_zero = ts::play(*y, {on(0, 60), on(2000, 60, 0)}, 24000);
  EXPECT_EQ(by_off.l, by_zero.l);
  EXPECT_EQ(ts::peak(by_zero.l, 20000), 0.0);
}

TEST(ZorvikSynth, TheArpeggiatorStartsAtTheKeyAndStepsLandOnTheGrid) {
  // With the host stopped, the first arpeggio note is the key's own note at the key's frame.
  auto arp = synth({{"arp_on", 1}});
  auto direct = synth();
  const ts::Stereo a = ts::play(*arp, {on(37, 60)}, 2048, 512);
  const ts::Stereo d = ts::play(*direct, {on(37, 60)}, 2048, 512);
  EXPECT_EQ(a.l, d.l);
  EXPECT_EQ(ts::peak(a.l, 0, 37), 0.0);

  // The sequencer at 1/16 and 120 BPM: a step every 6000 samples, short gate and release so
  // every step starts from silence.
  const dsp::ParamMap seq = {{"seq_on", 1},         {"seq_rate", 4},        {"seq_gate", 0.05},
                             {"aenv_attack_ms", 0},  {"aenv_release_ms", 1}, {"mix_osc1", 0},
                             {"mix_osc2", 0},        {"mix_noise", 1},       {"cutoff", 20000}};
  auto free_run = synth(seq);
  const ts::Stereo f = play_at(*free_run, {on(1000, 60)}, 30000, 512, false);
  EXPECT_EQ(onsets(f.l), (std::vector<size_t>{1000, 7000, 13000, 19000, 25000}));
  // With the host playing from position 0 the steps fall on multiples of 6000.
  auto song = synth(seq);
  const ts::Stereo s = play_at(*song, {on(1000, 60)}, 30000, 333, true, 0);
  EXPECT_EQ(onsets(s.l), (std::vector<size_t>{6000, 12000, 18000, 24000}));
  // A loop jump of the song position re-aligns the grid: from position 90000 the next step is at
  // song sample 90000 (a multiple of 6000), with the sounding note released once.
  auto looped = synth(seq);
  ts::Stereo first = play_at(*looped, {on(0, 60)}, 9000, 500, true, 0);
  const ts::Stereo jumped = play_at(*looped, {}, 12000, 500, true, 90000 + 100);
  EXPECT_EQ(onsets(jumped.l), (std::vector<size_t>{5900, 11900}));
}

TEST(ZorvikSynth, AStepDatedBeforeTheBlockPlaysAtItsStart) {
  // Played from song position 0, an arpeggio of 48 and 64 sounds 48 with its note-off due at
  // song sample 3000; the host then stops, and the steps go on from the free-running clock, far
  // past that note-off. The overdue note-off and the next step (64) play at the block's first
  // frame, not at its end.
  auto s = synth({{"arp_on", 1}, {"mix_osc2", 0}, {"age", 0}});
  play_at(*s, {}, 10240, 1024, false);
  play_at(*s, {on(0, 48), on(0, 64)}, 100, 100, true, 0);
  EXPECT_EQ(s->tap()->load(z::kWordPitch1), 48.0f);
  const ts::Stereo after = play_at(*s, {}, 4096, 4096, false);
  EXPECT_EQ(s->tap()->load(z::kWordPitch1), 64.0f);
  const double low = ts::magnitude_at(after.l, 512, 4096, 130.81, kRate);
  const double high = ts::magnitude_at(after.l, 512, 4096, 329.63, kRate);
  EXPECT_GT(high, 10.0 * low);
}

TEST(ZorvikSynth, APatternRestartsAtTheNextTimeSignatureMark) {
  // 4/4 from beat 0, 3/4 from beat 5: at 1/16 the mark is step 20 (sample 120000), where the
  // 16-step pattern starts again at step 0 instead of going on with step 4.
  const tempo::SigMark marks[] = {{0.0, 4, 4}, {5.0, 3, 4}};
  const tempo::TempoMap map(120.0, {}, marks);
  for (const bool with_map : {true, false}) {
    auto s = synth({{"seq_on", 1}});
    play_at(*s, {on(0, 60)}, 115000, 1000, true, 0, with_map ? &map : nullptr);
    EXPECT_EQ(s->tap()->load(z::kWordStep), 3.0f);  // step 19
    play_at(*s, {}, 6000, 1000, true, 115000, with_map ? &map : nullptr);
    EXPECT_EQ(s->tap()->load(z::kWordStep), with_map ? 0.0f : 4.0f);
  }
}

TEST(ZorvikSynth, TheTapCarriesTheBlocksAndTheVoicesState) {
  auto s = synth({{"voicing", 1}});
  const auto tap = s->tap();
  const ts::Stereo out = ts::play(*s, {on(0, 60), on(0, 67, 127)}, 2048, 1024);
  std::vector<float> mid(2048);
  for (size_t i = 0; i < mid.size(); ++i) mid[i] = 0.5f * (out.l[i] + out.r[i]);
  EXPECT_EQ(ts::ring_values(*tap, 0), mid);
  EXPECT_EQ(tap->rate(), kRate);
  EXPECT_EQ(tap->hist_rate(), 120.0f);
  EXPECT_GT(tap->load(z::kWordCpu), 0.0f);
  EXPECT_EQ(tap->load(z::kWordPeak), float(std::max(ts::peak(out.l), ts::peak(out.r))));
  EXPECT_GT(tap->load(z::kWordAmpEnv), 0.5f);
  EXPECT_GT(tap->load(z::kWordFilterEnv), 0.0f);
  EXPECT_GT(tap->load(z::kWordCutoff), 100.0f);
  EXPECT_EQ(tap->load(z::kWordNoteOns), 2.0f);
  EXPECT_EQ(tap->load(z::kWordLastNote), 67.0f);
  EXPECT_EQ(tap->load(z::kWordKeyHeld), 1.0f);
  EXPECT_EQ(tap->load(z::kWordSleeping), 0.0f);
  EXPECT_EQ(tap->load(z::kWordVoices), 2.0f);
  EXPECT_EQ(tap->load(z::kWordGenRunning), 0.0f);
  EXPECT_EQ(tap->load(z::kWordStep), -1.0f);
  EXPECT_NEAR(tap->load(z::kWordResonance), 0.15f, 1e-6f);
  EXPECT_NEAR(tap->load(z::kWordDrive), 0.15f, 1e-6f);
  // A sleeping block adds nothing to the ring.
  auto quiet = synth();
  ts::play(*quiet, {}, 1024, 1024);
  EXPECT_TRUE(ts::ring_values(*quiet->tap(), 0).empty());
}

TEST(ZorvikSynth, ControllersBendWheelAndAllNotesOff) {
  auto s = synth();
  std::vector<float> l(64), r(64);
  auto send = [&](MidiEvent e) {
    dsp::ProcessCtx ctx;
    ctx.events = {&e, 1};
    s->process(l.data(), r.data(), 64, ctx);
  };
  send({0, 0xE3, 0x00, 0x40, 3});
  EXPECT_EQ(s->bend(), 0.0f);
  send({0, 0xE0, 0x7F, 0x7F, 3});
  EXPECT_EQ(s->bend(), 8191.0f / 8192.0f);
  send({0, 0xE0, 0x00, 0x00, 3});
  EXPECT_EQ(s->bend(), -1.0f);
  send({0, 0xE0, 0xFF, 0xFF, 3});  // data bytes are 7 bits
  EXPECT_EQ(s->bend(), 8191.0f / 8192.0f);

  const auto before = s->values();
  const std::vector<float> kept(before.begin(), before.end());
  EXPECT_TRUE(s->set_param_real(200, 5.0));
  EXPECT_TRUE(s->set_param_real(195, 5.0));
  EXPECT_EQ(std::vector<float>(s->values().begin(), s->values().end()), kept);
  // Out-of-range and non-finite values: clamped, rounded, or the row default.
  EXPECT_TRUE(s->set_param_real(39, 1e9));
  EXPECT_EQ(s->values()[39], 20000.0f);
  EXPECT_TRUE(s->set_param_real(39, std::nan("")));
  EXPECT_EQ(s->values()[39], 1200.0f);
  s->set_param_real(15, 2.5);  // osc1_semi: halves away from zero
  EXPECT_EQ(s->values()[15], 3.0f);
  s->set_param_real(15, -2.5);
  EXPECT_EQ(s->values()[15], -3.0f);
  s->set_params({{"cutoff", std::numeric_limits<double>::infinity()}, {"resonance", std::nan("")}});
  EXPECT_EQ(s->values()[39], 1200.0f);
  EXPECT_EQ(s->values()[40], 0.15f);

  // CC 123 during a held chord with the arpeggiator on: the pattern stops and releases; the
  // next key starts a new pattern at step 0.
  auto a = synth({{"arp_on", 1}});
  const auto tap = a->tap();
  ts::play(*a, {on(0, 60), on(0, 64), on(0, 67)}, 30000, 512);
  EXPECT_EQ(tap->load(z::kWordGenRunning), 1.0f);
  EXPECT_GE(tap->load(z::kWordStep), 1.0f);
  ts::play(*a, {cc(0, 123, 0)}, 512, 512);
  EXPECT_EQ(tap->load(z::kWordStep), -1.0f);
  EXPECT_EQ(tap->load(z::kWordGenRunning), 0.0f);
  EXPECT_EQ(tap->load(z::kWordKeyHeld), 0.0f);
  const ts::Stereo tail = ts::play(*a, {}, 48000, 512);
  EXPECT_EQ(ts::peak(tail.l, 40000), 0.0);
  ts::play(*a, {on(0, 62)}, 512, 512);
  EXPECT_EQ(tap->load(z::kWordStep), 0.0f);
  EXPECT_EQ(tap->load(z::kWordGenRunning), 1.0f);
  EXPECT_EQ(tap->load(z::kWordNoteOns), 4.0f);
  EXPECT_EQ(tap->load(z::kWordLastNote), 62.0f);
}

TEST(ZorvikSynth, ItSleepsAfterTheTailInExactZeros) {
  struct Case {
    dsp::ParamMap params;
    double after_s;
  };
  const Case cases[] = {{{}, 0.05}, {{{"delay_on", 1}}, 4.0}, {{{"spring_on", 1}}, 4.0}};
  for (const Case& c : cases) {
    auto s = synth(c.params);
    const auto tap = s->tap();
    EXPECT_EQ(tap->load(z::kWordSleeping), 1.0f);
    constexpr uint32_t kBlock = 64;
    const size_t frames = size_t(10.0 * kRate);
    std::vector<float> l(frames), r(frames);
    const MidiEvent note[] = {on(0, 48, 127)}, release[] = {off(0, 48)};
    size_t slept = 0, quiet = 0;
    for (size_t at = 0; at < frames; at += kBlock) {
      dsp::ProcessCtx ctx;
      if (at == 0) ctx.events = note;
      if (at == 4800) ctx.events = release;
      s->process(l.data() + at, r.data() + at, kBlock, ctx);
      // The first block that ends with the envelope idle and was quiet below 0.00001.
      if (at > 4800 && s->tap()->load(z::kWordAmpEnv) == 0.0f && ts::peak(l, at, at + kBlock) < 0.00001 &&
          ts::peak(r, at, at + kBlock) < 0.00001) {
        if (!quiet) quiet = at;
      } else {
        quiet = 0;
      }
      if (at > 4800 && !slept && s->sleeping()) {
        slept = at + kBlock;
        EXPECT_EQ(tap->load(z::kWordSleeping), 1.0f);
      }
    }
    ASSERT_GT(slept, 0u) << c.after_s;
    EXPECT_NEAR(double(slept) - double(quiet), c.after_s * kRate, 2.0 * kBlock) << c.after_s;
    EXPECT_EQ(ts::peak(l, slept), 0.0);
    EXPECT_EQ(ts::peak(r, slept), 0.0);
    EXPECT_EQ(tap->load(z::kWordSleeping), 1.0f);
  }
}

TEST(ZorvikSynth, TheOutputNeverPassesFullScale) {
  const dsp::ParamMap loud = {{"level_db", 12}, {"drive", 1}, {"out_drive", 1}, {"resonance", 1},
                              {"feedback", 1},  {"mix_noise", 1}, {"mix_sub", 1}, {"mix_osc3", 1}};
  struct Case {
    const char* what;
    dsp::ParamMap extra;
  };
  const Case cases[] = {
      {"mono", {}},
      {"duo chord", {{"voicing", 1}}},
      {"pink noise, delay and spring", {{"noise_type", 1}, {"delay_on", 1}, {"delay_feedback", 0.95}, {"spring_on", 1},
                                        {"spring_mix", 1}, {"delay_mix", 1}}},
      {"low cutoff self-oscillating", {{"cutoff", 60}, {"env_amount", 1}}},
  };
  for (const Case& c : cases) {
    dsp::ParamMap m = loud;
    for (const auto& [k, v] : c.extra) m[k] = v;
    auto s = synth(m);
    const ts::Stereo out = ts::play(*s, {on(0, 36, 127), on(0, 79, 127), on(0, 24, 127), off(60000, 79)}, 96000);
    EXPECT_LE(ts::peak(out.l), 1.0) << c.what;
    EXPECT_LE(ts::peak(out.r), 1.0) << c.what;
    EXPECT_GT(ts::peak(out.l), 0.7) << c.what;
    EXPECT_TRUE(ts::all_clean(out.l)) << c.what;
  }
}

TEST(ZorvikSynth, DuoSplitsTheTwoMostRecentKeysAndGlidesBack) {
  auto s = synth({{"voicing", 1}, {"age", 0}, {"mix_osc2", 0}});
  const auto tap = s->tap();
  const ts::Stereo o1 = ts::play(*s, {on(0, 60), on(0, 67)}, 48000 + 4800);
  EXPECT_NEAR(ts::peak_hz(o1.l, 4800, 52800, 250, 275, kRate), 261.63, 0.1);
  EXPECT_EQ(tap->load(z::kWordPitch1), 60.0f);
  EXPECT_EQ(tap->load(z::kWordPitch2), 67.0f);
  EXPECT_EQ(tap->load(z::kWordVoices), 2.0f);
  auto t = synth({{"voicing", 1}, {"age", 0}, {"mix_osc1", 0}, {"osc2_fine", 0}});
  const ts::Stereo o2 = ts::play(*t, {on(0, 60), on(0, 67)}, 48000 + 4800);
  EXPECT_NEAR(ts::peak_hz(o2.l, 4800, 52800, 380, 405, kRate), 392.00, 0.1);
  // Releasing 67 returns both tracks to 60; with a glide they take their time.
  ts::play(*t, {off(0, 67)}, 512);
  EXPECT_EQ(t->tap()->load(z::kWordPitch2), 60.0f);
  EXPECT_EQ(t->tap()->load(z::kWordVoices), 1.0f);
  auto g = synth({{"voicing", 1}, {"glide_ms", 100}, {"glide_curve", 0}});
  ts::play(*g, {on(0, 60), on(0, 67)}, 4800);
  ts::play(*g, {off(0, 67)}, 2400);  // half the glide
  EXPECT_NEAR(g->tap()->load(z::kWordPitch2), 63.5f, 0.05f);
  ts::play(*g, {}, 2496);
  EXPECT_EQ(g->tap()->load(z::kWordPitch2), 60.0f);
  EXPECT_EQ(g->tap()->load(z::kWordPitch1), 60.0f);
}

TEST(ZorvikSynth, ModulationMovesPitchAmplitudeAndSync) {
  // Oscillator 3 at LFO rates, no key tracking: 2 Hz. Word 13 read every 480 frames over 4 s.
  auto lfo = synth({{"osc3_lfo", 1}, {"osc3_keytrack", 0}, {"osc3_wave", 2}});
  ts::play(*lfo, {on(0, 60)}, 480);
  std::vector<float> word;
  for (int i = 0; i < 400; ++i) {
    ts::play(*lfo, {}, 480);
    word.push_back(lfo->tap()->load(z::kWordOsc3));
  }
  std::vector<int> wraps;  // the saw falls once per cycle
  for (size_t i = 1; i < word.size(); ++i)
    if (word[i] < word[i - 1] - 1.0f) wraps.push_back(int(i));
  ASSERT_GE(wraps.size(), 7u);
  const double hz = double(wraps.size() - 1) / (double(wraps.back() - wraps.front()) * 0.01);
  EXPECT_NEAR(hz, 2.0, 0.03);

  struct Case {
    const char* what;
    dsp::ParamMap m;
    double lo, hi, hz;
  };
  const Case cases[] = {
      {"plain A4", {}, 400, 480, 440.0},
      {"wheel row: one semitone", {{"mod1_src", 9}, {"mod1_dst", 1}, {"mod1_amount", 1.0 / 24}, {"mod1_wheel", 0},
                                   {"modwheel", 1}}, 440, 490, 466.16},
      {"osc2 synced below osc1", {{"mix_osc1", 0}, {"mix_osc2", 1}, {"osc2_semi", -5}, {"osc2_sync", 1}}, 300, 480,
       440.0},
      {"osc2 unsynced below osc1", {{"mix_osc1", 0}, {"mix_osc2", 1}, {"osc2_semi", -5}, {"osc2_fine", 0}}, 300, 480,
       329.63},
  };
  for (const Case& c : cases) {
    dsp::ParamMap m = {{"age", 0}, {"mix_osc2", 0}, {"mod1_amount", 0}};
    for (const auto& [k, v] : c.m) m[k] = v;
    auto s = synth(m);
    const ts::Stereo out = ts::play(*s, {on(0, 69)}, 52800);
    EXPECT_NEAR(ts::peak_hz(out.l, 4800, 52800, c.lo, c.hi, kRate), c.hz, 0.1) << c.what;
    EXPECT_EQ(out.l, out.r) << c.what;
  }
  // An amp row at -1 with its source at 1 silences the voice, never inverts it.
  auto mute = synth({{"mod1_src", 9}, {"mod1_dst", 7}, {"mod1_amount", -1}, {"mod1_wheel", 0}, {"modwheel", 1}});
  EXPECT_EQ(ts::peak(ts::play(*mute, {on(0, 69)}, 9600).l), 0.0);
}

TEST(ZorvikSynth, FilterEnvelopeAndEffectsAreHeard) {
  auto level = [](const dsp::ParamMap& m, size_t from, size_t to, std::vector<MidiEvent> ev = {on(0, 57, 110)}) {
    auto s = synth(m);
    return ts::rms(ts::play(*s, ev, to).l, from, to);
  };
  // Cutoff: the bright setting carries far more of a saw than the dark one.
  EXPECT_GT(ts::to_db(level({{"cutoff", 8000}, {"env_amount", 0}}, 4800, 24000) /
                      level({{"cutoff", 150}, {"env_amount", 0}}, 4800, 24000)),
            10.0);
  // A 200 ms attack: a fifth of the level after 20 ms, near full by 200 ms; a 1 ms attack is
  // near full at once.
  for (const double attack : {200.0, 1.0}) {
    auto s = synth({{"aenv_attack_ms", attack}, {"env_amount", 0}, {"mix_osc2", 0}, {"age", 0}});
    const ts::Stereo a = ts::play(*s, {on(0, 57, 127)}, 24000);
    const double full = ts::peak(a.l, 14400, 24000);
    if (attack > 100) {
      EXPECT_LT(ts::peak(a.l, 0, 960), 0.3 * full);
      EXPECT_LT(ts::peak(a.l, 4800, 5760), 0.8 * full);
      EXPECT_GT(ts::peak(a.l, 8640, 9600), 0.9 * full);
    } else {
      EXPECT_GT(ts::peak(a.l, 0, 960), 0.9 * full);
    }
  }
  // Tape delay and spring: a short note has an echo or a tail where the dry note has ended.
  const std::vector<MidiEvent> blip = {on(0, 57, 127), off(2400, 57)};
  const dsp::ParamMap fast = {{"aenv_release_ms", 5}};
  dsp::ParamMap delay = fast, spring = fast;
  delay["delay_on"] = 1;
  delay["delay_sync"] = 0;
  delay["delay_ms"] = 300;
  spring["spring_on"] = 1;
  EXPECT_EQ(level(fast, 14400, 16800, blip), 0.0);
  EXPECT_GT(level(delay, 14400, 16800, blip), 0.01);
  EXPECT_GT(level(spring, 4800, 9600, blip), 0.003);
  // The delay's heads differ left and right; the dry voice is the same on both sides.
  auto d = synth(delay);
  const ts::Stereo echo = ts::play(*d, blip, 48000);
  EXPECT_GT(ts::max_diff(echo.l, echo.r), 0.001);
}

TEST(ZorvikSynth, ResetRepeatsTheSameOutputAndNothingAllocates) {
  const dsp::ParamMap heavy = {{"voicing", 1},       {"mod1_src", 1},        {"mod1_dst", 3},  {"mod1_amount", 0.5},
                               {"mod2_src", 2},      {"mod2_dst", 6},        {"mod2_amount", 0.5}, {"mod3_src", 3},
                               {"mod3_dst", 1},      {"mod3_amount", 0.1},   {"mod4_src", 6},  {"mod4_dst", 8},
                               {"mod4_amount", 0.5}, {"mod5_src", 4},        {"mod5_dst", 4},  {"mod5_amount", 0.5},
                               {"mod6_src", 7},      {"mod6_dst", 7},        {"mod6_amount", -0.5}, {"feedback", 1},
                               {"drive", 1},         {"out_drive", 1},       {"delay_on", 1},  {"spring_on", 1},
                               {"arp_on", 1},        {"arp_rate", 6}};
  const std::vector<MidiEvent> ev = {on(0, 48), on(10, 55), on(20, 60), on(500, 64), off(30000, 55)};
  auto fresh = synth(heavy);
  const ts::Stereo first = ts::play(*fresh, ev, 48000, 256);
  auto dirty = synth(heavy);
  ts::play(*dirty, {on(0, 40), on(0, 70), {5, 0xE0, 3, 90, 3}, cc(9, 1, 100)}, 30000, 256);
  dirty->reset();
  const ts::Stereo again = ts::play(*dirty, ev, 48000, 256);
  EXPECT_EQ(first.l, again.l);
  EXPECT_EQ(first.r, again.r);
  EXPECT_GT(ts::peak(first.l), 0.05);

  auto s = synth(heavy);
  const dsp::ParamMap map = ts::defaults_with("zorvik", heavy);
  std::vector<float> l(1024), r(1024);
  const MidiEvent keys[] = {on(0, 48), on(3, 52), on(9, 55), {100, 0xE0, 0, 80, 3}, cc(200, 1, 64), off(700, 52)};
  dsp::ProcessCtx ctx;
  ctx.events = keys;
  ctx.playing = true;
  ts::AllocCounter count;
  s->set_params(map);
  EXPECT_EQ(count.allocations(), 0u);
  for (uint32_t i = 0; i < 195; ++i) s->set_param_real(i, map.find(dsp::zorvik::PARAMS[i].name)->second);
  EXPECT_EQ(count.allocations(), 0u);
  for (int b = 0; b < 20; ++b) {
    ctx.position = uint64_t(b) * 1024;
    s->process(l.data(), r.data(), 1024, ctx);
    ctx.events = {};
  }
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace

namespace {

// Two held keys at the defaults and with drive, output drive and an LFO on the cutoff, in
// 240-frame blocks: samples of the output as the earlier evaluation rendered them (every
// coefficient computed anew on every sub-sample), the same floats.
TEST(ZorvikSynth, RendersTheFloatsOfTheEarlierEvaluation) {
  struct Point {
    size_t frame;
    float left, right;
  };
  const Point plain[] = {{300, 0x1.0f289ep-1f, 0x1.0f289ep-1f},   {2000, 0x1.84bf54p-4f, 0x1.84bf54p-4f},
                         {9001, 0x1.259c4ap-2f, 0x1.259c4ap-2f},  {24000, -0x1.0f38bep-2f, -0x1.0f38bep-2f},
                         {47999, -0x1.80a91cp-3f, -0x1.80a91cp-3f}};
  const Point heavy[] = {{300, -0x1.1ab7acp-3f, -0x1.1ab7acp-3f},  {2000, -0x1.271b92p-3f, -0x1.271b92p-3f},
                         {9001, 0x1.26c332p-3f, 0x1.26c332p-3f},   {24000, -0x1.26c4b6p-3f, -0x1.26c4b6p-3f},
                         {47999, 0x1.26c32ep-3f, 0x1.26c32ep-3f}};
  for (int h = 0; h < 2; ++h) {
    auto z = std::make_unique<dsp::zorvik::synth::Zorvik>();
    z->prepare(256, 48000.0f);
    dsp::ParamMap m = dsp::zorvik::defaults();
    if (h) {
      m["voicing"] = 1, m["drive"] = 1, m["out_drive"] = 1, m["fenv_amount"] = 0.8;
      m["mod1_src"] = 1, m["mod1_dst"] = 3, m["mod1_amount"] = 0.5, m["mod1_wheel"] = 0;
    }
    z->set_params(m);
    std::vector<float> l(48000), r(48000);
    const std::vector<dsp::MidiEvent> keys = {{0, 0x90, 57, 100, 3}, {0, 0x90, 64, 90, 3}};
    dsp::ProcessCtx ctx;
    ctx.sample_rate = 48000.0f;
    for (size_t at = 0; at < l.size(); at += 240) {
      ctx.events = at == 0 ? std::span<const dsp::MidiEvent>(keys) : std::span<const dsp::MidiEvent>();
      z->process(l.data() + at, r.data() + at, 240, ctx);
    }
    for (const Point& p : h ? heavy : plain) {
      EXPECT_EQ(l[p.frame], p.left) << h << " " << p.frame;
      EXPECT_EQ(r[p.frame], p.right) << h << " " << p.frame;
    }
  }
}

}  // namespace

namespace {

// Whole renders against hashes of the earlier evaluation's renders (every exponential, tangent
// and ladder term computed anew on every sub-sample, every source run whatever its level): the
// same floats, bit for bit. Each patch plays keys, releases and a second phrase in odd blocks;
// some rows are moved while it plays, so levels, drive and resonance change under way and the
// mixer's sources fall silent and come back.
TEST(ZorvikSynth, RendersAsTheEarlierEvaluationBitForBit) {
  struct Case {
    const char* what;
    dsp::ParamMap overrides;
    uint64_t hash;
  };
  const Case cases[] = {
      {"defaults", {}, 0xb9bc3f55e18a774bull},
      {"duo sync pink sine sub", {{"voicing", 1}, {"osc2_sync", 1}, {"noise_type", 1}, {"mix_noise", 0.4},
                                  {"sub_wave", 1}, {"mix_sub", 0.6}, {"mix_osc3", 0.5}, {"osc3_wave", 4},
                                  {"slope", 1}, {"bass_comp", 1}, {"resonance", 0.9}, {"glide_ms", 40}},
       0x25c421556e74e28bull},
      {"modulated", {{"feedback", 0.7}, {"drive", 0.9}, {"out_drive", 0.6}, {"osc1_wave", 6}, {"osc2_wave", 0},
                     {"mod1_src", 1}, {"mod1_dst", 3}, {"mod1_amount", 0.5}, {"mod1_wheel", 0},
                     {"mod2_src", 2}, {"mod2_dst", 6}, {"mod2_amount", 0.5}, {"mod3_src", 3}, {"mod3_dst", 1},
                     {"mod3_amount", 0.05}, {"mod4_src", 6}, {"mod4_dst", 8}, {"mod4_amount", 0.3},
                     {"mod5_src", 4}, {"mod5_dst", 4}, {"mod5_amount", 0.4}, {"mod6_src", 5}, {"mod6_dst", 5},
                     {"mod6_amount", 0.3}, {"osc3_lfo", 1}, {"lfo1_shape", 4}, {"lfo2_shape", 6}},
       0x96d3977ac2a6c513ull},
      {"fx and loops", {{"delay_on", 1}, {"spring_on", 1}, {"fenv_loop", 1}, {"aenv_loop", 1}, {"age", 1},
                        {"slope", 0}, {"sub_octave", 1}, {"mix_sub", 0.5}, {"osc1_octave", 4}},
       0x6407d8ee0021d7feull},
  };
  namespace zr = dsp::zorvik::rows;
  const std::vector<MidiEvent> events = {on(17, 57), on(3000, 64, 70), off(20000, 57), off(26000, 64),
                                         on(40000, 48, 127), on(41000, 60), off(60000, 60)};
  for (const Case& c : cases) {
    auto s = synth(c.overrides);
    ts::Stereo out{std::vector<float>(72000), std::vector<float>(72000)};
    size_t next = 0;
    std::vector<MidiEvent> here;
    const uint32_t blocks[] = {333, 64, 1024, 7, 500};
    size_t k = 0;
    for (size_t at = 0; at < out.l.size(); ++k) {
      const uint32_t n = uint32_t(std::min<size_t>(blocks[k % 5], out.l.size() - at));
      here.clear();
      while (next < events.size() && events[next].frame < at + n) {
        MidiEvent e = events[next++];
        e.frame -= uint32_t(at);
        here.push_back(e);
      }
      // Moves while playing: the oscillator levels to silence and back, resonance and drive.
      if (k == 20) s->set_param_real(zr::mix_osc2, 0.0), s->set_param_real(zr::resonance, 1.0);
      if (k == 60) s->set_param_real(zr::mix_osc1, 0.0), s->set_param_real(zr::drive, 0.0);
      if (k == 90) s->set_param_real(zr::mix_osc2, 0.7), s->set_param_real(zr::mix_sub, 0.0);
      if (k == 150) s->set_param_real(zr::mix_osc1, 1.0), s->set_param_real(zr::out_drive, 0.0);
      dsp::ProcessCtx ctx;
      ctx.events = here;
      ctx.tempo = 120.0;
      s->process(out.l.data() + at, out.r.data() + at, n, ctx);
      at += n;
    }
    EXPECT_GT(ts::peak(out.l, 0, out.l.size()), 0.01) << c.what;
    const uint64_t h = ts::bits_hash(out.l, out.r);
    EXPECT_EQ(h, c.hash) << c.what;
    if (h != c.hash) std::printf("%s renders 0x%016llxull\n", c.what, (unsigned long long)h);
  }
}

}  // namespace
