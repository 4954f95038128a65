// kst:limiter as a host drives it: the loudness words its meters show for the EBU Tech 3341
// stereo 1 kHz tones, at the input file's rate, and its editor's readouts before any audio ran.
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

// Opened with no audio running (offscreen: the instance is active but processes nothing) the
// readouts show the dash, not the 0 of words never written: at a ceiling of -12 dB a 0.0 dBTP
// reading would be drawn in the over colour on both true-peak rows. Pictures at the default, a
// narrow and the smallest size are kept.
TEST(KstHostLimiter, TheEditorReadsTheDashBeforeTheFirstBlock) {
  for (const char* size : {"820x502", "700x440", "480x300"}) {
    SCOPED_TRACE(size);
    const std::string png = artefact(std::string("limiter_no_audio_") + size + ".png");
    fs::remove(png);
    const HostRun r =
        gui("kst:limiter", "--offscreen --frames 4 --set ceiling_db=-12 --size " + std::string(size) + " --png " + png,
            {.window = false});
    ASSERT_EQ(r.rc, 0) << r.err;
    const Picture p(png);
    ASSERT_FALSE(p.empty());
    // The readout column lies in the right third of the panel, above the knob strip.
    EXPECT_EQ(p.count(0xE05545, p.w * 2 / 3, 0, p.w, p.h * 2 / 3, 8), 0u) << "a true peak reads over the ceiling";
  }
}

}  // namespace
