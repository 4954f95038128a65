// The seven stand-alone rack units as a host sees them: audio effects with their codes and row
// counts, the pump's switchable sidechain input, the distortion's reported latency at 4x with the
// restart that brings it to the host and a delay equal to it, the pump ducking from a key file,
// and the per-frame units rendering the same file whatever the host's block size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(RackUnitRows, AreEffectsWithTheirCodesAndPorts) {
  const struct {
    const char* id;
    const char* code;
    size_t rows;
    size_t inputs;
  } cases[] = {{"kst:ott", "Ott1", 5, 1},     {"kst:pump", "Pump", 7, 2},    {"kst:gater", "Gatr", 5, 1},
               {"kst:shimmer", "Shim", 10, 1}, {"kst:shifter", "FShf", 5, 1}, {"kst:autowah", "AWah", 8, 1},
               {"kst:distortion", "Dist", 12, 1}};
  for (const auto& c : cases) {
    const HostRun r = kst_host(c.id, "info " + module());
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.j["latency"], 0) << c.id;
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], c.code) << c.id;
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx") << c.id;
    EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), c.inputs) << c.id;
    // The pump's count includes its "sc_external" switch.
    EXPECT_EQ(r.j["params"].size(), c.rows) << c.id;
  }
  const HostRun pump = kst_host("kst:pump", "info " + module());
  EXPECT_EQ(pump.j["audio_ports"]["inputs"][1]["name"], "Sidechain");
}

TEST(RackUnitRows, TheDistortionAt4xReportsItsLatencyAndIsDelayedByIt) {
  Dir d;
  std::vector<float> x(24000, 0.0f);
  for (size_t i = 2400; i < x.size(); i += 4800) x[i] = 0.8f;
  write_wav(d / "in.wav", x, x, 48000);
  const HostRun run = kst_host("kst:distortion", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                                      d / "o.wav" + " --set quality=2 --set mix=0");
  ASSERT_EQ(run.rc, 0) << run.err;
  EXPECT_EQ(run.j["latency"], 39);
  EXPECT_GE(run.j["restarts"], 1);
  const auto out = read_channel(d / "o.wav", 0);
  ASSERT_EQ(out.size(), x.size());
  for (size_t i = 7200; i < x.size(); i += 4800) {
    EXPECT_NEAR(out[i + 39], 0.8f, 1e-3) << i;
    EXPECT_LT(std::fabs(out[i + 38]), 1e-3) << i;
  }
}

TEST(RackUnitRows, ThePumpDucksFromTheKeyFileWhenItsSidechainIsOn) {
  Dir d;
  const auto x = testing_support::sine(200, 48000, 48000, 0.5);
  const auto key = testing_support::noise(48000, 4, 0.9);
  write_wav(d / "in.wav", x, x, 48000);
  write_wav(d / "key.wav", key, key, 48000);
  auto level_db = [&](const std::string& set) {
    const HostRun run = kst_host("kst:pump", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                                 d / "o.wav" + " --sidechain " + d / "key.wav" + set);
    EXPECT_EQ(run.rc, 0) << run.err;
    const auto out = read_channel(d / "o.wav", 0);
    return testing_support::to_db(testing_support::rms(out, 24000) / testing_support::rms(x, 24000));
  };
  EXPECT_LT(level_db(" --set trigger=1 --set depth=1 --set sc_external=1"), -20.0);
  EXPECT_GT(level_db(" --set trigger=1 --set depth=1 --set sc_external=0"), -12.0);
}

// The distortion without oversampling: with latency the host's restart after the first block
// falls on another frame at each block size.
TEST(RackUnitRows, PerFrameUnitsRenderTheSameFileAtBlocksOf150And64) {
  Dir d;
  const auto l = testing_support::noise(30000, 5, 0.7), r = testing_support::noise(30000, 6, 0.5);
  write_wav(d / "in.wav", l, r, 48000);
  const std::pair<const char*, const char*> cases[] = {
      {"kst:ott", " --set amount=1"}, {"kst:shifter", " --set feedback=0.8"}, {"kst:distortion", " --set bands=1 --set type=5"}};
  for (const auto& [id, set] : cases) {
    for (const char* block : {"150", "64"}) {
      const HostRun run = kst_host(id, "render " + module() + " --in " + d / "in.wav" + " --out " + d / block +
                                           ".wav --block " + block + set);
      ASSERT_EQ(run.rc, 0) << run.err;
    }
    for (int c = 0; c < 2; ++c) EXPECT_EQ(read_channel(d / "150.wav", c), read_channel(d / "64.wav", c)) << id;
  }
}

}  // namespace
