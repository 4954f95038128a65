// The delay's and the phaser's plug-in rows as a host sees them: audio effects "Dlay" and "Phsr"
// with no latency and their rows; a synced delay repeats at the host's tempo, and a phaser at
// mix 0 hands the input back unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(DelayPhaserRows, AreEffectsWithoutLatency) {
  const struct {
    const char* id;
    const char* code;
    size_t rows;
    size_t at;
    const char* name;
  } cases[] = {{"kst:delay", "Dlay", 14, 7, "style"}, {"kst:phaser", "Phsr", 8, 0, "stages"}};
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

TEST(DelayPhaserRows, ASyncedDelayRepeatsAtTheHostsTempo) {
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

TEST(DelayPhaserRows, APhaserAtMixZeroHandsTheInputBack) {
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

}  // namespace
