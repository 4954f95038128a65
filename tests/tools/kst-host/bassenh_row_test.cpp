// The bass enhancer's plug-in row as a host sees it: an audio effect "BsEn" with no latency and
// its four rows, which turns a 50 Hz tone into one with harmonics at 100 and 150 Hz.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(BassEnhRow, IsAnEffectWithoutLatencyAndItsFourRows) {
  const HostRun r = kst_host("kst:bassenh", "info " + module());
  // Stops the test on a failed run, since the lookups below need output that parsed as JSON.
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["latency"], 0);
  EXPECT_EQ(r.j["params"].size(), 4u);
  EXPECT_EQ(r.j["params"][0]["name"], "freq");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], "BsEn");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx");
  EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 1u);
}

TEST(BassEnhRow, AFiftyHertzToneGainsItsHarmonics) {
  Dir d;
  const int rate = 48000;
  const auto x = testing_support::sine(50, rate, size_t(rate), 0.5);
  write_wav(d / "in.wav", x, x, rate);
  // Correlates the last 24000 samples with a complex tone at f. In that half second 50, 100 and
  // 150 Hz complete 25, 50 and 75 whole periods, so they do not leak into each other, and the 2/N
  // scaling makes a sine of peak 0.5 read 0.5. Skipping the first half second keeps the onset out.
  auto level_at = [&](const std::vector<float>& y, double f) {
    std::complex<double> acc = 0.0;
    for (size_t i = 24000; i < 48000; ++i) acc += double(y[i]) * std::polar(1.0, -2.0 * M_PI * f * double(i) / rate);
    return 2.0 * std::abs(acc) / 24000.0;
  };
  // The control run: same input and settings but for harmonics. The / binds before the +, so each
  // path is joined first.
  const HostRun off = kst_host("kst:bassenh", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                                   d / "off.wav" + " --set harmonics=0");
  const HostRun on = kst_host("kst:bassenh", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                                  d / "on.wav" + " --set harmonics=1");
  ASSERT_EQ(off.rc, 0) << off.err;
  ASSERT_EQ(on.rc, 0) << on.err;
  const auto y_off = read_left(d / "off.wav"), y_on = read_left(d / "on.wav");
  // level_at indexes up to 47999 without a bounds check, and read_left returns an empty vector for
  // an unreadable file.
  ASSERT_EQ(y_on.size(), x.size());
  EXPECT_LT(level_at(y_off, 100), 1e-3);
  EXPECT_GT(level_at(y_on, 100), 0.1);
  EXPECT_GT(level_at(y_on, 150), 0.1);
}

}  // namespace
