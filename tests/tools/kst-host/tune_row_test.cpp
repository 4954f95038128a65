// The pitch corrector's plug-in row as a host sees it: audio effect "Tune" without a sidechain
// port, live by default; mix mode reports the voice row's look-ahead through a restart, and a
// click comes out exactly that late; a note played on the track becomes the target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/analysis/pitch_track.h"
#include "tests/support/signals.h"
#include "tests/support/vowel.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(TuneRow, IsALiveEffectWithoutASidechain) {
  const HostRun r = kst_host("kst:tune", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["latency"], 0);
  EXPECT_EQ(r.j["params"].size(), 37u);
  EXPECT_EQ(r.j["params"][36]["name"], "detune");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], "Tune");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx");
  EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 1u);
}

TEST(TuneRow, TheReportedLatencyIsTheMeasuredDelayOfAClick) {
  Dir d;
  const int rate = 48000;
  const auto x = testing_support::impulse(size_t(rate), 24000, 0.5f);
  write_wav(d / "in.wav", x, x, rate);
  const struct {
    const char* sets;
    unsigned latency;
  } cases[] = {{"", 0}, {" --set mode=1 --set voice=2", 480}, {" --set mode=1 --set voice=0", 960},
               {" --set mode=1", 768}};
  for (const auto& c : cases) {
    const HostRun r = kst_host("kst:tune", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                               c.sets);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.j["latency"], c.latency) << c.sets;
    EXPECT_EQ(r.j["restarts"].get<int>() > 0, c.latency > 0) << c.sets;
    const auto out = read_left(d / "o.wav");
    size_t first = 0;
    while (first < out.size() && out[first] == 0.0f) ++first;
    EXPECT_EQ(first, 24000u + c.latency) << c.sets;
    ASSERT_LT(first, out.size());
    EXPECT_EQ(out[first], 0.5f) << c.sets;
  }
}

TEST(TuneRow, ANotePlayedOnTheTrackIsTheTarget) {
  Dir d;
  const int rate = 48000;
  const auto x = testing_support::vowel(testing_support::note_hz(61.4), rate, 2 * size_t(rate));
  write_wav(d / "in.wav", x, x, rate);
  const struct {
    const char* args;
    double hz;
  } cases[] = {{"", 293.66}, {" --note 64@0:3", 329.63}, {" --note 52@0:3", 329.63}, {" --note 52@0:0.5", 293.66}};
  for (const auto& c : cases) {
    const HostRun r = kst_host("kst:tune", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                               " --set hard_tune=1 --set midi_target=1" + c.args);
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto out = read_left(d / "o.wav");
    // The second second: the note (or, after it ended, the scale) decides.
    const std::vector<float> late(out.begin() + rate, out.end());
    const analysis::PitchTrack pt = analysis::pitch_track(late, float(rate));
    ASSERT_GT(pt.hz.size(), 10u);
    for (float hz : pt.hz) ASSERT_NEAR(1200.0 * std::log2(hz / c.hz), 0.0, 5.0) << c.args;
  }
}

}  // namespace
