// Which notes the vocoder's carrier plays: the scale and chord functions, the follow source's
// resistance to a wavering voice, the harmony source's choice of chord, and MIDI voices with
// their stealing, all with a synthetic sung vowel on the input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/vocoder/note_sources.h"
#include "engine/dsp/vocoder/vocoder.h"
#include "tests/engine/dsp/vocoder/vowel.h"
#include "tests/support/device_rig.h"

namespace {

using dsp::vocoder::ScaleMask;
using dsp::vocoder::Vocoder;
namespace vt = vocoder_test;

ScaleMask mask(std::initializer_list<int> classes) {
  ScaleMask m{};
  for (int c : classes) m[size_t(c)] = true;
  return m;
}
const ScaleMask kCMajor = mask({0, 2, 4, 5, 7, 9, 11});
const ScaleMask kChromatic = mask({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});

std::vector<int> tones(int r, int kind, const ScaleMask& m) {
  const auto t = dsp::vocoder::chord_tones(r, kind, m);
  return {t.notes.begin(), t.notes.begin() + t.count};
}

TEST(VocoderNotes, NearestInScaleTakesTheLowerNoteOnATie) {
  const struct {
    float p;
    ScaleMask m;
    int want;
  } cases[] = {
      {64.5f, kCMajor, 64},     // E and F: the lower
      {61.0f, kCMajor, 60},     // C# between C and D: the lower
      {61.2f, kCMajor, 62},
      {66.6f, kCMajor, 67},
      {63.4f, ScaleMask{}, 63},  // no scale: round(p)
      {63.5f, ScaleMask{}, 64},
      {-3.2f, kCMajor, -3},
  };
  for (const auto& c : cases) EXPECT_EQ(dsp::vocoder::nearest_in_scale(c.m, c.p), c.want) << c.p;
}

TEST(VocoderNotes, ChordTonesStackScaleStepsOrFixedIntervals) {
  EXPECT_EQ(tones(60, 3, kCMajor), (std::vector<int>{60, 64, 67}));
  EXPECT_EQ(tones(62, 3, kCMajor), (std::vector<int>{62, 65, 69}));
  EXPECT_EQ(tones(60, 4, kChromatic), (std::vector<int>{60, 64, 67, 71}));
  EXPECT_EQ(tones(60, 5, kCMajor), (std::vector<int>{60, 67, 76}));
  EXPECT_EQ(tones(60, 5, kChromatic), (std::vector<int>{60, 67, 76}));
  EXPECT_EQ(tones(59, 4, kCMajor), (std::vector<int>{59, 62, 65, 69}));
  EXPECT_EQ(tones(60, 0, kCMajor), (std::vector<int>{60}));
  EXPECT_EQ(tones(60, 1, kCMajor), (std::vector<int>{60, 72}));
  EXPECT_EQ(tones(60, 2, kCMajor), (std::vector<int>{60, 67, 72}));
  EXPECT_EQ(tones(60, 9, kCMajor), (std::vector<int>{60}));
  // A root outside the scale still leads.
  EXPECT_EQ(tones(61, 3, kCMajor), (std::vector<int>{61, 64, 67}));
}

// The device fed `x` in 16-frame blocks; `watch` is called after every block with the time in ms.
template <class F>
void sing(Vocoder& v, std::vector<float> x, F&& watch) {
  std::vector<float> r = x;
  for (size_t at = 0; at < x.size(); at += 16) {
    const uint32_t n = uint32_t(std::min<size_t>(16, x.size() - at));
    v.process(x.data() + at, r.data() + at, n, {});
    watch(double(at + n) * 1000.0 / 48000.0);
  }
}

std::unique_ptr<Vocoder> device(const dsp::ParamMap& over) {
  auto v = std::make_unique<Vocoder>();
  dsp::ParamMap m = testing_support::defaults_with("vocoder", {{"follow_project", 0}, {"key", 0}, {"scale", 0}});
  for (const auto& [k, val] : over) m[k] = val;
  v->set_params(m);
  return v;
}

// When the note in force first became `note` after `from_ms`, in ms after it; -1 when never.
// With `gap_ms`, the voice is silent for that long before `from_ms`.
double flip_after(const std::function<double(size_t)>& pitch, double from_ms, int note, size_t frames,
                  double gap_ms = 0.0) {
  auto v = device({{"notes", 0}});
  double at = -1.0;
  std::vector<float> x = vt::vowel(pitch, frames);
  for (size_t i = size_t((from_ms - gap_ms) * 48.0); i < size_t(from_ms * 48.0); ++i) x[i] = 0.0f;
  sing(*v, x, [&](double ms) {
    if (at < 0 && ms > from_ms && v->note_state().in_force == note) at = ms - from_ms;
  });
  return at;
}

TEST(VocoderNotes, FollowDoesNotFlipForAVoiceWaveringOnAScaleBoundary) {
  // E4 for 300 ms, then wavering 0.1 semitone either side of the E/F boundary every 30 ms: the
  // snapped note flips, but F is never held 45 ms nor 0.2 semitone closer.
  const auto waver = [](size_t i) {
    if (i < 14400) return 64.0;
    return (i / 1440) % 2 ? 64.6 : 64.4;
  };
  EXPECT_LT(flip_after(waver, 300.0, 65, 48000), 0.0);
  // Held at 64.55 (F is 0.45 away, E 0.55): closer, but not by more than 0.2.
  EXPECT_LT(flip_after([](size_t i) { return i < 14400 ? 64.0 : 64.55; }, 300.0, 65, 48000), 0.0);
  // Held at 64.8: F once it has held 45 ms (and the detector has caught up).
  const double t = flip_after([](size_t i) { return i < 14400 ? 64.0 : 64.8; }, 300.0, 65, 48000);
  EXPECT_GE(t, 45.0);
  EXPECT_LT(t, 80.0);
}

TEST(VocoderNotes, FollowNeedsLongerForALeap) {
  // E4, a breath, then E5 (12 semitones): 120 ms; E4, a breath, then C5 (8 semitones): 45 ms.
  // The breath lets the pitch detector let go of the old note.
  const double leap = flip_after([](size_t i) { return i < 14400 ? 64.0 : 76.0; }, 360.0, 76, 48000, 60.0);
  EXPECT_GE(leap, 120.0);
  EXPECT_LT(leap, 170.0);
  const double step = flip_after([](size_t i) { return i < 14400 ? 64.0 : 72.0; }, 360.0, 72, 48000, 60.0);
  EXPECT_GE(step, 45.0);
  EXPECT_LT(step, 90.0);
}

TEST(VocoderNotes, FollowPlaysTheChordOnTheSungNoteWithSnapAndGlide) {
  for (const double snap : {1.0, 0.0}) {
    auto v = device({{"notes", 0}, {"chord", 3}, {"snap", snap}, {"octave", -1}});
    sing(*v, vt::steady_vowel(64.3, 24000), [](double) {});
    const auto& voices = v->synth().voices;
    // E minor on E4, an octave down; without snap the chord follows the sung 0.3 semitone.
    const float off = snap == 1.0 ? 0.0f : 0.3f;
    EXPECT_NEAR(voices[0].target, 52.0f + off, 0.05f) << snap;
    EXPECT_NEAR(voices[1].target, 55.0f + off, 0.05f) << snap;
    EXPECT_NEAR(voices[2].target, 59.0f + off, 0.05f) << snap;
    EXPECT_EQ(voices[3].gate, 0.0f);
    EXPECT_NEAR(v->tap()->load(1), 64.3f, 0.1f);
  }
}

TEST(VocoderNotes, HarmonyChoosesTheChordThatHoldsTheSungNote) {
  const struct {
    const char* what;
    int scale;
    double sung;
    int root_setting;
    int root;
    std::vector<float> chord;
  } cases[] = {
      // E in C major: C (degree 0, 1.0) beats E minor (0.55) and A minor (0.7).
      {"E in C major", 0, 64.0, 48, 48, {48, 52, 55}},
      {"E in C major, root 60", 0, 64.0, 60, 60, {60, 64, 67}},
      // Chromatic: the chord stands on the sung pitch class, within -5..+6 of root.
      {"E chromatic", 2, 64.0, 48, 52, {52, 56, 59}},
      {"D chromatic", 2, 62.0, 48, 50, {50, 54, 57}},
      {"G chromatic", 2, 67.0, 48, 43, {43, 47, 50}},
  };
  for (const auto& c : cases) {
    auto v = device({{"notes", 3}, {"scale", c.scale}, {"root", c.root_setting}});
    sing(*v, vt::steady_vowel(c.sung, 24000), [](double) {});
    EXPECT_EQ(v->note_state().in_force, c.root) << c.what;
    for (size_t k = 0; k < c.chord.size(); ++k) EXPECT_EQ(v->synth().voices[k].target, c.chord[k]) << c.what << k;
  }
}

TEST(VocoderNotes, HarmonyKeepsItsChordWhileTheMelodyStaysInIt) {
  // E, then G: both in C major, which stays. Then A, which is not: the chord changes once A
  // has held 140 ms.
  auto v = device({{"notes", 3}});
  std::vector<int> roots;
  double changed = -1;
  sing(*v, vt::vowel([](size_t i) { return i < 14400 ? 64.0 : (i < 28800 ? 67.0 : 69.0); }, 48000),
       [&](double ms) {
         if (roots.empty() || roots.back() != v->note_state().in_force) {
           roots.push_back(v->note_state().in_force);
           changed = ms;
         }
       });
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0], 48);
  // A with C major in force: F (0.8 + 0.05 for C) beats A minor (0.7 + 0.1 for C and E).
  EXPECT_EQ(roots[1], 53);
  EXPECT_GE(changed - 600.0, 140.0);
  EXPECT_LT(changed - 600.0, 180.0);
}

