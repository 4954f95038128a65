// The tape stop: the engage ramp, the crossfade back, the slowed read point (pitch and level),
// and a partial stop held longer than the line.
#include "engine/dsp/ondril/fx/tape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

TEST(Tape, LinesHoldFiveSeconds) {
  EXPECT_EQ(fx::Tape::line_length(48000.0f), 262144u);
  EXPECT_EQ(fx::Tape::line_length(44100.0f), 262144u);
}

TEST(Tape, FullStopSilencesAfterTheRampAndReleaseCrossfadesBack) {
  fx::Tape tape;
  tape.prepare(64, kRate);
  const auto x = ts::sine(440, kRate, 48000, 0.5);
  const float stop[] = {1}, go[] = {0};
  const Stereo y = run(tape, stop, both(std::vector<float>(x.begin(), x.begin() + 24000)));
  EXPECT_GT(ts::peak(y.l, 0, 480), 0.1);             // still sounding during the ramp
  EXPECT_EQ(ts::peak(y.l, 960, 24000), 0.0);         // silent after it
  const std::vector<float> rest(x.begin() + 24000, x.end());
  const Stereo z = run(tape, go, both(rest));
  // One 20 ms crossfade from the delayed signal to the live one, then the input itself.
  EXPECT_GT(tape.lag(), -1.0f);
  for (size_t i = 0; i < 960; ++i) ASSERT_NE(z.l[i], rest[i]) << i;
  for (size_t i = 960; i < rest.size(); ++i) ASSERT_EQ(z.l[i], rest[i]) << i;
  EXPECT_EQ(tape.lag(), 0.0f);
  EXPECT_EQ(tape.engage(), 0.0f);
}

// The strongest line of x[from, from + 1 s) by FFT (Hann window, 1 Hz bins): its frequency and
// its level in dB re a full-scale sine.
std::pair<double, double> strongest(const std::vector<float>& x, size_t from) {
  const size_t n = 48000;
  std::vector<std::complex<double>> in(n), out(n);
  for (size_t i = 0; i < n; ++i) in[i] = double(x[from + i]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / n));
  dsp::fft::Plan<double>::forward(n).transform(in.data(), out.data());
  size_t at = 20;
  for (size_t k = 20; k < n / 2; ++k)
    if (std::abs(out[k]) > std::abs(out[at])) at = k;
  return {double(at), ts::to_db(std::abs(out[at]) * 4.0 / double(n))};
}

TEST(Tape, HalfStopPlaysTwoOctavesDownAtHalfLevelForAsLongAsItIsHeld) {
  fx::Tape tape;
  tape.prepare(64, kRate);
  const float half[] = {0.5f};
  const auto x = ts::sine(1000, kRate, size_t(kRate) * 12, 1.0);
  const Stereo y = run(tape, half, both(x));
  // The lag grows by 0.75 samples a frame: the read point jumps forward at 7.25 s and 10.9 s
  // (20 ms crossfades); the windows between them keep the pitch and the level.
  for (size_t s : {1u, 4u, 8u, 9u}) {
    const auto [hz, db] = strongest(y.l, s * 48000);
    EXPECT_NEAR(hz, 250.0, 250.0 * 0.05) << s;
    EXPECT_NEAR(db, -6.0, 0.2) << s;
  }
  // No click: no step between samples larger than the input's own.
  double input_step = 0, output_step = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    input_step = std::max(input_step, double(std::fabs(x[i] - x[i - 1])));
    if (i > 960) output_step = std::max(output_step, double(std::fabs(y.l[i] - y.l[i - 1])));
  }
  EXPECT_LT(output_step, input_step);
  EXPECT_LE(tape.lag() + 1.0f, float(fx::Tape::line_length(kRate) - 2));
}

}  // namespace
