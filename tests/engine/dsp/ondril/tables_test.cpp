// The wavetable registry and the generated tables: sharing and rebuilding, the level rule of
// normalisation, band limits measured by FFT in every mip level, and the harmonic content of
// the generators as a listener would check it.
#include "engine/dsp/ondril/tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "engine/dsp/fft.h"
#include "engine/dsp/ondril/generated.h"
#include "engine/dsp/ondril/recipes.h"
#include "tests/engine/dsp/ondril/harmonic_cases.h"

namespace {

namespace tb = dsp::ondril::tables;
using tb::Bin;
using tb::Spectrum;

float peak_of(const std::vector<float>& t) {
  float p = 0;
  for (float v : t) p = std::max(p, std::fabs(v));
  return p;
}
float rms_of(const std::vector<float>& t) {
  double s = 0;
  for (float v : t) s += double(v) * v;
  return float(std::sqrt(s / double(t.size())));
}

// The harmonic magnitudes of one 2048-sample cycle, measured by a forward FFT (bin k = the peak
// amplitude of harmonic k).
std::vector<float> harmonics_of(const float* cycle) {
  static const auto plan = dsp::fft::Plan<float>::forward(tb::kCycle);
  std::vector<std::complex<float>> buf(tb::kCycle), scratch(tb::kCycle);
  for (uint32_t i = 0; i < tb::kCycle; ++i) buf[i] = {cycle[i], 0.0f};
  plan.transform(buf, scratch);
  std::vector<float> out(tb::kCycle / 2 + 1);
  for (uint32_t k = 0; k <= tb::kCycle / 2; ++k) out[k] = std::abs(buf[k]) * (2.0f / tb::kCycle);
  return out;
}

Spectrum saw_spectrum() {
  Spectrum s(tb::kBins);
  for (uint32_t k = 1; k < tb::kBins; ++k) s[k] = {0.0f, -1.0f / float(k)};
  return s;
}

TEST(WavetableRegistry, SharesLiveTablesAndRebuildsFreedOnes) {
  auto last = tb::get(159);
  EXPECT_EQ(tb::get(200), last);
  EXPECT_EQ(last->frames, dsp::ondril::recipes::RECIPES[107].frames);

  auto a = tb::get(0);
  auto b = tb::get(0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->frames, 4u);
  std::weak_ptr<const tb::Table> first = a;
  a.reset();
  b.reset();
  EXPECT_TRUE(first.expired());  // the registry keeps nothing alive
  auto again = tb::get(0);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(again->frames, 4u);
}

TEST(WavetableRegistry, TryGetNeverBuildsNorWaits) {
  EXPECT_EQ(tb::try_get(7), nullptr);  // nobody holds slot 7
  {
    auto held = tb::get(7);
    EXPECT_EQ(tb::try_get(7), held);
  }
  EXPECT_EQ(tb::try_get(7), nullptr);

  // While another thread builds slot 7 under the registry lock, asking for the live slot 0
  // answers at once: the table when the lock is free, none while it is taken.
  auto zero = tb::get(0);
  std::atomic<bool> done{false};
  std::thread builder([&] {
    auto t = tb::get(7);
    done = true;
  });
  // A call that waited would sit out the build and then find the lock free, so answers of
  // none prove that the lock was met and left at once. On a loaded machine a call may still be
  // preempted now and then: at most one in a hundred may pass the 1 ms deadline.
  int calls = 0, busy = 0, late = 0;
  while (!done) {
    const auto start = std::chrono::steady_clock::now();
    auto t = tb::try_get(0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++calls;
    if (ms >= 1.0) ++late;
    if (!t) {
      ++busy;
    } else {
      EXPECT_EQ(t, zero);
    }
  }
  builder.join();
  EXPECT_GT(busy, 0) << calls << " calls never met the build";
  EXPECT_LE(late * 100, calls) << late << " of " << calls << " calls took 1 ms or more";
  EXPECT_EQ(tb::try_get(0), zero);
}

TEST(WavetableRegistry, NormaliseSetsTheLevel) {
  struct Case {
    const char* what;
    Spectrum in;
    float peak, rms;  // rms < 0: not checked
  };
  Spectrum square(tb::kBins), cosines(tb::kBins), crest8(tb::kBins), silent(tb::kBins);
  for (uint32_t k = 1; k < tb::kBins; k += 2) square[k] = {0.0f, -1.0f / float(k)};
  for (uint32_t k = 1; k < tb::kBins; ++k) cosines[k] = {1.0f, 0.0f};  // crest about 45
  for (uint32_t k = 1; k <= 32; ++k) crest8[k] = {0.3f, 0.0f};          // crest sqrt(2 × 32) = 8
  silent[5] = {1e-13f, 0.0f};
  square[0] = {5.0f, 0.0f};  // an offset is dropped
  const Case cases[] = {
      {"square-like frame", square, 1.0f, -1},
      {"1023 equal cosines", cosines, 3.5f, -1},
      {"crest 8", crest8, 2.0f, 0.25f},
      {"short list padded", Spectrum{{0, 0}, {0, -3}}, 1.0f, float(M_SQRT1_2)},
  };
  for (const Case& c : cases) {
    const Spectrum n = tb::normalise(c.in);
    ASSERT_EQ(n.size(), tb::kBins) << c.what;
    EXPECT_EQ(n[0], Bin{}) << c.what;
    const auto t = tb::to_time(n, 1023);
    EXPECT_NEAR(peak_of(t), c.peak, 1e-4) << c.what;
    if (c.rms >= 0) {
      EXPECT_NEAR(rms_of(t), c.rms, 1e-4) << c.what;
    }
  }
  const Spectrum s = tb::normalise(silent);
  EXPECT_EQ(s[1], Bin(0.0f, -1.0f));
  EXPECT_EQ(s[0], Bin{});
  EXPECT_EQ(tb::normalise({}).at(1), Bin(0.0f, -1.0f));
}

TEST(WavetableRegistry, BuildRendersBandLimitedLevels) {
  const uint32_t want[21] = {1023, 723, 511, 361, 255, 180, 127, 90, 63, 45, 31, 22, 15, 11, 7, 5, 3, 2, 1, 1, 1};
  for (uint32_t level = 0; level < 21; ++level) EXPECT_EQ(tb::band_limit(level), want[level]) << level;

  EXPECT_EQ(tb::build(std::vector<Spectrum>(300, tb::normalise(saw_spectrum()))).frames, 256u);
  const tb::Table empty = tb::build({});
  EXPECT_EQ(empty.frames, 1u);
  EXPECT_EQ(empty.samples.size(), 21u * 2049u);
  for (float v : empty.samples) ASSERT_EQ(v, 0.0f);

  // Full-band frames (a saw, a cluster of random-phase partials, a folded growl, a drawn
  // shift-register cycle and a scattered metal spectrum): in every level no harmonic above the
  // band limit sounds, and the limit itself does.
  const std::vector<Spectrum> frames = {tb::normalise(saw_spectrum()), tb::spectrum(51, 1.0f), tb::spectrum(136, 1.0f),
                                        tb::spectrum(159, 1.0f), tb::spectrum(142, 1.0f)};
  const tb::Table t = tb::build(frames);
  const uint32_t n = uint32_t(frames.size());
  ASSERT_EQ(t.frames, n);
  ASSERT_EQ(t.samples.size(), 21u * n * 2049u);
  for (uint32_t f = 0; f < n; ++f) {
    for (uint32_t level = 0; level < 21; ++level) {
      const float* c = t.cycle(level, f);
      EXPECT_EQ(c[2048], c[0]) << level << " " << f;
      const auto h = harmonics_of(c);
      const uint32_t top = tb::band_limit(level);
      float above = 0, band = 0;
      for (uint32_t k = 1; k <= 1024; ++k) {
        float& m = k <= top ? band : above;
        m = std::max(m, h[k]);
      }
      EXPECT_LT(20 * std::log10(above / band + 1e-30f), -100.0f) << "level " << level << " frame " << f;
      EXPECT_NEAR(h[top], std::abs(frames[f][top]), 1e-4f * band) << "level " << level << " frame " << f;
    }
  }
}

TEST(WavetableRegistry, SlotNames) {
  const auto n = tb::names();
  ASSERT_EQ(n.size(), 163u);
  EXPECT_EQ(n[0], "Basic Shapes");
  EXPECT_EQ(n[51], "Metal Clusters");
  EXPECT_EQ(n[52], "Soft Saw Stack");
  EXPECT_EQ(n[159], "Shift Register");
  EXPECT_EQ(n[160], "User 1");
  EXPECT_EQ(n[162], "User 3");
  EXPECT_EQ(std::set<std::string_view>(n.begin(), n.end()).size(), 163u);
  uint32_t recipe_frames = 0;
  for (uint32_t s = 52; s < 160; ++s) recipe_frames += tb::factory_frames(s);
  EXPECT_EQ(recipe_frames, 5184u);
}

TEST(GeneratedTables, HarmonicContent) {
  const ondril_test::HarmonicCase cases[] = {
      {"Basic Shapes at 0 is a sine", 0, 0.0f, 2, 1, -120},
      {"Basic Shapes at 0 is a sine", 0, 0.0f, 3, 1, -120},
      {"Basic Shapes at 1/3 is a triangle", 0, 1.0f / 3, 3, 1, -19.085},
      {"Basic Shapes at 1/3 is a triangle", 0, 1.0f / 3, 2, 1, -120},
      {"Basic Shapes at 2/3 is a saw", 0, 2.0f / 3, 2, 1, -6.0206},
      {"Basic Shapes at 1 is a square", 0, 1.0f, 3, 1, -9.5424},
      {"Basic Shapes at 1 is a square", 0, 1.0f, 2, 1, -120},
      {"Saw at 1 falls as 1/k^2.2", 1, 1.0f, 2, 1, -13.245},
      {"Saw at 0 is the plain saw", 1, 0.0f, 10, 1, -20.0},
      {"Square PWM at 0 has no even harmonics", 2, 0.0f, 2, 1, -100},
      {"Square PWM at 0 has no even harmonics", 2, 0.0f, 100, 1, -100},
      {"Square PWM at 0 is a square", 2, 0.0f, 3, 1, -9.5424},
      {"Square PWM at 1 is a 4 % pulse: a null at 25", 2, 1.0f, 25, 1, -80},
      {"Square PWM at 1 is a 4 % pulse", 2, 1.0f, 12, 1, 20 * std::log10(std::sin(M_PI * 12 * 0.04) / 12 / std::sin(M_PI * 0.04))},
      {"Double Saw at 0 is one saw", 6, 0.0f, 2, 1, -6.0206},
      {"Double Saw at 1 cancels odd harmonics", 6, 1.0f, 1, 2, -100},
      {"Double Saw at 1 cancels odd harmonics", 6, 1.0f, 3, 2, -100},
      {"Double Saw at 1 cancels odd harmonics", 6, 1.0f, 501, 2, -100},
      {"Double Saw at 1 is an octave-up saw", 6, 1.0f, 4, 2, -6.0206},
      {"FM 1:1 at 0 is a sine", 27, 0.0f, 2, 1, -90},
      {"FM 2:1 at 0 is a sine", 28, 0.0f, 3, 1, -90},
      {"FM 3:1 at 0 is a sine", 29, 0.0f, 2, 1, -90},
      {"FM 1:2 at 0 is a sine at harmonic 2", 30, 0.0f, 1, 2, -90},
      {"FM 1:2 at 0 is a sine at harmonic 2", 30, 0.0f, 3, 2, -90},
      {"FM Bell at 0 is a sine at harmonic 2", 31, 0.0f, 1, 2, -90},
      {"FM Bell at 0 is a sine at harmonic 2", 31, 0.0f, 4, 2, -90},
      {"Stairs at 1: three steps", 45, 1.0f, 3, 1, -60},
      {"Stairs at 1: three steps", 45, 1.0f, 2, 1, -6.0206, 0.1},
      {"Rectified at 0.5 is the half-wave sine", 49, 0.5f, 2, 1, 20 * std::log10(4 / (3 * M_PI)), 0.01},
      {"Rectified at 0.5 is the half-wave sine", 49, 0.5f, 3, 1, -80},
      {"Rectified at 0.5 is the half-wave sine", 49, 0.5f, 4, 1, 20 * std::log10(4 / (15 * M_PI)), 0.01},
      {"Harmonic Sweep at 1 peaks at 40", 12, 1.0f, 40, 1, 20 * std::log10(0.9), 0.01},
      {"Mallet at 0", 40, 0.0f, 4, 1, 20 * std::log10(0.25), 0.01},
  };
  ondril_test::check_harmonics(cases);
}

TEST(GeneratedTables, DrawnShapes) {
  // Triangle Fold at 0 is the plain triangle: -1 at the start of the cycle, +1 halfway.
  const auto tri = tb::to_time(tb::spectrum(3, 0.0f), 1023);
  EXPECT_NEAR(tri[0], -1.0f, 5e-3);
  EXPECT_NEAR(tri[1024], 1.0f, 5e-3);
  EXPECT_NEAR(tri[512], 0.0f, 5e-3);

  // Stairs: 48 levels at 0, 3 at 1.
  for (auto [x, steps] : {std::pair{0.0f, 48u}, std::pair{1.0f, 3u}}) {
    std::vector<float> cycle(tb::kDrawnSamples);
    tb::DEFS[45].time(cycle, x);
    EXPECT_EQ(std::set<float>(cycle.begin(), cycle.end()).size(), steps) << x;
  }
  // Basic Shapes' four frames sit at 0, 1/3, 2/3, 1: the same spectra as those positions.
  const auto frames = tb::factory_spectra(0, 4);
  ASSERT_EQ(frames.size(), 4u);
  for (uint32_t f = 0; f < 4; ++f) EXPECT_EQ(frames[f], tb::spectrum(0, float(f) / 3.0f)) << f;
  EXPECT_EQ(tb::factory_spectra(5, 1).front(), tb::spectrum(5, 0.0f));
}

// Every factory slot, generated and recipe, built on its own (released before the next, so
// that only one table is alive): the frame counts of the table, finite samples, levels within
// the normalisation rule, and every frame that had to be replaced by a sine reported.
TEST(WavetableRegistry, EveryFactorySlotBuilds) {
  for (uint32_t slot = 0; slot < tb::kFactorySlots; ++slot) {
    const auto t = tb::get(slot);
    const std::string_view name = tb::names()[slot];
    ASSERT_EQ(t->frames, tb::factory_frames(slot)) << name;
    ASSERT_EQ(t->frames, slot < tb::DEFS.size() ? tb::DEFS[slot].frames : dsp::ondril::recipes::RECIPES[slot - 52].frames);
    for (float v : t->samples) ASSERT_TRUE(std::isfinite(v)) << name;
    for (uint32_t f = 0; f < t->frames; ++f) {
      const std::vector<float> cycle(t->cycle(0, f), t->cycle(0, f) + 2048);
      const float peak = peak_of(cycle);
      EXPECT_TRUE(peak > 0.99f && peak < 3.51f) << name << " frame " << f << " peak " << peak;
      const float x = t->frames < 2 ? 0.0f : float(f) / float(t->frames - 1);
      if (peak_of(tb::to_time(tb::generate(slot, x), 1023)) < 1e-9f)
        ADD_FAILURE() << name << " (slot " << slot << ") frame " << f << " is silent and became a sine";
    }
  }
}

TEST(GeneratedTables, RenderingTouchesNoSharedState) {
  const uint32_t slots[] = {3, 26, 32, 50};
  std::vector<Spectrum> want;
  for (uint32_t s : slots) want.push_back(tb::spectrum(s, 0.37f));
  const tb::Table want_table = tb::build(want);
  const auto want_time = tb::to_time(want[1], 300);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 2; ++round) {
        std::vector<Spectrum> got;
        for (uint32_t s : slots) got.push_back(tb::spectrum(s, 0.37f));
        if (got != want) ++wrong;
        if (tb::normalise(got[2]) != tb::normalise(want[2])) ++wrong;
        if (tb::to_time(got[1], 300) != want_time) ++wrong;
        if (tb::build(got).samples != want_table.samples) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