// ---- MIDI ----

dsp::MidiEvent on(uint8_t key, uint8_t vel = 100, uint8_t ch = 0) { return {0, uint8_t(0x90 | ch), key, vel, 3}; }
dsp::MidiEvent off(uint8_t key, uint8_t ch = 0) { return {0, uint8_t(0x80 | ch), key, 0, 3}; }

struct MidiRig {
  std::unique_ptr<Vocoder> v = device({{"notes", 2}, {"glide_ms", 200}});
  // One 64-frame block of a vowel with `events` at its first frame.
  void block(std::vector<dsp::MidiEvent> events) {
    std::vector<float> l = vt::steady_vowel(57, 64), r = l;
    dsp::ProcessCtx ctx;
    ctx.events = events;
    v->process(l.data(), r.data(), 64, ctx);
  }
  int voice_of(uint8_t key) const {
    for (int k = 0; k < 8; ++k)
      if (v->synth().voices[size_t(k)].note == key) return k;
    return -1;
  }
  int holding(uint8_t key) const {
    int n = 0;
    for (const auto& voice : v->synth().voices) n += voice.note == key;
    return n;
  }
};

TEST(VocoderNotes, ANinthNoteStealsTheOldestVoice) {
  MidiRig m;
  for (uint8_t k = 0; k < 8; ++k) m.block({on(uint8_t(60 + k))});
  m.block({on(72)});
  EXPECT_EQ(m.voice_of(72), 0);
  EXPECT_EQ(m.voice_of(60), -1);
  m.block({on(74)});
  EXPECT_EQ(m.voice_of(74), 1);  // then the next oldest
}

