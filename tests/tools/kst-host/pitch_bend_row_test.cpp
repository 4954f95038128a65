// Pitch bend's two data bytes from the host's --midi text to the sound and back out: the basic
// synth's row sounds a held A4 bent by (msb x 128 + lsb - 8192) / 8192 of two semitones, and the
// chord device's row sends a bend on with its bytes in the order they came.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/pitch.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(PitchBendRows, TheHostsBendBytesReachTheSynthAndPassTheChordDevice) {
  Dir d;
  // lsb 0x40, msb 0x50: +0.2578 of the range; the bytes the other way round would be +0.0117.
  const HostRun r = kst_host("kst:synth", "render " + module() + " --seconds 1 --out " + d / "o.wav" +
                                              " --set wave=2 --midi e04050@0 --note 69:1@0.01:0.9");
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::vector<float> l = read_left(d / "o.wav");
  const double want = 440.0 * std::exp2(2.0 * ((0x50 * 128.0 + 0x40 - 8192.0) / 8192.0) / 12.0);
  EXPECT_NEAR(testing_support::peak_hz(l, 9600, 43200, 430.0, 470.0, 48000.0), want, 0.3);

  const HostRun c = kst_host("kst:lumare", "render " + module() + " --seconds 0.3 --out " + d / "c.wav" +
                                               " --midi e21150@0.1 --midi-out " + d / "m.jsonl");
  ASSERT_EQ(c.rc, 0) << c.err;
  bool seen = false;
  for (const json& line : read_lines(d / "m.jsonl"))
    if (line["bytes"][0] == 0xE2) {
      EXPECT_EQ(line["bytes"][1], 0x11);
      EXPECT_EQ(line["bytes"][2], 0x50);
      seen = true;
    }
  EXPECT_TRUE(seen);
}

// The synth's limit below half the rate with the host's bend, rendered at 8 kHz (limit 3600
// Hz): G#7 (3322 Hz) sounds, bent up two semitones (3729 Hz) it is silent; A#7 (3729 Hz, between
// the limit and half the rate) is silent, bent down two semitones it sounds.
TEST(PitchBendRows, TheSynthsLimitBelowHalfTheRateHoldsWithTheHostsBend) {
  struct Case {
    int key;
    const char* bend;  // the bend message's hex bytes: status, lsb, msb (e00040 centred)
    bool sounds;
  };
  for (const Case& c : {Case{104, "e00040", true}, Case{104, "e07f7f", false}, Case{106, "e00040", false},
                        Case{106, "e00000", true}}) {
    Dir d;
    const HostRun r = kst_host("kst:synth", "render " + module() + " --rate 8000 --seconds 0.5 --out " + d / "o.wav" +
                                                " --midi " + c.bend + "@0 --note " + std::to_string(c.key) + ":1@0.01:0.4");
    ASSERT_EQ(r.rc, 0) << r.err;
    float peak = 0.0f;
    for (float v : read_left(d / "o.wav")) peak = std::max(peak, std::fabs(v));
    if (c.sounds)
      EXPECT_GT(peak, 0.01f) << c.key << " " << c.bend;
    else
      EXPECT_EQ(peak, 0.0f) << c.key << " " << c.bend;
  }
}

}  // namespace
