// The tube EQ's plug-in row as a host sees it: an audio effect "TbEQ" with no latency and its
// ten rows, whose default curve lifts a 10 kHz tone by 2 dB on its way through the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(TubeEqRow, IsAnEffectWithoutLatencyAndItsTenRows) {
  const HostRun r = kst_host("kst:tubeeq", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["latency"], 0);
  EXPECT_EQ(r.j["params"].size(), 10u);
  EXPECT_EQ(r.j["params"][0]["name"], "low_freq");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], "TbEQ");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx");
  EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 1u);
}

TEST(TubeEqRow, TheDefaultCurveLiftsTenKilohertzByTwoDecibels) {
  Dir d;
  const int rate = 48000;
  const auto x = testing_support::sine(10000, rate, size_t(rate), 0.1);
  write_wav(d / "in.wav", x, x, rate);
  const HostRun r = kst_host("kst:tubeeq", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                               d / "o.wav" + " --set drive=0");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto out = read_left(d / "o.wav");
  ASSERT_EQ(out.size(), x.size());
  EXPECT_NEAR(testing_support::to_db(testing_support::rms(out, 24000) / testing_support::rms(x, 24000)), 2.0, 0.1);
}

}  // namespace
