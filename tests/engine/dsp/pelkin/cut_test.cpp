#include "engine/dsp/pelkin/cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/dsp/pelkin/measures.h"

namespace {

using dsp::pelkin::CutMode;
using dsp::pelkin::Slice;
using dsp::pelkin::slice_audio;

constexpr float kRate = 48000.0f;

// 1 kHz at 48 kHz with its rising zero crossings exactly at the multiples of 48.
std::vector<float> kilohertz(size_t n) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = float(0.5 * std::sin(2.0 * M_PI * (double(i) + 0.5) / 48.0));
  return x;
}

analysis::SungNote note(uint64_t start, uint64_t end) {
  analysis::SungNote n;
  n.start = start;
  n.end = end;
  return n;
}

// Scripted analysis: a pitch track of `hz` on every frame, the given notes and onsets.
dsp::pelkin::Analysis scripted(std::vector<analysis::SungNote> notes, std::vector<size_t> onsets, float hz = 440.0f) {
  dsp::pelkin::Analysis a;
  a.pitch_track = [hz](std::span<const float> x, float) {
    analysis::PitchTrack t;
    t.hz.assign((x.size() + 255) / 256, hz);
    return t;
  };
  a.notes_from_pitch = [notes](const analysis::PitchTrack&, float) { return notes; };
  a.onsets = [onsets](std::span<const float>, float, float) { return onsets; };
  return a;
}

// No pitch anywhere, for the grid cases that need no analysis.
dsp::pelkin::Analysis unvoiced() { return scripted({}, {}, 0.0f); }

std::vector<size_t> starts_of(const std::vector<Slice>& s) {
  std::vector<size_t> v;
  for (const auto& x : s) v.push_back(size_t(std::lround(x.s * kRate)));
  return v;
}
std::vector<size_t> ends_of(const std::vector<Slice>& s) {
  std::vector<size_t> v;
  for (const auto& x : s) v.push_back(size_t(std::lround(x.e * kRate)));
  return v;
}

TEST(SliceAudio, NotesStartAtOnsetsOrPreRollOnZeroCrossings) {
  const auto x = kilohertz(96000);
  const auto an = scripted({note(4800, 14400), note(24000, 33600), note(43200, 52800)}, {4320, 23990, 45000});
  const auto slices = slice_audio(x, CutMode::Notes{}, 48, kRate, an);
  ASSERT_EQ(slices.size(), 3u);
  const double s[] = {0.09, 0.5, 0.87}, e[] = {0.35, 0.75, 1.15};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(slices[i].s, s[i]) << i;
    EXPECT_EQ(slices[i].e, e[i]) << i;
    EXPECT_EQ(slices[i].pitch, std::optional<float>(69.0f)) << i;
    EXPECT_EQ(slices[i].gain_db, 0.0f);
    EXPECT_EQ(slices[i].tune, 0.0f);
    EXPECT_FALSE(slices[i].rev);
    EXPECT_TRUE(slices[i].name.empty());
  }
}

TEST(SliceAudio, NotesNeverOverlapAndTheLatestOnsetWins) {
  const auto x = kilohertz(96000);
  // Two onsets qualify for the first note (the later one starts it); the second note's onset lies
  // inside the first cut, so its cut starts where the first one ends.
  const auto an = scripted({note(9600, 19200), note(20000, 30000), note(50000, 60000)}, {5280, 9792, 19968});
  const auto slices = slice_audio(x, CutMode::Notes{}, 48, kRate, an);
  ASSERT_EQ(slices.size(), 3u);
  EXPECT_EQ(starts_of(slices)[0], 9792u);
  EXPECT_EQ(ends_of(slices)[0], 21600u);
  EXPECT_EQ(starts_of(slices)[1], 21600u);  // 21600 = 450 × 48 is itself a rising crossing
  EXPECT_EQ(starts_of(slices)[2], 48576u);  // 50000 − 1440 = 48560 moves to 48576
}

