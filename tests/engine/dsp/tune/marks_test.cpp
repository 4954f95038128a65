// The pitch corrector's pitch marks: one per sung period at the waveform's peaks, following a
// glide within the search window, ending with the voicing, seeded with a walk back over the
// look-ahead in mix mode, and looked up with at most twelve extrapolated periods.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/dsp/tune/tune.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"
#include "tests/support/vowel.h"

namespace {

using dsp::tune::Tune;
using testing_support::defaults_with;
using testing_support::params;
namespace ts = testing_support;

std::unique_ptr<Tune> make(const dsp::ParamMap& overrides = {}) {
  auto t = std::make_unique<Tune>();
  t->prepare(1024, 48000);
  t->set_params(defaults_with("tune", overrides));
  return t;
}

// Feeds x one sample at a time (both channels), calling `each` after every sample.
void feed(Tune& t, const std::vector<float>& x, const std::function<void(size_t)>& each = {}) {
  for (size_t i = 0; i < x.size(); ++i) {
    float l = x[i], r = x[i];
    t.process(&l, &r, 1, dsp::ProcessCtx{});
    if (each) each(i);
  }
}

std::vector<double> stored_marks(const Tune& t) {
  std::vector<double> out;
  const uint64_t kept = std::min<uint64_t>(t.mark_count, Tune::kMarks);
  for (uint64_t m = t.mark_count - kept; m < t.mark_count; ++m) out.push_back(t.mark_pos[m % Tune::kMarks]);
  return out;
}

TEST(TuneMarks, ASineGetsOneMarkPerPeriodAtItsPositivePeaks) {
  auto t = make();
  const double t0 = double(t->now);
  feed(*t, ts::sine(200, 48000, 48000, 0.5));
  ASSERT_TRUE(t->voiced);
  const std::vector<double> marks = stored_marks(*t);
  ASSERT_EQ(marks.size(), 64u);
  for (size_t k = 0; k < marks.size(); ++k) {
    if (k > 0) {
      EXPECT_NEAR(marks[k] - marks[k - 1], 240.0, 0.5) << k;
    }
    // sin(2 pi 200 i / 48000) peaks at i = 60 + 240 j.
    const double from_peak = std::remainder(marks[k] - t0 - 60.0, 240.0);
    EXPECT_NEAR(from_peak, 0.0, 0.5) << k;
  }
  EXPECT_NEAR(t->pred_period, 240.0f, 0.5f);
  EXPECT_NEAR(t->period_vel, 0.0f, 0.5f);
  EXPECT_GT(t->mark_count, 190u);  // about one a period for most of the second
}

TEST(TuneMarks, AGlideIsFollowedWithinTheSearchWindowAndThePredictionMovesAtMostThreePercent) {
  auto t = make();
  const size_t n = 48000;
  const auto x = ts::vowel_of([&](size_t i) { return 200.0 + 10.0 * double(i) / double(n); }, 48000, n);
  uint64_t count = 0;
  double last = 0.0;
  float pred = 0.0f;
  int checked = 0;
  for (size_t i = 0; i < n; ++i) {
    float l = x[i], r = x[i];
    t->process(&l, &r, 1, dsp::ProcessCtx{});
    if (t->mark_count == count + 1 && count > 0) {
      const double window = std::ceil(0.08 * pred) + 2.0;
      EXPECT_LE(std::fabs(t->last_mark - (last + pred)), window) << i;
      EXPECT_LE(std::fabs(t->pred_period - pred), 0.03f * pred + 1e-4f) << i;
      EXPECT_LE(std::fabs(t->pred_period - t->ana_period), 0.03f * t->ana_period + 1e-4f) << i;
      ++checked;
    }
    count = t->mark_count;
    last = t->last_mark;
    pred = t->pred_period;
  }
  EXPECT_GT(checked, 180);
  EXPECT_NEAR(t->pred_period, 48000.0f / 210.0f, 1.0f);
}

TEST(TuneMarks, ABreathAfterANoteEndsTheVoicingAndStoresNoFurtherMark) {
  auto t = make();
  std::vector<float> x = ts::vowel(220, 48000, 24000);
  const std::vector<float> breath = ts::noise(24000, 17, 0.2);
  x.insert(x.end(), breath.begin(), breath.end());
  bool ended = false;
  uint64_t at_end = 0;
  feed(*t, x, [&](size_t i) {
    if (i == 23999) {
      ASSERT_TRUE(t->voiced);
    }
    if (i < 24000) return;
    if (!ended && !t->voiced) {
      ended = true;
      at_end = t->mark_count;
    }
    if (ended) {
      ASSERT_EQ(t->mark_count, at_end) << i;
    }
  });
  EXPECT_TRUE(ended);
  EXPECT_FALSE(t->voiced);
}

TEST(TuneMarks, ALiveSeedStoresOneMarkOnTheNewestPeak) {
  auto t = make();
  const auto x = ts::vowel(150, 48000, 12000);
  bool seeded = false;
  feed(*t, x, [&](size_t i) {
    if (seeded || !t->voiced) return;
    seeded = true;
    EXPECT_EQ(t->mark_count, 1u);
    // The mark is the highest sample of the last period.
    const uint64_t c = uint64_t(t->last_mark);
    const uint64_t P = uint64_t(std::round(t->ana_period));
    for (uint64_t s = t->now - P; s <= t->now; ++s) EXPECT_LE(t->in_mono[s & t->mask], t->in_mono[c & t->mask]);
    EXPECT_EQ(t->mark_pos[0], t->last_mark);
  });
  ASSERT_TRUE(seeded);
  t->seed(320.0f);
  EXPECT_EQ(t->mark_count, 1u);
}

TEST(TuneMarks, AMixModeSeedWalksBackOverTheLookAhead) {
  // The low row looks 960 samples ahead: a 120 Hz voice (400 samples) walks back at most
  // ceil(960 / 400) + 2 = 5 periods.
  auto t = make(params({{"mode", 1}, {"voice", 0}}));
  ASSERT_EQ(t->latency(), 960u);
  bool first = true;
  feed(*t, ts::vowel(120, 48000, 24000), [&](size_t) {
    if (first && t->voiced) {
      first = false;
      EXPECT_LE(t->mark_count, 6u);
      EXPECT_GE(t->mark_count, 1u);
    }
  });
  ASSERT_FALSE(first);
  t->seed(400.0f);
  ASSERT_EQ(t->mark_count, 6u);
  const std::vector<double> marks = stored_marks(*t);
  EXPECT_EQ(marks.back(), t->last_mark);
  for (size_t k = 1; k < marks.size(); ++k) EXPECT_NEAR(marks[k] - marks[k - 1], 400.0, 2.0) << k;
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(t->mark_period[size_t(k)], 400.0f, 2.0f) << k;
}

TEST(TuneMarks, TheLookupExtrapolatesAtMostTwelvePeriods) {
  Tune t;
  EXPECT_EQ(t.mark_at(5000.0).pos, 5000.0);  // no marks: the time itself
  EXPECT_EQ(t.mark_at(5000.0).period, 100.0f);
  const double pos[] = {1000.0, 1100.0, 1205.0};
  const float per[] = {100.0f, 100.0f, 105.0f};
  for (int k = 0; k < 3; ++k) {
    t.mark_pos[size_t(k)] = pos[k];
    t.mark_period[size_t(k)] = per[k];
  }
  t.mark_count = 3;
  t.last_mark = 1205.0;
  t.ana_period = 105.0f;
  t.pred_period = 104.0f;
  const struct {
    double at, pos;
    float period;
  } cases[] = {
      {1205.0, 1205.0, 105.0f},               // on the newest
      {1300.0, 1205.0, 105.0f},               // less than one predicted period past it
      {1205.0 + 3.5 * 104.0, 1205.0 + 3 * 104.0, 104.0f},
      {1205.0 + 12.0 * 104.0, 1205.0 + 12 * 104.0, 104.0f},
      {1205.0 + 40.0 * 104.0, 1205.0 + 12 * 104.0, 104.0f},  // no further than twelve periods
      {1150.0, 1100.0, 100.0f},               // between stored marks
      {1000.0, 1000.0, 100.0f},
      {750.0, 700.0, 100.0f},                 // before the oldest: whole periods back from it
  };
  for (const auto& c : cases) {
    const Tune::Found f = t.mark_at(c.at);
    EXPECT_DOUBLE_EQ(f.pos, c.pos) << c.at;
    EXPECT_EQ(f.period, c.period) << c.at;
  }
}

TEST(TuneMarks, PeriodAtWaitsForTheNextPeriodAndRefinesOnEitherSide) {
  auto t = make();
  feed(*t, ts::sine(100, 48000, 9600, 0.5));
  // The period after p is not written yet.
  EXPECT_FALSE(t->period_at(t->now - 100, +1, 480.0f));
  const auto back = t->period_at(t->now - 10, -1, 470.0f);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->period, 480.0f, 0.5f);
  EXPECT_GT(back->corr, 0.99f);
  const auto ahead = t->period_at(t->now - 2000, +1, 490.0f);
  ASSERT_TRUE(ahead);
  EXPECT_NEAR(ahead->period, 480.0f, 0.5f);
}

}  // namespace
