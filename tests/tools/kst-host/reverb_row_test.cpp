// The reverb's plug-in row as a host sees it: an audio effect "Rvrb" with no latency and its 14
// rows, and a hall whose first echo reaches the host at its first early tap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(ReverbRow, IsAnEffectWithoutLatencyAndItsFourteenRows) {
  const HostRun r = kst_host("kst:reverb", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["latency"], 0);
  EXPECT_EQ(r.j["params"].size(), 14u);
  EXPECT_EQ(r.j["params"][6]["name"], "algo");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], "Rvrb");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx");
  EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 1u);
}

TEST(ReverbRow, AHallsFirstEchoComesAtItsFirstEarlyTap) {
  Dir d;
  const int rate = 48000;
  const auto x = testing_support::impulse(size_t(rate), 100);
  write_wav(d / "in.wav", x, x, rate);
  const HostRun r = kst_host("kst:reverb", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                               " --set algo=2 --set mix=1 --set size=0.6 --set predelay_ms=20");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto out = read_left(d / "o.wav");
  // Past the dry impulse itself (the mix may still be gliding to 1 when it arrives).
  size_t first = 101;
  while (first < out.size() && out[first] == 0.0f) ++first;
  EXPECT_EQ(first, 100u + 1646u);
  EXPECT_GT(testing_support::peak(out), 0.01);
}

}  // namespace
