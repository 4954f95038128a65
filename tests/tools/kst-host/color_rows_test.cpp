// The saturator's and the lo-fi box's plug-in rows as a host sees them: audio effects "Satu"
// (no latency) and "Retr" (6 ms of latency), and what they do to audio on the way through.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(ColorRows, AreEffectsWithTheirRowsAndLatency) {
  struct Row {
    const char* select;
    const char* code;
    size_t params;
    const char* first;
    int latency;
  };
  for (const Row row : {Row{"kst:saturator", "Satu", 10, "drive_db", 0}, Row{"kst:retro", "Retr", 14, "noise", 288}}) {
    const HostRun r = kst_host(row.select, "info " + module());
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.j["latency"], row.latency) << row.select;
    EXPECT_EQ(r.j["params"].size(), row.params) << row.select;
    EXPECT_EQ(r.j["params"][0]["name"], row.first) << row.select;
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], row.code);
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx");
    EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 1u) << row.select;
  }
}

TEST(ColorRows, TheSoftCurveWithTwelveDecibelsOfDriveLiftsASineBySix) {
  Dir d;
  const int rate = 48000;
  const auto x = testing_support::sine(1000, rate, size_t(rate) / 2, std::pow(10.0, -30.0 / 20.0));
  write_wav(d / "in.wav", x, x, rate);
  const HostRun r = kst_host("kst:saturator", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                                  " --set mode=0 --set drive_db=12 --set auto_gain=0");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto out = read_left(d / "o.wav");
  ASSERT_EQ(out.size(), x.size());
  // A nearly pure sine: its RMS in dB of a sine's peak is its fundamental.
  EXPECT_NEAR(testing_support::to_db(testing_support::rms(out, 12000) * std::sqrt(2.0)), -24.03, 0.06);
}

// The oversampled path end to end: the same driven noise and sine rendered at 4x and at 2x in
// blocks of 64, 333 and 1024 frames (runs shorter than, split across and filling the device's
// chunks) gives the same floats in both channels, and the audio is changed and not silent.
TEST(ColorRows, TheOversampledSaturatorDoesNotDependOnTheBlockSize) {
  Dir d;
  const int rate = 48000;
  const auto tone = testing_support::sine(220, rate, size_t(rate) / 2, 0.5);
  const auto hiss = testing_support::noise(tone.size(), 7, 0.3);
  std::vector<float> l(tone.size()), r(tone.size());
  for (size_t i = 0; i < l.size(); ++i) l[i] = tone[i] + hiss[i], r[i] = 0.5f * tone[i] - hiss[i];
  write_wav(d / "in.wav", l, r, rate);
  for (const char* os : {"0", "1"}) {
    std::vector<float> first[2];
    for (const char* block : {"1024", "333", "64"}) {
      const HostRun h = kst_host("kst:saturator", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                                      d / "o.wav" + " --block " + block + " --set oversample=" + os +
                                                      " --set drive_db=18");
      ASSERT_EQ(h.rc, 0) << h.err;
      for (int c = 0; c < 2; ++c) {
        const auto out = read_channel(d / "o.wav", c);
        ASSERT_EQ(out.size(), l.size());
        if (first[c].empty()) {
          first[c] = out;
          EXPECT_GT(testing_support::rms(out, 0), 0.05) << os;
          EXPECT_GT(std::fabs(out[1000] - (c == 0 ? l[1000] : r[1000])), 1e-4f) << os;
        } else {
          for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], first[c][i]) << os << " " << block << " " << i;
        }
      }
    }
  }
}

}  // namespace
