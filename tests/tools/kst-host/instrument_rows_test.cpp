// The basic synth's, the drum kit's and the slicer's plug-in rows as a host sees them: instruments with note
// input, no audio input and no latency, playing the notes a host sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(InstrumentRows, AreInstrumentsWithNoteInputAndNoLatency) {
  const struct {
    const char* select;
    const char* code;
    // An exact count, so adding or removing a parameter on a device means changing its row here.
    size_t params;
    std::vector<std::string> features;
  } rows[] = {
      {"kst:synth", "Bsyn", 8, {"instrument", "synthesizer", "stereo"}},
      {"kst:drums", "Drum", 12, {"instrument", "drum-machine", "drum", "stereo"}},
      {"kst:pelkin", "Plkn", 30, {"instrument", "sampler", "stereo"}},
  };
  // Each row gets its own host run with its own selector, which is why index 0 is read from the
  // plug-in lists below.
  for (const auto& row : rows) {
    const HostRun r = kst_host(row.select, "info " + module());
    // A failed run ends the whole test, later rows included; the EXPECTs below report and carry
    // on.
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.j["latency"], 0) << row.select;
    EXPECT_EQ(r.j["params"].size(), row.params) << row.select;
    EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 0u) << row.select;
    EXPECT_EQ(r.j["note_ports"]["inputs"].size(), 1u) << row.select;
    // Vectors compare element by element, so the order of the features counts too.
    EXPECT_EQ(r.j["plugins"][0]["features"].get<std::vector<std::string>>(), row.features) << row.select;
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], row.code);
    // The Audio Unit type of an instrument; an effect would be "aufx".
    EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aumu");
  }
}

TEST(InstrumentRows, ASustainedSineThroughTheHostHasItsLevel) {
  Dir d;
  const HostRun r = kst_host("kst:synth", "render " + module() + " --seconds 1.5 --out " + d / "o.wav" +
                                              " --set wave=2 --note 57:1@0:0.8");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto l = read_left(d / "o.wav"), rr = read_channel(d / "o.wav", 1);
  // At 48 kHz this window is 0.5 s to 0.79 s, after the attack and just before the note-off at 0.8
  // s (sample 38400). The 0.5 % tolerance accepts about 0.1749 to 0.1767.
  EXPECT_NEAR(testing_support::peak(l, 24000, 38000), 0.1758, 0.1758 * 0.005);
  EXPECT_EQ(l, rr);
  EXPECT_EQ(testing_support::peak(l, 55200), 0.0);  // 0.7 falls below 1e-4 in 321 ms, then exact zeros
}

TEST(InstrumentRows, TheDrumKitPlaysMappedKeysOnly) {
  Dir d;
  const HostRun kick = kst_host("kst:drums", "render " + module() + " --seconds 0.5 --out " + d / "k.wav" +
                                                 " --note 35:0.5@0.1:0.1");
  ASSERT_EQ(kick.rc, 0) << kick.err;
  const auto k = read_left(d / "k.wav");
  // The note starts at 0.1 s, sample 4800 at 48 kHz, so any sound before that would be an early
  // start.
  EXPECT_EQ(testing_support::peak(k, 0, 4800), 0.0);
  EXPECT_GT(testing_support::peak(k, 4800), 0.05);
  // Full velocity, so silence can only mean that key 52 has no drum.
  const HostRun none = kst_host("kst:drums", "render " + module() + " --seconds 0.5 --out " + d / "n.wav" +
                                                 " --note 52:1@0.1:0.1");
  ASSERT_EQ(none.rc, 0) << none.err;
  EXPECT_EQ(testing_support::peak(read_left(d / "n.wav")), 0.0);
}

}  // namespace