TEST(SliceAudio, FewerThanThreeNotesCutByTransients) {
  const auto x = kilohertz(96000);
  const std::vector<size_t> onsets = {4320, 23990, 45000};
  const auto two = scripted({note(4800, 14400), note(24000, 33600)}, onsets);
  const auto by_notes = slice_audio(x, CutMode::Notes{}, 48, kRate, two);
  EXPECT_FALSE(by_notes.empty());
  EXPECT_EQ(by_notes, slice_audio(x, CutMode::Transients{}, 48, kRate, two));
  EXPECT_EQ(slice_audio(x, CutMode::Notes{}, 48, kRate, scripted({}, onsets)),
            slice_audio(x, CutMode::Transients{}, 48, kRate, scripted({}, onsets)));

  // Three notes in silence: nothing passes the filter and there is no fallback.
  auto y = x;
  std::fill(y.begin(), y.begin() + 60000, 0.0f);
  const auto quiet = scripted({note(4800, 14400), note(24000, 33600), note(43200, 52800)}, onsets);
  EXPECT_TRUE(slice_audio(y, CutMode::Notes{}, 48, kRate, quiet).empty());
  EXPECT_FALSE(slice_audio(y, CutMode::Transients{}, 48, kRate, quiet).empty());
}

// Decaying 1 kHz bursts starting on rising crossings at `at`, each `len` samples long.
std::vector<float> bursts(size_t n, const std::vector<size_t>& at, size_t len) {
  std::vector<float> x(n, 0.0f);
  for (size_t p : at)
    for (size_t i = 0; i < len && p + i < n; ++i)
      x[p + i] = float(std::exp(-double(i) / double(len) * 3.0) * std::sin(2.0 * M_PI * (double(i) + 0.5) / 48.0));
  return x;
}

size_t last_above(const std::vector<float>& x, size_t from, size_t to, float level) {
  size_t v = from;
  for (size_t i = from; i < to; ++i)
    if (std::fabs(x[i]) > level) v = i;
  return v;
}

TEST(SliceAudio, TransientCutsEndAfterTheirLastSoundingSampleOrAtTheNextOnset) {
  // Short bursts end 512 samples after their last sounding sample; the long one runs into the
  // next onset and stops there.
  const std::vector<size_t> at = {4800, 24000, 43200};
  auto x = bursts(96000, {4800, 43200}, 6000);
  const auto long_one = bursts(96000, {24000}, 40000);
  for (size_t i = 24000; i < 43200; ++i) x[i] = long_one[i];
  const auto slices = slice_audio(x, CutMode::Transients{}, 48, kRate, scripted({}, at));
  ASSERT_EQ(slices.size(), 3u);
  EXPECT_EQ(starts_of(slices), at);
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  const size_t v0 = last_above(x, 4800, 24000, 0.0056f * peak), v2 = last_above(x, 43200, 96000, 0.0056f * peak);
  EXPECT_EQ(ends_of(slices), (std::vector<size_t>{v0 + 512, 43200, v2 + 512}));
  for (size_t i = 0; i + 1 < slices.size(); ++i) EXPECT_LE(slices[i].e, slices[i + 1].s);
}

TEST(SliceAudio, TransientsStartWithTheFirstAudibleSampleWhenNoOnsetComesEarly) {
  auto x = bursts(96000, {9600, 48000}, 8000);
  // No onset at all, or the first one later than 0.05 s (2400 samples): the first sample above
  // 0.03 × peak starts a cut.
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  const size_t first =
      size_t(std::find_if(x.begin(), x.end(), [&](float v) { return std::fabs(v) > 0.03f * peak; }) - x.begin());
  EXPECT_EQ(first, 9600u);
  for (const auto& onsets : {std::vector<size_t>{}, std::vector<size_t>{48000}}) {
    const auto slices = slice_audio(x, CutMode::Transients{}, 48, kRate, scripted({}, onsets));
    ASSERT_FALSE(slices.empty());
    EXPECT_EQ(starts_of(slices)[0], first);
    EXPECT_EQ(slices.size(), onsets.size() + 1);
  }
  // An onset within the first 0.05 s: no audible sample is added, the silent start stays.
  const auto early = slice_audio(x, CutMode::Transients{}, 48, kRate, scripted({}, {2400, 48000}));
  EXPECT_EQ(starts_of(early), (std::vector<size_t>{2400, 48000}));
}

TEST(SliceAudio, TransientPositionsOutOfOrderOrRepeatedAreSorted) {
  const auto x = bursts(96000, {4800, 24000, 43200}, 6000);
  const auto sorted = slice_audio(x, CutMode::Transients{}, 48, kRate, scripted({}, {4800, 24000, 43200}));
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(slice_audio(x, CutMode::Transients{}, 48, kRate, scripted({}, {43200, 4800, 24000, 4800, 43200})), sorted);
  // The first audible sample (24000) after a quiet onset (3000): the cuts still run forwards.
  const auto y = bursts(96000, {24000, 48000}, 6000);
  const auto s = slice_audio(y, CutMode::Transients{}, 48, kRate, scripted({}, {3000, 48000}));
  EXPECT_EQ(starts_of(s), (std::vector<size_t>{24000, 48000}));  // the silent first cut is dropped
  for (const auto& sl : s) EXPECT_LT(sl.s, sl.e);
  for (size_t i = 0; i + 1 < s.size(); ++i) EXPECT_LE(s[i].e, s[i + 1].s);
}