TEST(VocoderNotes, ARepeatedNoteReusesItsVoice) {
  MidiRig m;
  m.block({on(60), on(64)});
  m.block({on(60, 30)});
  EXPECT_EQ(m.voice_of(60), 0);
  EXPECT_EQ(m.holding(60), 1);
  EXPECT_NEAR(m.v->synth().voices[0].gate, 0.5f + 0.5f * 30.0f / 127.0f, 1e-6f);
}

TEST(VocoderNotes, NoteOffsOnAnyChannelAndAllNotesOffRelease) {
  MidiRig m;
  m.block({on(60, 100, 0), on(64, 100, 5), on(67, 100, 9)});
  m.block({off(60, 3), {0, 0x95, 64, 0, 3}});  // an off on another channel; an on with velocity 0
  EXPECT_EQ(m.voice_of(60), -1);
  EXPECT_EQ(m.voice_of(64), -1);
  EXPECT_EQ(m.v->synth().voices[size_t(m.voice_of(67))].gate, 1.0f * (0.5f + 0.5f * 100.0f / 127.0f));
  m.block({{0, 0xB7, 123, 0, 3}});
  for (const auto& voice : m.v->synth().voices) {
    EXPECT_EQ(voice.note, 255);
    EXPECT_EQ(voice.gate, 0.0f);
  }
}

TEST(VocoderNotes, MidiJumpsToANewNoteWhileTheOtherModesGlide) {
  // A stolen voice is still sounding, so only the mode decides: midi jumps.
  MidiRig m;
  for (uint8_t k = 0; k < 8; ++k) m.block({on(uint8_t(60 + k))});
  ASSERT_GT(m.v->synth().voices[0].level, 0.5f);
  m.block({on(80)});
  ASSERT_EQ(m.voice_of(80), 0);
  EXPECT_EQ(m.v->synth().voices[0].pitch, 80.0f);

  auto chord = device({{"notes", 1}, {"chord", 0}, {"root", 48}, {"glide_ms", 200}});
  sing(*chord, vt::steady_vowel(57, 4800), [](double) {});
  EXPECT_EQ(chord->synth().voices[0].pitch, 48.0f);
  chord->set_params(testing_support::defaults_with(
      "vocoder", {{"follow_project", 0}, {"notes", 1}, {"chord", 0}, {"root", 60}, {"glide_ms", 200}}));
  sing(*chord, vt::steady_vowel(57, 4800), [](double) {});  // 100 ms: half of a 200 ms glide's way
  const float p = chord->synth().voices[0].pitch;
  EXPECT_GT(p, 50.0f);
  EXPECT_LT(p, 56.0f);
}

}  // namespace

namespace {

TEST(VocoderNotes, MidiEventsDoNothingOutsideMidiMode) {
  for (const double mode : {0.0, 1.0, 3.0}) {
    auto a = device({{"notes", mode}}), b = device({{"notes", mode}});
    std::vector<float> la = vt::steady_vowel(57, 9600), ra = la, lb = la, rb = la;
    std::vector<dsp::MidiEvent> events = {{0, 0x90, 70, 120, 3}, {100, 0xB0, 123, 0, 3}, {200, 0x90, 40, 90, 3}};
    dsp::ProcessCtx with_notes;
    with_notes.events = events;
    a->process(la.data(), ra.data(), 4800, with_notes);
    a->midi_event({0, 0x90, 71, 100, 3});
    a->process(la.data() + 4800, ra.data() + 4800, 4800, {});
    testing_support::run_blocks(*b, lb, rb, 4800);
    EXPECT_EQ(la, lb) << mode;
    EXPECT_EQ(ra, rb) << mode;
  }
}

}  // namespace
