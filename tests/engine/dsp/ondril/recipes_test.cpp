// The recipe wavetables: the drawn cycles of the time-domain methods as a scope would show
// them, spectra of factory rows measured as harmonic ratios, the edge rules of the methods, the
// guards against parameters that would make a frame not a number, and the row table itself.
#include "engine/dsp/ondril/recipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "engine/dsp/ondril/tables.h"
#include "tests/engine/dsp/ondril/harmonic_cases.h"
#include "tests/support/signals.h"

namespace {

namespace rc = dsp::ondril::recipes;
namespace tb = dsp::ondril::tables;
using tb::Bin;
using tb::Spectrum;

constexpr float kPi = 3.14159265358979323846f;

std::vector<float> drawn(std::string_view method, const rc::Params& p, float x) {
  std::vector<float> c(16384, 99.0f);
  EXPECT_TRUE(rc::draw(method, p, x, c)) << method;
  return c;
}
Spectrum rendered(std::string_view method, const rc::Params& p, float x) {
  Spectrum s(tb::kBins);
  EXPECT_TRUE(rc::render(method, p, s, x)) << method;
  return s;
}
std::set<float> levels_of(const std::vector<float>& c) { return {c.begin(), c.end()}; }
using testing_support::peak;
using testing_support::rms;
uint32_t slot_of(std::string_view name) {
  const auto n = tb::names();
  return uint32_t(std::find(n.begin(), n.end(), name) - n.begin());
}

TEST(RecipeTables, Rows) {
  const uint32_t frames[108] = {
      16, 16, 16, 16, 32, 32, 16, 32, 64, 64, 64, 64, 64, 32, 64, 64, 64, 64, 64, 32, 64, 32,  // 52..73
      32, 32, 32, 16, 64, 32, 64, 64, 32, 64, 64, 32, 64, 32, 32, 64, 64, 64, 32, 64, 64, 64,  // 74..95
      64, 64, 64, 64, 64, 64, 64, 64, 64, 48, 48, 64, 64, 64, 48, 64, 64, 48, 48, 64, 64, 64,  // 96..117
      64, 32, 64, 64, 64, 64, 64, 32, 64, 64, 64, 64, 64, 64, 64, 64, 64, 32, 64, 32, 32, 32,  // 118..139
      32, 48, 48, 32, 32, 32, 48, 16, 16, 16, 16, 16, 48, 48, 32, 32, 16, 16, 32, 16,          // 140..159
  };
  const std::set<std::string_view> methods = {"additive", "band", "chip", "comb", "crush", "fm", "fold", "growl",
                                              "metal", "morph", "organ", "pd", "sync", "vocal", "walk"};
  std::set<std::string_view> used, lines;
  uint32_t total = 0;
  for (uint32_t i = 0; i < 108; ++i) {
    const rc::Recipe& r = rc::RECIPES[i];
    EXPECT_EQ(r.frames, frames[i]) << r.name;
    EXPECT_EQ(tb::factory_frames(52 + i), frames[i]) << r.name;
    EXPECT_EQ(tb::names()[52 + i], r.name);
    EXPECT_TRUE(methods.count(r.method)) << r.name << ": " << r.method;
    EXPECT_FALSE(r.description.empty()) << r.name;
    used.insert(r.method);
    lines.insert(r.description);
    total += r.frames;
  }
  EXPECT_EQ(used, methods);
  EXPECT_EQ(lines.size(), 108u);  // every row its own line
  EXPECT_EQ(total, 5184u);
  EXPECT_EQ(tb::names()[52], "Soft Saw Stack");
  EXPECT_EQ(tb::names()[159], "Shift Register");
  EXPECT_EQ(rc::RECIPES[slot_of("Growl A") - 52].description, "two formants crossing, folded: the standard talking growl");
  EXPECT_EQ(rc::RECIPES[slot_of("Duty Steps") - 52].description,
            "pulse duty 50, 25, 12.5, 6.25 %: the four console pulse widths");
  EXPECT_EQ(slot_of("Duty Steps"), 156u);
  EXPECT_EQ(slot_of("Flute to Full"), 147u);
  EXPECT_EQ(slot_of("FM 4:1"), 116u);
  EXPECT_EQ(slot_of("Crushed Saw"), 74u);
}

TEST(RecipeTables, UnknownMethodLeavesTheBinsAlone) {
  Spectrum s(tb::kBins, Bin(0.25f, -0.5f));
  EXPECT_FALSE(rc::render("chorus", {1, 2, 3, 4, 5, 6}, s, 0.5f));
  EXPECT_FALSE(rc::render("", {}, s, 0.5f));
  for (const Bin& b : s) ASSERT_EQ(b, Bin(0.25f, -0.5f));
  std::vector<float> c(16384, 7.0f);
  EXPECT_FALSE(rc::draw("additive", {}, 0.5f, c));  // a spectral method draws no cycle
  for (float v : c) ASSERT_EQ(v, 7.0f);
}

// Drawn cycles: the distinct levels a scope would show.
TEST(RecipeTables, DrawnLevels) {
  struct Case {
    const char* what;
    std::string_view method;
    rc::Params p;
    float x;
    std::vector<float> levels;  // the exact set of sample values
  };
  const float r = 1.0f / std::sqrt(2.0f);
  const Case cases[] = {
      {"crush: sine at 1.5 bits is a three-level staircase", "crush", {3, 1.5f, 1.5f, 64, 64, 0}, 0.3f, {-r, 0, r}},
      {"crush: below 1 bit a saw reads as 1 bit", "crush", {0, 0.25f, 0.5f, 256, 256, 0}, 0.5f, {-1, 0, 1}},
      {"crush: a negative shape is the saw", "crush", {-3, 0.25f, 0.5f, 256, 256, 0}, 0.5f, {-1, 0, 1}},
      {"chip 4: quantised saw of 4 levels a side", "chip", {4, 0, 0, 0, 0, 0}, 0.0f,
       {-1, -0.75f, -0.5f, -0.25f, 0, 0.25f, 0.5f, 0.75f, 1}},
      {"chip 4 at 1: two levels a side", "chip", {4, 0, 0, 0, 0, 0}, 1.0f, {-1, -0.5f, 0, 0.5f, 1}},
      {"chip 1 at 1: a 4-level triangle", "chip", {1, 0, 0, 0, 0, 0}, 1.0f, {-1, -0.5f, 0, 0.5f, 1}},
      {"chip 3: the register is one of two levels", "chip", {3, 0, 0, 0, 0, 0}, 0.5f, {-0.8f, 0.8f}},
      {"chip 0: a pulse", "chip", {0, 0, 0, 0, 0, 0}, 0.7f, {-1, 1}},
  };
  for (const Case& c : cases) {
    const auto got = levels_of(drawn(c.method, c.p, c.x));
    ASSERT_EQ(got.size(), c.levels.size()) << c.what;
    auto it = got.begin();
    for (float want : c.levels) EXPECT_NEAR(*it++, want, 1e-4f) << c.what;
  }
  // The stepped triangle has 16 steps across its swing at the first frame (17 levels).
  EXPECT_EQ(levels_of(drawn("chip", {1, 0, 0, 0, 0, 0}, 0.0f)).size(), 17u);
}

TEST(RecipeTables, ChipPulseAndRegister) {
  // Duty steps: half the cycle high at the first frame, a sixteenth at the last.
  for (auto [x, high] : {std::pair{0.0f, 8192}, std::pair{1.0f, 1024}}) {
    const auto c = drawn("chip", {0, 0, 0, 0, 0, 0}, x);
    EXPECT_EQ(std::count(c.begin(), c.end(), 1.0f), high) << x;
    EXPECT_EQ(c[0], 1.0f);
  }
  // The shift register: 64 steps of 256 samples; at the first frame (3 bits) the pattern
  // repeats every 8 steps, from 6 bits on it spans all 64.
  auto steps = [](float x) {
    const auto c = drawn("chip", {3, 0, 0, 0, 0, 0}, x);
    std::vector<float> s;
    for (uint32_t i = 0; i < 64; ++i) {
      for (uint32_t n = 0; n < 256; ++n) EXPECT_EQ(c[i * 256 + n], c[i * 256]) << x << " step " << i;
      s.push_back(c[i * 256]);
    }
    return s;
  };
  const auto three = steps(0.0f);
  for (uint32_t i = 8; i < 64; ++i) EXPECT_EQ(three[i], three[i % 8]) << i;
  EXPECT_EQ(std::set<float>(three.begin(), three.begin() + 8).size(), 2u);  // not a constant
  const auto six = steps(0.6f);
  int period = 64;
  for (int d = 1; d < 64; ++d) {
    bool same = true;
    for (int i = 0; i + d < 64; ++i) same = same && six[i] == six[i + d];
    if (same) {
      period = d;
      break;
    }
  }
  EXPECT_EQ(period, 64);
}

TEST(RecipeTables, SyncWindows) {
  // Ratio 1, softness 0: the plain saw with its last 1/24 faded out; softness 1: the saw under
  // a full raised-cosine window.
  const auto hard = drawn("sync", {0, 1, 1, 0, 0, 0}, 0.5f);
  const auto soft = drawn("sync", {0, 1, 1, 1, 0, 0}, 0.5f);
  for (uint32_t n = 0; n < 16384; n += 37) {
    const float t = float(n) / 16384.0f;
    const float saw = 1.0f - 2.0f * t;
    EXPECT_NEAR(hard[n], saw * std::min(24.0f * (1.0f - t), 1.0f), 1e-5f) << n;
    EXPECT_NEAR(soft[n], saw * (0.5f - 0.5f * std::cos(2 * kPi * t)), 1e-5f) << n;
  }
}

// The plain basic waves the drawn shapes start from.
float basic(int kind, float u) {
  switch (kind) {
    case 1: return u < 0.5f ? 1.0f : -1.0f;
    case 2: return 1.0f - 4.0f * std::fabs(u - 0.5f);
    case 3: return std::sin(2 * kPi * u);
    default: return 1.0f - 2.0f * u;
  }
}

TEST(RecipeTables, ShapeEdges) {
  // Hard sync at ratio 1: untouched until the last 1/24, then faded to a last sample of
  // 24/16384 (about 1/683) of full scale.
  const auto hard = drawn("sync", {0, 1, 1, 0, 0, 0}, 0.0f);
  for (uint32_t n = 0; n < 16384 * 23 / 24; ++n) ASSERT_EQ(hard[n], 1.0f - 2.0f * float(n) / 16384.0f) << n;
  EXPECT_LE(std::fabs(hard[16383]), 24.0f / 16384.0f);
  EXPECT_GT(std::fabs(hard[16383]), 0.0f);

  // 12 bits over 256 held steps: within 2^-11 of the wave held at each step's centre.
  for (int kind : {0, 1, 2, 3}) {
    const auto c = drawn("crush", {float(kind), 12, 12, 256, 256, 0}, 0.5f);
    for (uint32_t n = 0; n < 16384; ++n) {
      const float held = (std::floor(float(n) / 64.0f) + 0.5f) / 256.0f;
      ASSERT_NEAR(c[n], basic(kind, held), std::ldexp(1.0f, -11)) << kind << " " << n;
    }
  }

  // The shift register from 3 × 977 + 44257 = 47188: bit 1 over its first eight states.
  const auto reg = drawn("chip", {3, 0, 0, 0, 0, 0}, 0.0f);
  const float m = -0.8f, p = 0.8f;
  const float pattern[8] = {m, p, m, p, m, p, m, m};
  for (uint32_t k = 0; k < 64; ++k) ASSERT_EQ(reg[k * 256 + 128], pattern[k % 8]) << "step " << k;
}

// The growl folder divides by the cycle's peak: a silent cycle folds the bias alone (a
// constant, so no harmonics), and a very quiet one folds like the same cycle at full level.
TEST(RecipeTables, GrowlFolderPeak) {
  Spectrum silent(tb::kBins);
  rc::reshape(silent, tb::kBins, 2.0f, 1.0f);
  for (const Bin& b : silent) ASSERT_EQ(b, Bin{});

  Spectrum loud(tb::kBins), quiet(tb::kBins);
  rc::source(0, loud, 40);
  for (uint32_t k = 0; k < tb::kBins; ++k) quiet[k] = loud[k] * 1e-10f;
  rc::reshape(loud, tb::kBins, 2.6f, 1.5f);
  rc::reshape(quiet, tb::kBins, 2.6f, 1.5f);
  float biggest = 0;
  for (uint32_t k = 1; k < tb::kBins; ++k) {
    ASSERT_NEAR(std::abs(quiet[k] - loud[k]), 0.0f, 1e-4f) << k;
    biggest = std::max(biggest, std::abs(loud[k]));
  }
  EXPECT_GT(biggest, 0.1f);
}

// Frame positions of a factory table: a 32-frame recipe renders its frames at k / 31.
TEST(RecipeTables, FramePositions) {
  const uint32_t slot = slot_of("Crushed Saw");
  ASSERT_EQ(tb::factory_frames(slot), 32u);
  const auto frames = tb::factory_spectra(slot, 32);
  ASSERT_EQ(frames.size(), 32u);
  for (uint32_t k : {0u, 1u, 2u, 17u, 31u}) EXPECT_EQ(frames[k], tb::spectrum(slot, float(k) / 31.0f)) << k;
  EXPECT_NE(frames[0], frames[31]);
  EXPECT_EQ(tb::factory_spectra(slot, 1).front(), tb::spectrum(slot, 0.0f));

  // Samples to transform input and back: (s, 0), zeros past the samples, real parts kept.
  const std::vector<float> in = {0.5f, -1.0f, 2.0f};
  std::vector<Bin> c(5, Bin(9, 9));
  tb::to_complex(in, c);
  EXPECT_EQ(c, (std::vector<Bin>{Bin(0.5f, 0), Bin(-1, 0), Bin(2, 0), Bin{}, Bin{}}));
  c[1] = Bin(-1, 7);
  std::vector<float> back(3);
  tb::real_parts(c, back);
  EXPECT_EQ(back, in);
}

TEST(RecipeTables, FmPasses) {
  // Without feedback one pass from y1 = y2 = 0; with it, three passes carrying the outputs.
  auto by_hand = [](const rc::Params& p, float x, int passes) {
    std::vector<float> c(16384);
    float y1 = 0, y2 = 0;
    const float fb = x * p[5];
    for (int pass = 0; pass < passes; ++pass)
      for (uint32_t n = 0; n < 16384; ++n) {
        const float th = float(n) * (2.0f * kPi / 16384.0f);
        const float y = std::sin(p[0] * th + x * p[2] * std::sin(p[1] * th) + fb / 2 * (y1 + y2));
        y2 = y1;
        y1 = y;
        c[n] = y;
      }
    return c;
  };
  const rc::Params plain = {1, 3, 2, 0, 0, 0}, fed = {1, 1, 1.5f, 0, 0, 1.6f};
  const auto one = drawn("fm", plain, 0.8f), three = drawn("fm", fed, 0.8f);
  const auto want_one = by_hand(plain, 0.8f, 1), want_three = by_hand(fed, 0.8f, 3);
  for (uint32_t n = 0; n < 16384; ++n) {
    ASSERT_NEAR(one[n], want_one[n], 2e-4f) << n;
    ASSERT_NEAR(three[n], want_three[n], 2e-3f) << n;
  }
  EXPECT_EQ(one[0], 0.0f);        // the first pass starts from rest
  EXPECT_NE(three[0], 0.0f);      // the third carries the second's last outputs
  EXPECT_GT(std::fabs(three[0] - by_hand(fed, 0.8f, 1)[0]), 1e-3f);
}

TEST(RecipeTables, SpectralEdges) {
  // "morph" smear at x = 0 puts every bin at phase 0 whatever the sources' phases.
  const Spectrum smear = rendered("morph", {7, 4, 2, 1, 0, 0}, 0.0f);
  int sounding = 0;
  for (uint32_t k = 1; k < tb::kBins; ++k) {
    ASSERT_EQ(smear[k].imag(), 0.0f) << k;
    ASSERT_GE(smear[k].real(), 0.0f) << k;
    sounding += smear[k].real() > 0;
  }
  EXPECT_GT(sounding, 1000);

  // "growl" folds into bins 1..699 only; the fundamental is added afterwards at bin 1.
  const rc::Params g = rc::RECIPES[slot_of("Growl A") - 52].p;
  rc::Params g0 = g;
  g0[2] = 0;
  for (float x : {0.0f, 0.6f, 1.0f}) {
    const Spectrum with = rendered("growl", g, x), without = rendered("growl", g0, x);
    for (uint32_t k = 700; k < tb::kBins; ++k) ASSERT_EQ(with[k], Bin{}) << k;
    EXPECT_GT(std::abs(with[699]), 0.0f);
    EXPECT_NEAR(with[1].imag() - without[1].imag(), -g[2], 1e-6f);
    EXPECT_EQ(with[1].real(), without[1].real());
    for (uint32_t k = 2; k < tb::kBins; ++k) ASSERT_EQ(with[k], without[k]) << k;
  }

  // "vocal" at 600 Hz stops after harmonic 20 (12000 Hz).
  const Spectrum v = rendered("vocal", {0, 600, 10, 0.5f, 0, 0}, 0.5f);
  for (uint32_t k = 1; k <= 20; ++k) EXPECT_GT(std::abs(v[k]), 0.0f) << k;
  for (uint32_t k = 21; k < tb::kBins; ++k) ASSERT_EQ(v[k], Bin{}) << k;

  // Methods touch no bin past a short buffer.
  for (const rc::Recipe& r : rc::RECIPES) {
    std::vector<Bin> bins(41, Bin{});
    bins.push_back(Bin(9, 9));
    std::span<Bin> shortened(bins.data(), 41);
    EXPECT_TRUE(rc::render(r.method, r.p, shortened, 0.7f));
    EXPECT_EQ(bins[41], Bin(9, 9)) << r.name;
  }
}

// Factory rows measured as a listener would check them: harmonic ratios of normalised frames.
TEST(RecipeTables, HarmonicContent) {
  using Case = ondril_test::HarmonicCase;
  std::vector<Case> cases = {
      {"Duty Steps at 0: no even harmonics", 156, 0.0f, 2, 1, -100},
      {"Duty Steps at 0: no even harmonics", 156, 0.0f, 50, 1, -100},
      {"Duty Steps at 0: a square", 156, 0.0f, 3, 1, -9.5424, 0.01},
      {"Flute to Full at 0: one sine", 147, 0.0f, 2, 1, -100},
      {"Flute to Full at 0: one sine", 147, 0.0f, 3, 1, -100},
      {"Flute to Full at 0: one sine", 147, 0.0f, 16, 1, -100},
      {"Flute to Full at 1: nothing at 5", 147, 1.0f, 5, 1, -100},
      {"Flute to Full at 1: nothing at 7", 147, 1.0f, 7, 1, -100},
      {"Flute to Full at 1: nothing at 9", 147, 1.0f, 9, 1, -100},
      {"FM 4:1 at 0: a pure sine", 116, 0.0f, 2, 1, -90},
      {"FM 4:1 at 0: a pure sine", 116, 0.0f, 5, 1, -90},
      {"FM 4:1 at 0: a pure sine", 116, 0.0f, 9, 1, -90},
      {"Crushed Saw at 0: nearly the saw", 74, 0.0f, 2, 1, -6.09, 0.2},
      {"Crushed Saw at 0: nearly the saw", 74, 0.0f, 3, 1, -9.54, 0.2},
  };
  for (uint32_t k = 16; k < 1024; k += 16) cases.push_back({"Duty Steps at 1: every 16th missing", 156, 1.0f, k, 1, -80});
  for (uint32_t k : {2u, 3u, 4u, 6u, 8u, 10u, 12u, 16u})
    cases.push_back({"Flute to Full at 1: nine equal partials", 147, 1.0f, k, 1, 0.0, 0.01});
  ondril_test::check_harmonics(cases);
  // Duty Steps at 1 (duty 1/16) normalises to RMS 0.25 at peak 1.061.
  const auto narrow = tb::to_time(tb::spectrum(156, 1.0f), 1023);
  EXPECT_NEAR(rms(narrow), 0.25f, 1e-3f);
  EXPECT_NEAR(peak(narrow), 1.061f, 2e-3f);
}

// Rows no factory table has: a non-positive metal top, zero or not-a-number widths, a tooth
// spacing of 0, a speed below its floor. Every frame stays finite and sounds.
TEST(RecipeTables, GuardedParameters) {
  const float nan = std::nanf("");
  struct Case {
    std::string_view method;
    rc::Params p;
  };
  const Case cases[] = {
      {"metal", {3, 12, 2, 0, 2, 0}},     {"metal", {3, 12, 2, -40, 2, 0}}, {"metal", {3, 12, 50, 10, 2, 0}},
      {"metal", {3, 12, nan, nan, 2, 0}}, {"band", {4, 60, 0, 5, 0.3f, 0}}, {"band", {4, 60, -3, 5, 0.3f, 0}},
      {"band", {nan, nan, nan, 5, 0, 0}}, {"walk", {1, 24, 1.3f, -1, 0, 0}}, {"walk", {1, 24, 1.3f, nan, 0, 0}},
      {"comb", {0, 24, 0, 2, 0, 0}},      {"comb", {0, 0, -4, nan, 0, 0}},  {"crush", {0, 8, 2, -5, nan, 0}},
      {"sync", {0, -3, nan, 0.5f, 0, 0}}, {"fold", {0, -1, nan, 0, 0, 0}},  {"pd", {1, 1, -14, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (float x : {0.0f, 0.5f, 1.0f}) {
      const Spectrum s = rendered(c.method, c.p, x);
      bool finite = true;
      for (const Bin& b : s) finite = finite && std::isfinite(b.real()) && std::isfinite(b.imag());
      EXPECT_TRUE(finite) << c.method << " " << c.p[0] << "," << c.p[1] << "," << c.p[2] << "," << c.p[3] << " at " << x;
      const auto t = tb::to_time(s, 1023);
      EXPECT_GT(peak(t), 1e-6f) << c.method << " at " << x;
    }
  }
  // "trunc" of a negative parameter is 0: a negative shape or mode reads as the first one.
  EXPECT_EQ(rendered("morph", {-2, -7, -1, 0, 0, 0}, 0.4f), rendered("morph", {0, 0, 0, 0, 0, 0}, 0.4f));
  EXPECT_EQ(rendered("organ", {-1, 4, 0, 0, 0, 0}, 0.4f), rendered("organ", {0, 4, 0, 0, 0, 0}, 0.4f));
}

TEST(RecipeTables, ThreadsRenderTheSameSpectra) {
  const uint32_t slots[] = {87, 123, 127, 142, 112};
  std::vector<Spectrum> want;
  for (uint32_t s : slots) want.push_back(tb::generate(s, 0.41f));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      for (size_t i = 0; i < std::size(slots); ++i)
        if (tb::generate(slots[i], 0.41f) != want[i]) ++wrong;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
