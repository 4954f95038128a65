// kst:limiter as a host drives it: the loudness words its meters show for the EBU Tech 3341
// stereo 1 kHz tones, at the input file's rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(KstHostLimiter, LoudnessWordsReadTheEbuTonesAtTheFilesRate) {
  struct Case {
    int rate;
    double dbfs;  // peak level of each channel's sine
    double lufs;  // momentary and short-term, +-0.1
  };
  const Case cases[] = {{44100, -23.0, -23.0}, {48000, -33.0, -33.0}, {96000, -23.0, -23.0}};
  for (const Case& c : cases) {
    Dir d;
    // Four seconds: the 3 s short-term window full of tone.
    const auto x = testing_support::sine(1000.0, c.rate, size_t(4 * c.rate), std::pow(10.0, c.dbfs / 20.0));
    write_wav(d / "in.wav", x, x, c.rate);
    const HostRun r = kst_host("kst:limiter", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                                  " --set ceiling_db=0 --meters " + d / "m.jsonl");
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::vector<json> lines = read_lines(d / "m.jsonl");
    ASSERT_FALSE(lines.empty());
    const json& last = lines.back();
    EXPECT_EQ(last["frame"], 4 * c.rate);
    EXPECT_NEAR(last["words"][2].get<double>(), c.lufs, 0.1) << c.rate << " Hz, momentary";
    EXPECT_NEAR(last["words"][3].get<double>(), c.lufs, 0.1) << c.rate << " Hz, short-term";
    // Nothing limited: the true peak word shows the tone's own peak.
    EXPECT_NEAR(last["words"][4].get<double>(), c.dbfs, 0.1) << c.rate;
  }
}

}  // namespace
