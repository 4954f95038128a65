// The seven stand-alone rack units as a host sees them: audio effects with their codes and row
// counts, the pump's switchable sidechain input, the distortion's reported latency at 4x with the
// restart that brings it to the host and a delay equal to it, the pump ducking from a key file,
// and the per-frame units rendering the same file whatever the host's block size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

// The distortion's oversampled curves as a host drives them, with moves of the drive, pre filter,
// dynamics, tone, low band and a switch of the factor and back: the rendered files keep the floats
// the oversampler gave in its earlier form (hashes of those renders, per curve, factor, bands and
// block size).
TEST(RackUnitRows, TheDistortionsOversampledRendersKeepTheirFloats) {
  Dir d;
  const auto l = testing_support::noise(48000, 8, 0.3), r = testing_support::noise(48000, 9, 0.25);
  write_wav(d / "in.wav", l, r, 48000);
  const struct {
    int type, quality, bands;
    uint64_t hash64, hash333;
  } cases[] = {
      {1, 2, 0, 12546613772697512915ull, 14751983355354836185ull},
      {1, 1, 1, 14236093106069487453ull, 2992396260927978175ull},
      {0, 2, 1, 4220196444277400634ull, 8125317506631457904ull},
      {3, 2, 0, 16016311239118209905ull, 13652435622993481862ull},
      {3, 1, 1, 17128772011848467658ull, 9590150617106729719ull},
      {6, 2, 1, 12098802086266025277ull, 9618121152155886728ull},
  };
  for (const auto& c : cases) {
    const std::string q = std::to_string(c.quality), other = std::to_string(3 - c.quality);
    const std::string set = " --set type=" + std::to_string(c.type) + " --set quality=" + q +
                            " --set bands=" + std::to_string(c.bands) +
                            " --set drive_db=18 --set drive_db=30@0.25 --set pre_hz=80@0.4 --set dynamics=0.4@0.5"
                            " --set tone_hz=6000@0.6 --set low_db=-3@0.7 --set quality=" +
                            other + "@0.8 --set quality=" + q + "@0.9";
    for (const char* block : {"64", "333"}) {
      const HostRun run = kst_host("kst:distortion", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                                         d / "o.wav --block " + block + set);
      ASSERT_EQ(run.rc, 0) << run.err;
      const uint64_t h = testing_support::bits_hash(read_channel(d / "o.wav", 0), read_channel(d / "o.wav", 1));
      EXPECT_EQ(h, std::string(block) == "64" ? c.hash64 : c.hash333) << c.type << " " << c.quality << " " << c.bands
                                                                      << " " << block;
    }
  }
}

}  // namespace