TEST(SliceAudio, EmptyAndSilentRecordingsGiveNoSlices) {
  const std::vector<float> none, zeros(96000, 0.0f);
  const CutMode modes[] = {CutMode::Notes{}, CutMode::Transients{}, CutMode::Grid{0.5, 120.0}};
  for (const auto& m : modes) {
    EXPECT_TRUE(slice_audio(none, m, 48, kRate).empty());
    EXPECT_TRUE(slice_audio(zeros, m, 48, kRate).empty());
    const auto an = scripted({note(4800, 14400), note(24000, 33600), note(43200, 52800)}, {4320, 23990});
    EXPECT_TRUE(slice_audio(none, m, 48, kRate, an).empty());
    EXPECT_TRUE(slice_audio(zeros, m, 48, kRate, an).empty());
  }
}

TEST(GridStep, FloorsAndTempo) {
  struct Case {
    double beats, bpm;
    size_t step;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0.5, 120.0, 12000}, {0.01, 120.0, 1500}, {0.5, 5.0, 72000}, {0.0625, 999.0, 1440}, {-3.0, 120.0, 1500},
      {nan, 120.0, 1500},  {0.5, nan, 72000},   {nan, nan, 9000},  {4.0, 120.0, 96000}, {0.5, 1e9, 1440},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dsp::pelkin::grid_step(CutMode::Grid{c.beats, c.bpm}, kRate), c.step) << c.beats << " " << c.bpm;
  EXPECT_EQ(dsp::pelkin::grid_step(CutMode::Grid{0.0625, 999.0}, 44100.0f), 1323u);
  EXPECT_GE(dsp::pelkin::grid_step(CutMode::Grid{std::numeric_limits<double>::infinity(), 120.0}, kRate), 96000u);
}

TEST(SliceAudio, GridCutsAndTheFinalShortCut) {
  // A steady positive level has no zero crossing, so the starts stay on the grid.
  for (const auto& [len, count] : {std::pair<size_t, size_t>{36000 + 2880, 3}, {36000 + 2881, 4}, {36000, 3}}) {
    const std::vector<float> x(len, 0.5f);
    const auto slices = slice_audio(x, CutMode::Grid{0.5, 120.0}, 48, kRate);
    ASSERT_EQ(slices.size(), count) << len;
    for (size_t k = 0; k < count; ++k) {
      EXPECT_EQ(slices[k].s, double(k * 12000) / kRate);
      EXPECT_EQ(slices[k].e, double(std::min((k + 1) * 12000, len)) / kRate);
    }
  }
  // An endless grid cut is the whole recording.
  const std::vector<float> x(20000, 0.5f);
  const auto one = slice_audio(x, CutMode::Grid{std::numeric_limits<double>::infinity(), 120.0}, 48, kRate);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].e, 20000.0 / kRate);
}

// Segments of 12000 samples (grid 0.5 beats at 120 BPM) at the given levels.
std::vector<float> levels(const std::vector<float>& level) {
  std::vector<float> x;
  for (float l : level) x.insert(x.end(), 12000, l);
  return x;
}

TEST(SliceAudio, LimitsKeepTheStrongestInTimeOrder) {
  const CutMode grid = CutMode::Grid{0.5, 120.0};
  const auto x = levels({0.2f, 0.9f, 0.1f, 0.5f, 0.7f, 0.3f});
  EXPECT_EQ(starts_of(slice_audio(x, grid, 0, kRate)), (std::vector<size_t>{12000}));
  EXPECT_EQ(starts_of(slice_audio(x, grid, 1, kRate)), (std::vector<size_t>{12000}));
  EXPECT_EQ(starts_of(slice_audio(x, grid, 3, kRate)), (std::vector<size_t>{12000, 36000, 48000}));
  // The gaps stay: each kept cut ends where it ended before.
  EXPECT_EQ(ends_of(slice_audio(x, grid, 3, kRate)), (std::vector<size_t>{24000, 48000, 60000}));
  EXPECT_EQ(slice_audio(x, grid, 6, kRate).size(), 6u);

  // Equal strengths rank the earlier cut first.
  const auto flat = levels({0.4f, 0.4f, 0.4f, 0.4f});
  EXPECT_EQ(starts_of(slice_audio(flat, grid, 2, kRate)), (std::vector<size_t>{0, 12000}));

  // Strength is √length × RMS: a long quiet final cut can beat a short loud one.
  auto tail = levels({0.3f, 0.3f});
  tail.insert(tail.end(), 3000, 0.5f);  // √3000 × 0.5 ≈ 27 < √12000 × 0.3 ≈ 33
  EXPECT_EQ(starts_of(slice_audio(tail, grid, 2, kRate)), (std::vector<size_t>{0, 12000}));

  // 100 asked: at most 48.
  const std::vector<float> many(100 * 12000, 0.25f);
  const auto capped = slice_audio(many, grid, 100, kRate, unvoiced());
  EXPECT_EQ(capped.size(), 48u);
  EXPECT_EQ(starts_of(capped).back(), 47u * 12000u);
}

