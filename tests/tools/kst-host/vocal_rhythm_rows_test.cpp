// The vocal-rhythm rows as a host sees them: audio effects "HTim" and "Ridr" (no latency),
// "Rsnc" (one analysis frame) and "Voic" (none in live mode); a stutter on a playing transport
// repeats the first sixteenth of every bar at the host's tempo, the suppressor at mix 0 hands the
// input back exactly one frame late, 2048 frames at 96 kHz, the voice shifter in mix mode reports
// its look-ahead and delays its dry voice by exactly that, and the rider brings a quiet voice up
// by its range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(VocalRhythmRows, AreEffectsWithTheirLatency) {
  const struct {
    const char* id;
    const char* code;
    const char* subcategory;
    size_t rows;
    const char* first;
    int latency;
  } cases[] = {{"kst:halftime", "HTim", "Fx|Modulation", 7, "mode", 0},
               {"kst:resonance", "Rsnc", "Fx|EQ", 11, "depth_db", 1024},
               {"kst:voice", "Voic", "Fx|Pitch Shift", 13, "pitch", 0},
               {"kst:rider", "Ridr", "Fx|Dynamics", 6, "target_db", 0}};
  for (const auto& c : cases) {
    const HostRun r = kst_host(c.id, "info " + module());
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.j["latency"], c.latency) << c.id;
    EXPECT_EQ(r.j["params"].size(), c.rows) << c.id;
    EXPECT_EQ(r.j["params"][0]["name"], c.first) << c.id;
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], c.code) << c.id;
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx") << c.id;
    EXPECT_EQ(r.j["factories"]["vst3"]["plugins"][0]["features"], c.subcategory) << c.id;
    EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 1u) << c.id;
  }
}

TEST(VocalRhythmRows, AStutterRepeatsTheFirstSliceAtTheHostsTempo) {
  Dir d;
  const int rate = 48000;
  // At 90 BPM a bar is 128000 frames and a sixteenth 8000.
  const auto l = testing_support::noise(128000, 5, 0.5), r = testing_support::noise(128000, 6, 0.5);
  write_wav(d / "in.wav", l, r, rate);
  const HostRun run = kst_host("kst:halftime", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                                   d / "o.wav" + " --tempo 90 --set mode=1 --block 480");
  ASSERT_EQ(run.rc, 0) << run.err;
  const auto ol = read_channel(d / "o.wav", 0), orr = read_channel(d / "o.wav", 1);
  ASSERT_EQ(ol.size(), l.size());
  for (size_t s = 1; s < 16; ++s)
    for (size_t j = 192; j < 8000; ++j) {
      ASSERT_NEAR(ol[s * 8000 + j], l[j], 1e-6) << s << " " << j;
      ASSERT_NEAR(orr[s * 8000 + j], r[j], 1e-6) << s << " " << j;
    }
}

TEST(VocalRhythmRows, TheSuppressorAtMixZeroIsTheInputOneFrameLate) {
  Dir d;
  const int rate = 96000;
  const auto l = testing_support::noise(24000, 7, 0.5), r = testing_support::noise(24000, 8, 0.5);
  write_wav(d / "in.wav", l, r, rate);
  const HostRun run = kst_host("kst:resonance", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                                    d / "o.wav" + " --set mix=0 --set depth_db=24 --rate 96000");
  ASSERT_EQ(run.rc, 0) << run.err;
  EXPECT_EQ(run.j["latency"], 2048);
  const auto ol = read_channel(d / "o.wav", 0), orr = read_channel(d / "o.wav", 1);
  ASSERT_EQ(ol.size(), l.size());
  for (size_t i = 2048; i < l.size(); ++i) {
    ASSERT_NEAR(ol[i], l[i - 2048], 1e-6) << i;
    ASSERT_NEAR(orr[i], r[i - 2048], 1e-6) << i;
  }
}

TEST(VocalRhythmRows, TheVoiceShifterInMixModeReportsItsLookAheadAndDelaysTheDryVoiceByIt) {
  Dir d;
  const auto l = testing_support::noise(24000, 9, 0.5), r = testing_support::noise(24000, 10, 0.3);
  write_wav(d / "in.wav", l, r, 48000);
  const HostRun run = kst_host("kst:voice", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                                " --set mode=1 --set voice=2 --set mix=0 --set pitch=5");
  ASSERT_EQ(run.rc, 0) << run.err;
  EXPECT_EQ(run.j["latency"], 480);
  const auto ol = read_channel(d / "o.wav", 0), orr = read_channel(d / "o.wav", 1);
  ASSERT_EQ(ol.size(), l.size());
  // The host restarts the plug-in after its first block to take the new latency; from then on
  // the output is the input 480 frames late.
  EXPECT_GE(run.j["restarts"], 1);
  for (size_t i = 2048; i < l.size(); ++i) {
    ASSERT_NEAR(ol[i], l[i - 480], 1e-6) << i;
    ASSERT_NEAR(orr[i], r[i - 480], 1e-6) << i;
  }
}

TEST(VocalRhythmRows, TheRiderBringsAQuietVoiceUpByItsRange) {
  Dir d;
  // A 1 kHz sine 20 dB below the default target of -18 dB: ridden up by the 6 dB range.
  const auto x = testing_support::sine(1000, 48000, 144000, std::sqrt(2.0) * std::pow(10.0, -38.0 / 20.0));
  write_wav(d / "in.wav", x, x, 48000);
  const HostRun run = kst_host("kst:rider", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav");
  ASSERT_EQ(run.rc, 0) << run.err;
  EXPECT_EQ(run.j["latency"], 0);
  const auto ol = read_channel(d / "o.wav", 0);
  ASSERT_EQ(ol.size(), x.size());
  EXPECT_NEAR(testing_support::to_db(testing_support::rms(ol, 96000) / testing_support::rms(x, 96000)), 6.0, 0.05);
}

}  // namespace
