// The time and modulation effects' plug-in rows as a host sees them: the delay "Dlay", the phaser
// "Phsr", the flanger "Flng" and the tremolo "Trem", audio effects with their rows and no latency
// at their defaults. A synced delay repeats at the host's tempo; a phaser at mix 0 hands the input
// back unchanged; switching the flanger's through-zero mode on reports 10 ms of latency, restarts
// the plug-in and delays the dry signal by exactly that much; a square tremolo locked to a
// sixteenth chops at the host's tempo. The delay, chorus, flanger and pitch corrector, which run
// their work a chunk at a time, render the same bits whatever the host's block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/support/vowel.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(TimeModulationRows, AreEffectsWithoutLatencyAtTheirDefaults) {
  const struct {
    const char* id;
    const char* code;
    size_t rows;
    size_t at;
    const char* name;
  } cases[] = {{"kst:delay", "Dlay", 14, 7, "style"},
               {"kst:phaser", "Phsr", 8, 0, "stages"},
               {"kst:flanger", "Flng", 8, 5, "through_zero"},
               {"kst:tremolo", "Trem", 7, 3, "shape"}};
  for (const auto& c : cases) {
    const HostRun r = kst_host(c.id, "info " + module());
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.j["latency"], 0) << c.id;
    EXPECT_EQ(r.j["params"].size(), c.rows) << c.id;
    EXPECT_EQ(r.j["params"][c.at]["name"], c.name) << c.id;
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], c.code) << c.id;
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx") << c.id;
    EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 1u) << c.id;
  }
}

TEST(TimeModulationRows, ASyncedDelayRepeatsAtTheHostsTempo) {
  Dir d;
  const int rate = 48000;
  const auto x = testing_support::impulse(size_t(rate), 100);
  write_wav(d / "in.wav", x, x, rate);
  // An eighth note at 90 BPM: 1/3 s.
  const HostRun r = kst_host("kst:delay", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                              " --tempo 90 --set sync=0.5 --set mix=1 --set feedback=0");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto out = read_left(d / "o.wav");
  size_t first = 101;
  while (first < out.size() && out[first] == 0.0f) ++first;
  EXPECT_EQ(first, 100u + 16000u);
  // The host's first map is the defaults: the mix is still gliding (30 ms) from 0.25 to 1.
  EXPECT_NEAR(out[first], 1.0f, 1e-4f);
}

TEST(TimeModulationRows, APhaserAtMixZeroHandsTheInputBack) {
  Dir d;
  const int rate = 48000;
  const auto l = testing_support::noise(size_t(rate), 3, 0.5), r = testing_support::noise(size_t(rate), 4, 0.5);
  write_wav(d / "in.wav", l, r, rate);
  const HostRun run = kst_host("kst:phaser", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                                 " --set mix=0 --set feedback=0.9");
  ASSERT_EQ(run.rc, 0) << run.err;
  // The host's first map is the defaults: past the mix's glide (20 ms) from 0.5 to 0.
  const auto ol = read_channel(d / "o.wav", 0), orr = read_channel(d / "o.wav", 1);
  ASSERT_EQ(ol.size(), l.size());
  ASSERT_EQ(orr.size(), r.size());
  for (size_t i = size_t(rate) / 2; i < l.size(); ++i) {
    ASSERT_NEAR(ol[i], l[i], 1e-7f) << i;
    ASSERT_NEAR(orr[i], r[i], 1e-7f) << i;
  }
}

// All twelve stages run whatever the tap: a render that moves from 6 to 12 stages at 1 s matches,
// once the 10 ms crossfade is over, one with 12 stages throughout (feedback 0, mix 1, a still
// sweep at 100 Hz, where stages that restarted from rest would ring in for tens of ms).
TEST(TimeModulationRows, APhaserMovedToMoreStagesMatchesOneThatHadThemThroughout) {
  Dir d;
  const int rate = 48000;
  const auto l = testing_support::noise(size_t(rate) * 3 / 2, 7, 0.5), r = testing_support::noise(size_t(rate) * 3 / 2, 8, 0.5);
  write_wav(d / "in.wav", l, r, rate);
  const std::string base = "render " + module() + " --in " + d / "in.wav" +
                           " --set feedback=0 --set mix=1 --set center_hz=100 --set depth=0";
  const HostRun moved = kst_host("kst:phaser", base + " --set stages=6 --set stages=12@1.0 --out " + d / "moved.wav");
  ASSERT_EQ(moved.rc, 0) << moved.err;
  const HostRun twelve = kst_host("kst:phaser", base + " --set stages=12 --out " + d / "twelve.wav");
  ASSERT_EQ(twelve.rc, 0) << twelve.err;
  for (int c = 0; c < 2; ++c) {
    const auto a = read_channel(d / "moved.wav", c), b = read_channel(d / "twelve.wav", c);
    ASSERT_EQ(a.size(), b.size());
    double before = 0.0, after = 0.0;
    for (size_t i = size_t(rate) / 2; i < size_t(rate); ++i) before = std::max(before, double(std::fabs(a[i] - b[i])));
    for (size_t i = size_t(rate) * 1010 / 1000 + 1; i < a.size(); ++i) after = std::max(after, double(std::fabs(a[i] - b[i])));
    EXPECT_GT(testing_support::to_db(before), -20.0) << "six stages differ from twelve, channel " << c;
    EXPECT_LT(testing_support::to_db(after + 1e-30), -120.0) << "channel " << c;
  }
}