TEST(SliceAudio, NonFiniteSamplesCountAsSilence) {
  const CutMode grid = CutMode::Grid{0.5, 120.0};
  auto x = levels({0.2f, 0.4f, 0.3f, 0.1f});
  x[100] = std::numeric_limits<float>::infinity();
  x[200] = std::numeric_limits<float>::quiet_NaN();
  x[12000 + 5] = std::numeric_limits<float>::infinity();
  // Peak and strengths from the finite samples: the ordering is that of the levels.
  EXPECT_EQ(starts_of(slice_audio(x, grid, 2, kRate)), (std::vector<size_t>{12000, 24000}));
  EXPECT_EQ(slice_audio(x, grid, 48, kRate).size(), 4u);
  EXPECT_NEAR(dsp::pelkin::rms(std::span<const float>(x).subspan(0, 12000)), 0.2 * std::sqrt(11998.0 / 12000.0), 1e-6);
}

// A drum-like train: decaying noisy thumps at known places, cut by the studio's own analysis.
TEST(SliceAudio, TransientsOfADrumTrainStartAtItsHits) {
  const std::vector<size_t> hits = {4800, 20000, 33000, 52000, 70000, 81000};
  std::vector<float> x(96000, 0.0f);
  uint32_t seed = 7;
  for (size_t h : hits)
    for (size_t i = 0; i < 6000 && h + i < x.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = double(int32_t(seed)) / 2147483648.0;
      const double env = std::exp(-double(i) / 900.0);
      x[h + i] = float(env * (0.6 * std::sin(2.0 * M_PI * 90.0 * double(i) / kRate) + 0.3 * noise));
    }
  const auto slices = slice_audio(x, CutMode::Transients{}, 48, kRate);
  ASSERT_EQ(slices.size(), hits.size());
  const auto starts = starts_of(slices);
  for (size_t i = 0; i < hits.size(); ++i) {
    // The onset lands within a 32-sample block of the hit, the start then moves at most 96
    // samples to a rising crossing.
    EXPECT_LE(std::max(starts[i], hits[i]) - std::min(starts[i], hits[i]), 96u + 32u) << i;
    const size_t n = starts[i];
    if (n != hits[i]) {
      EXPECT_LE(x[n - 1], 0.0f);
      EXPECT_GT(x[n], 0.0f);
    }
    EXPECT_LE(slices[i].e * kRate, i + 1 < hits.size() ? double(hits[i + 1]) + 128.0 : 96000.0);
  }
}

TEST(SliceAudio, SungNotesOfTheRealAnalysis) {
  // Three held tones with gaps: the real pitch tracker finds three notes, each with its pitch.
  std::vector<float> x(96000, 0.0f);
  const struct {
    size_t from, to;
    double hz;
  } tones[] = {{4800, 24000, 220.0}, {33600, 52800, 246.94}, {62400, 86400, 261.63}};
  for (const auto& t : tones)
    for (size_t i = t.from; i < t.to; ++i)
      x[i] = float(0.4 * std::sin(2.0 * M_PI * t.hz * double(i - t.from) / kRate));
  const auto slices = slice_audio(x, CutMode::Notes{}, 48, kRate);
  ASSERT_EQ(slices.size(), 3u);
  const float midi[] = {57.0f, 59.0f, 60.0f};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(slices[i].pitch) << i;
    EXPECT_NEAR(*slices[i].pitch, midi[i], 0.1f) << i;
    EXPECT_NEAR(slices[i].s * kRate, double(tones[i].from), 0.12 * kRate) << i;
  }
}

}  // namespace
