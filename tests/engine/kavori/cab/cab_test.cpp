/*
 * Checks the cabinet code from the level model to the finished audio path. A prior is a 60-point
 * level curve, min_phase turns such a curve into filter taps, and convolve applies taps to a
 * signal. Later tests build on the earlier stages, so a fault in the prior or in curve reading can
 * also fail the filter tests. Expected values are fixed numbers, direct sums computed here, or the
 * curve itself read at the same frequency.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "engine/kavori/cab/convolve.h"
#include "engine/kavori/cab/curve.h"
#include "engine/kavori/cab/min_phase.h"
#include "engine/kavori/cab/prior.h"

namespace {

namespace cab = kavori::cab;

// The FIR's response in dB at `hz`, summed directly.
double response_db(const std::vector<float>& fir, double hz, double rate) {
  std::complex<double> sum = 0;
  // Each tap is turned by its delay's phase at this frequency, so the sum is the transform at one
  // exact point and need not fall on an FFT bin.
  for (size_t i = 0; i < fir.size(); ++i)
    sum += double(fir[i]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(i) / rate);
  return 20.0 * std::log10(std::abs(sum));
}

TEST(CabinetModel, FilterSumsReadTheirLevels) {
  // With no filters the sum is empty, which reads as 0 dB, meaning no change in level.
  EXPECT_EQ(cab::filters_db({}, 1000.0f), 0.0f);
  struct Case {
    bool bass;
    float hz;
    float db;
  };
  for (const Case& c : {Case{false, 25, -20.90f}, Case{false, 50, -8.08f}, Case{false, 100, 2.62f},
                        Case{false, 400, -3.08f}, Case{false, 3200, 2.25f}, Case{false, 12800, -31.0f},
                        Case{true, 25, -6.93f}, Case{true, 50, 1.04f}, Case{true, 12800, -39.4f}}) {
    EXPECT_NEAR(cab::filters_db(cab::model(c.bass), c.hz), c.db, c.hz == 12800 ? 0.06f : 0.02f)
        << (c.bass ? "bass " : "guitar ") << c.hz;
  }
}

TEST(CabinetModel, PriorsStayInRange) {
  for (bool bass : {false, true}) {
    const std::vector<float> p = cab::prior(bass);
    ASSERT_EQ(p.size(), 60u);
    for (float v : p) {
      EXPECT_GE(v, -60.0f);
      EXPECT_LE(v, 12.0f);
    }
  }
  const std::vector<float> guitar = cab::prior(false);
  // The first point lies at 25 Hz, so it repeats the guitar level that the filter sum gives there.
  EXPECT_NEAR(guitar[0], -20.90f, 0.02f);
  const auto top = std::max_element(guitar.begin(), guitar.end());
  // Points are a sixth of an octave apart from 25 Hz, so index 40 is 25 * 2^(40/6), about 2540 Hz,
  // where the guitar curve peaks.
  EXPECT_EQ(top - guitar.begin(), 40);
  EXPECT_NEAR(*top, 3.35f, 0.02f);
  // The comparison is exact because the last bass point sits on the -60 dB floor of the range
  // checked above.
  EXPECT_EQ(cab::prior(true)[59], -60.0f);
}

TEST(CabinetCurve, ReadsLinearlyInLogFrequencyAndClampsAtBothEnds) {
  std::vector<float> curve(60);
  // A straight ramp gives neighbouring points different values, so reading the wrong index or
  // clamping to the wrong end changes the result.
  for (size_t i = 0; i < curve.size(); ++i) curve[i] = float(i) * 0.5f - 7.0f;
  EXPECT_EQ(cab::at(curve, 0.0f), curve[0]);
  EXPECT_EQ(cab::at(curve, -5.0f), curve[0]);
  EXPECT_EQ(cab::at(curve, 20.0f), curve[0]);
  EXPECT_EQ(cab::at(curve, 30000.0f), curve[59]);
  EXPECT_EQ(cab::at(curve, INFINITY), curve[59]);
  // Half a step above the first point is 25 * 2^(0.5/6) Hz, so the result is the mean of the first
  // two values. Likewise 100 Hz is two octaves up, or 12 steps, and lands on curve[12].
  EXPECT_NEAR(cab::at(curve, 25.0f * std::exp2(0.5f / 6.0f)), 0.5f * (curve[0] + curve[1]), 1e-5f);
  EXPECT_NEAR(cab::at(curve, 100.0f), curve[12], 1e-4f);
  // A frequency that is no number reads the first point instead of an undefined index.
  EXPECT_EQ(cab::at(curve, std::nanf("")), curve[0]);
  // The upper clamp follows the length of the curve passed in: two points are enough, and the
  // second is returned.
  EXPECT_EQ(cab::at(std::vector<float>{1.0f, 3.0f}, 1e6f), 3.0f);
}

TEST(CabinetCurve, TapCountsFollowTheRate) {
  struct Case {
    float rate;
    bool bass;
    uint32_t taps;
  };
  // Counts scale from 1024 taps for guitar and 2048 for bass at 48 kHz, rounded to the nearest:
  // 44100 / 48000 * 1024 is 940.8, giving 941. Results below 64 are raised to 64, which also
  // covers a rate of zero or NaN.
  for (const Case& c : {Case{48000, false, 1024}, Case{48000, true, 2048}, Case{44100, false, 941},
                        Case{44100, true, 1882}, Case{96000, false, 2048}, Case{1000, false, 64},
                        Case{0, true, 64}, Case{NAN, false, 64}}) {
    EXPECT_EQ(cab::tap_count(c.rate, c.bass), c.taps) << c.rate << (c.bass ? " bass" : "");
  }
}

TEST(CabinetFir, TransformSizesAndFlatCurves) {
  struct Size {
    size_t taps, fft;
  };
  // The transform is eight times the tap count but at least 8192: 64 taps would need only 512 and
  // get 8192, while 2048 taps get 16384.
  for (const Size& s : {Size{64, 8192}, Size{1024, 8192}, Size{2048, 16384}, Size{8192, 65536}})
    EXPECT_EQ(cab::min_phase_fft_size(s.taps), s.fft) << s.taps;

  const std::vector<float> flat(60, 0.0f);
  const std::vector<float> unit = cab::min_phase(flat, 1024, 48000.0f);
  ASSERT_EQ(unit.size(), 1024u);
  // A flat 0 dB curve must yield an exact unit impulse, with no rounding residue in the later
  // taps.
  EXPECT_EQ(unit[0], 1.0f);
  for (size_t i = 1; i < unit.size(); ++i) ASSERT_EQ(unit[i], 0.0f) << i;

  const std::vector<float> down = cab::min_phase(std::vector<float>(60, -6.0f), 1024, 48000.0f);
  // A flat -6 dB curve is a plain gain of 10^(-6/20), about 0.50119, held in the first tap.
  EXPECT_NEAR(down[0], 0.5011872f, 1e-7f);
  for (size_t i = 1; i < down.size(); ++i) ASSERT_LT(std::fabs(down[i]), 1e-6f) << i;
  EXPECT_TRUE(cab::min_phase(flat, 0, 48000.0f).empty());
}

TEST(CabinetFir, TheGuitarPriorFilterMatchesItsCurve) {
  const std::vector<float> curve = cab::prior(false);
  const std::vector<float> fir = cab::min_phase(curve, 1024, 48000.0f);
  struct Case {
    double hz, db, tolerance;
  };
  for (const Case& c : {Case{1000, -0.31, 0.05}, Case{2700, 3.25, 0.05}, Case{6000, -7.32, 0.05},
                        Case{10000, -22.16, 0.05}}) {
    const double got = response_db(fir, c.hz, 48000.0);
    EXPECT_NEAR(got, c.db, c.tolerance) << c.hz;
    EXPECT_NEAR(got, cab::at(curve, float(c.hz)), 0.05) << c.hz;
  }
  // The tolerance is wider at 100 Hz because 1024 taps last about 21 ms, only some two periods of
  // that frequency.
  EXPECT_NEAR(response_db(fir, 100.0, 48000.0), cab::at(curve, 100.0f), 0.1);

  // Taps 768 .. 1023 carry the half-cosine fade: the same curve without it, divided back out.
  const std::vector<float> longer = cab::min_phase(curve, 4096, 48000.0f);  // unfaded up to 3071
  for (size_t i : {size_t(0), size_t(100), size_t(767)}) EXPECT_NEAR(fir[i], longer[i], 2e-6f) << i;
  for (size_t i : {size_t(768), size_t(800), size_t(900), size_t(1023)}) {
    // The weight is 1 at tap 768, about 0.96 at tap 800 and nearly 0 at tap 1023, so the response
    // ends without a step.
    const double w = 0.5 * (1.0 + std::cos(std::numbers::pi * double(i - 768) / 256.0));
    EXPECT_NEAR(fir[i], longer[i] * w, 2e-6) << i;
  }
}

TEST(CabinetConvolve, OverlapAddKeepsTheSignalLength) {
  std::vector<float> signal(12000);
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = float(std::sin(0.01 * double(i * i % 7919)));
  // An empty response returns the signal unchanged, whereas an empty signal gives an empty result.
  EXPECT_EQ(cab::convolve(signal, {}), signal);
  EXPECT_TRUE(cab::convolve({}, std::vector<float>{1.0f}).empty());

  const std::vector<float> scaled = cab::convolve(signal, std::vector<float>{0.25f});
  ASSERT_EQ(scaled.size(), signal.size());
  for (size_t i = 0; i < signal.size(); ++i) ASSERT_NEAR(scaled[i], 0.25f * signal[i], 1e-6f) << i;

  EXPECT_EQ(cab::convolve_block(1024), 4096u);
  EXPECT_EQ(cab::convolve_block(3000), 8192u);
  const std::vector<float> kernel = cab::min_phase(cab::prior(false), 1024, 48000.0f);
  std::vector<float> impulse(9000, 0.0f);
  impulse[0] = 1.0f;
  const std::vector<float> back = cab::convolve(impulse, kernel);
  ASSERT_EQ(back.size(), impulse.size());
  for (size_t i = 0; i < kernel.size(); ++i) ASSERT_NEAR(back[i], kernel[i], 1e-6f) << i;
  for (size_t i = kernel.size(); i < back.size(); ++i) ASSERT_NEAR(back[i], 0.0f, 1e-6f) << i;

  // Against the direct sum, across block joins, for a signal shorter than the response too.
  const std::vector<float> ir = {0.5f, -0.25f, 0.125f, 0.0f, 1.0f};
  for (size_t n : {size_t(3), size_t(4096), size_t(4099), size_t(12000)}) {
    // The lengths cover a signal shorter than the five-tap response and signals at, just past and
    // well past 4096 samples.
    std::vector<float> x(signal.begin(), signal.begin() + std::ptrdiff_t(n));
    const std::vector<float> y = cab::convolve(x, ir);
    ASSERT_EQ(y.size(), n);
    for (size_t i = 0; i < n; ++i) {
      double want = 0;
      // The bound k <= i treats samples before the start as silence and keeps the unsigned i - k
      // from wrapping. The response's tail beyond the input length is dropped, so for n = 3 the
      // last output is 0.5 * x[2] - 0.25 * x[1] + 0.125 * x[0].
      for (size_t k = 0; k < ir.size() && k <= i; ++k) want += double(ir[k]) * double(x[i - k]);
      ASSERT_NEAR(y[i], want, 1e-5) << n << " at " << i;
    }
  }
}

}  // namespace