TEST(TimeModulationRows, ThroughZeroRestartsWithTenMillisecondsOfLatency) {
  Dir d;
  const int rate = 44100;
  const auto l = testing_support::noise(size_t(rate), 5, 0.5), r = testing_support::noise(size_t(rate), 6, 0.5);
  write_wav(d / "in.wav", l, r, rate);
  const HostRun run = kst_host("kst:flanger", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                                  " --set through_zero=1 --set mix=0 --set feedback=0");
  ASSERT_EQ(run.rc, 0) << run.err;
  EXPECT_EQ(run.j["latency"], 441);
  EXPECT_EQ(run.j["restarts"], 1);
  // After the restart the device starts settled: the input comes back exactly 441 samples late.
  const auto ol = read_channel(d / "o.wav", 0), orr = read_channel(d / "o.wav", 1);
  ASSERT_EQ(ol.size(), l.size());
  for (size_t i = size_t(rate) / 2; i < l.size(); ++i) {
    ASSERT_EQ(ol[i], l[i - 441]) << i;
    ASSERT_EQ(orr[i], r[i - 441]) << i;
  }
}

TEST(TimeModulationRows, ASquareTremoloOnASixteenthChopsAtTheHostsTempo) {
  Dir d;
  const int rate = 48000;
  const std::vector<float> dc(size_t(rate), 0.5f);
  write_wav(d / "in.wav", dc, dc, rate);
  // 150 BPM: a sixteenth is 0.1 s, so one second holds ten chops.
  const HostRun run = kst_host("kst:tremolo", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                                  " --tempo 150 --set sync=0.25 --set shape=2 --set depth=1" +
                                                  " --set smooth_ms=0");
  ASSERT_EQ(run.rc, 0) << run.err;
  EXPECT_EQ(run.j["latency"], 0);
  const auto out = read_left(d / "o.wav");
  ASSERT_EQ(out.size(), dc.size());
  int falls = 0;
  for (size_t i = 1; i < out.size(); ++i) falls += out[i - 1] >= 0.25f && out[i] < 0.25f;
  EXPECT_EQ(falls, 10);
  // From the second chop on: the host's first map is the defaults, and depth glides (15 ms) to 1.
  for (size_t k = 2; k < 10; ++k) {
    EXPECT_LT(out[k * 4800 - 1], 1e-4f) << k;  // the end of each low half
    EXPECT_GT(out[k * 4800 + 2400 - 1], 0.4999f) << k;  // the end of each high half
  }
}

TEST(TimeModulationRows, ChunkedRowsRenderTheSameBitsAtAnyBlockSize) {
  Dir d;
  const int rate = 48000;
  const auto l = testing_support::noise(size_t(rate), 7, 0.5), r = testing_support::noise(size_t(rate), 8, 0.5);
  write_wav(d / "noise.wav", l, r, rate);
  const auto v = testing_support::vowel(196.0 * 1.012, rate, size_t(rate));
  write_wav(d / "vowel.wav", v, v, rate);
  const struct {
    const char* id;
    const char* in;
    const char* sets;
  } rows[] = {
      {"kst:delay", "noise.wav", " --set style=1 --set feedback=0.7 --set time_ms=30@0.5 --set mix=0.8@0.5"},
      {"kst:delay", "noise.wav", " --set time_ms=3 --set width=1.6 --set feedback=0.5@0.5"},
      {"kst:chorus", "noise.wav", " --set feedback=0.6 --set delay_ms=1 --set depth_ms=8@0.5 --set rate_hz=6@0.5"},
      {"kst:flanger", "noise.wav", " --set feedback=-0.7 --set spread=90 --set depth=0.3@0.5"},
      {"kst:tune", "vowel.wav", " --set speed_ms=5 --set transpose=2@0.5 --set mix=0.7@0.5"},
  };
  // A change at 0.5 s lands on a block boundary at each of these sizes.
  for (const auto& row : rows) {
    std::vector<float> first_l, first_r;
    for (const char* block : {"1", "64", "1024"}) {
      const std::string out = d / (std::string("o") + block + ".wav");
      const HostRun run = kst_host(row.id, "render " + module() + " --in " + d / row.in + " --out " + out +
                                               " --block " + block + row.sets);
      ASSERT_EQ(run.rc, 0) << run.err;
      const auto ol = read_channel(out, 0), orr = read_channel(out, 1);
      ASSERT_EQ(ol.size(), size_t(rate)) << row.id;
      if (first_l.empty()) {
        first_l = ol;
        first_r = orr;
        EXPECT_GT(testing_support::max_diff(ol, row.in == std::string("vowel.wav") ? v : l), 0.01) << row.id;
        continue;
      }
      EXPECT_EQ(ol, first_l) << row.id << row.sets << " at " << block;
      EXPECT_EQ(orr, first_r) << row.id << row.sets << " at " << block;
    }
  }
}

}  // namespace
