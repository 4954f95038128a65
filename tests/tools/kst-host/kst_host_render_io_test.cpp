// What render carries beside the main audio: the MIDI a plug-in sends (--midi-out), a sidechain
// file on the sidechain port (--sidechain) and the device's meters after every block (--meters).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(KstHostRender, MidiOutListsTheEchoedNotesAtExactFramesWhateverTheBlocks) {
  Dir d;
  // Test Notes echoes every event and adds one a fifth higher.
  const std::string notes = " --note 60:0.5@0.01:0.02 --note 64@0.0371:0.001 --midi 903001@0.05";
  const json expected = json::array({
      json{{"frame", 480}, {"bytes", {0x90, 60, 64}}}, json{{"frame", 480}, {"bytes", {0x90, 67, 64}}},
      json{{"frame", 1440}, {"bytes", {0x80, 60, 0}}}, json{{"frame", 1440}, {"bytes", {0x80, 67, 0}}},
      json{{"frame", 1781}, {"bytes", {0x90, 64, 127}}}, json{{"frame", 1781}, {"bytes", {0x90, 71, 127}}},
      json{{"frame", 1829}, {"bytes", {0x80, 64, 0}}}, json{{"frame", 1829}, {"bytes", {0x80, 71, 0}}},
      json{{"frame", 2400}, {"bytes", {0x90, 48, 1}}}, json{{"frame", 2400}, {"bytes", {0x90, 55, 1}}},
  });
  for (const std::string blocks : {"", " --block 64", " --random-blocks --seed 3", " --random-blocks --seed 9 --block 97"}) {
    const HostRun r = kst_host("kst:test-notes", "render " + module() + " --seconds 0.1 --out " + d / "o.wav" + notes +
                                                    " --midi-out " + d / "m.jsonl" + blocks);
    ASSERT_EQ(r.rc, 0) << blocks << r.err;
    const std::vector<json> lines = read_lines(d / "m.jsonl");
    EXPECT_EQ(json(lines), expected) << blocks;
    // Each line is exactly {"frame": F, "bytes": [...]}, in that order.
    ASSERT_FALSE(lines.empty());
    const std::string text = slurp(d / "m.jsonl");
    EXPECT_EQ(text.substr(0, text.find('\n')), R"({"frame":480,"bytes":[144,60,64]})");
  }
}

// kst:compressor with its sidechain switched on: a quiet main input (a 0.1 sine, at the
// threshold) under a loud key (a 0.5 square, 13.98 dB over a -20 dB threshold at 4:1, hard knee)
// is turned down by 13.98 x 3/4 = 10.49 dB; the key alone decides.
TEST(KstHostRender, ACompressorWithItsSidechainOnFollowsTheKeyFileAndItsMetersShowIt) {
  Dir d;
  const int rate = 48000;
  const auto main = testing_support::sine(440, rate, rate, 0.1);
  const auto key = testing_support::square(100, rate, rate, 0.5);
  const std::vector<float> silent(size_t(rate), 0.0f);
  write_wav(d / "main.wav", main, main, rate);
  write_wav(d / "key.wav", key, key, rate);
  write_wav(d / "silent.wav", silent, silent, rate);
  const std::string base = "render " + module() + " --in " + d / "main.wav" + " --out " + d / "o.wav" +
                           " --set threshold_db=-20 --set ratio=4 --set knee_db=0 --set attack_ms=1 --set release_ms=50";
  auto gain_db = [&](const std::string& extra) {
    const HostRun r = kst_host("kst:compressor", base + extra);
    EXPECT_EQ(r.rc, 0) << extra << r.err;
    const auto out = read_left(d / "o.wav");
    return testing_support::to_db(testing_support::rms(out, rate / 2) / testing_support::rms(main, rate / 2));
  };
  const double expected = -(20.0 * std::log10(0.5) + 20.0) * 0.75;  // -10.485 dB
  EXPECT_NEAR(gain_db(" --set sc_external=1 --sidechain " + d / "key.wav" + " --meters " + d / "m.jsonl"), expected, 0.1);
  // No key file, or a silent one: the key is silence, and nothing is turned down.
  EXPECT_NEAR(gain_db(" --set sc_external=1"), 0.0, 0.01);
  EXPECT_NEAR(gain_db(" --set sc_external=1 --sidechain " + d / "silent.wav"), 0.0, 0.01);
  // Switched off, the key file is ignored and the compressor hears its own (quiet) input.
  EXPECT_NEAR(gain_db(" --set sc_external=0 --sidechain " + d / "key.wav"), 0.0, 0.01);
  // A loud main input under a silent key is left alone too: the key decides, not the input.
  {
    const auto loud = testing_support::sine(440, rate, rate, 0.9);
    write_wav(d / "main.wav", loud, loud, rate);
    const HostRun r = kst_host("kst:compressor", base + " --set sc_external=1 --sidechain " + d / "silent.wav");
    ASSERT_EQ(r.rc, 0);
    EXPECT_NEAR(testing_support::to_db(testing_support::rms(read_left(d / "o.wav"), rate / 2) /
                                       testing_support::rms(loud, rate / 2)),
                0.0, 0.01);
    // With nothing routed the key is silence as well: the loud input does not key itself.
    const HostRun own = kst_host("kst:compressor", base + " --set sc_external=1");
    ASSERT_EQ(own.rc, 0);
    EXPECT_NEAR(testing_support::to_db(testing_support::rms(read_left(d / "o.wav"), rate / 2) /
                                       testing_support::rms(loud, rate / 2)),
                0.0, 0.01);
    // Switched off, the same loud input keys itself and is turned down.
    const HostRun off = kst_host("kst:compressor", base + " --set sc_external=0");
    ASSERT_EQ(off.rc, 0);
    EXPECT_LT(testing_support::to_db(testing_support::rms(read_left(d / "o.wav"), rate / 2) /
                                     testing_support::rms(loud, rate / 2)),
              -3.0);
  }

  // The meters of the keyed run: one line per 512-frame block, the gain reduction word settling
  // at the reduction the output shows, the key-level trace at the key's peak.
  const std::vector<json> lines = read_lines(d / "m.jsonl");
  ASSERT_EQ(lines.size(), size_t((rate + 511) / 512));
  EXPECT_EQ(lines[0]["frame"], 512);
  EXPECT_EQ(lines.back()["frame"], rate);
  for (const json& l : lines) {
    ASSERT_TRUE(l.is_object());
    ASSERT_EQ(l["words"].size(), 48u);
    ASSERT_GE(l["traces"].size(), 4u);
  }
  EXPECT_LT(lines[0]["words"][0].get<double>(), 10.49);
  for (size_t k = lines.size() / 2; k < lines.size(); ++k) {
    EXPECT_NEAR(lines[k]["words"][0].get<double>(), -expected, 0.05) << k;
    EXPECT_EQ(lines[k]["words"][1], 1.0) << k;  // the key is in use
    EXPECT_NEAR(lines[k]["traces"][3].get<double>(), 0.5, 1e-6) << k;
  }
}

// Noise at RMS 0.29 into a compressor at -40 dB, 10:1: keyed from itself (switch off) it falls to
// below RMS 0.03; with the switch on the key is the port's content, and a port left unconnected
// (flagged constant silence) or a silent file leaves the noise as it is, for every row with the
// switch. A key that alternates noise bursts and silent blocks gives the same output whether the
// host flags the silent blocks constant or not.
TEST(KstHostRender, ASwitchedOnSidechainKeysFromThePortsContentSilenceIncluded) {
  Dir d;
  const int rate = 48000;
  const auto noise = testing_support::noise(size_t(rate), 11, 0.5);
  const std::vector<float> silent(size_t(rate), 0.0f);
  std::vector<float> bursts(size_t(rate), 0.0f);
  const auto hits = testing_support::noise(size_t(rate), 12, 0.9);
  for (size_t i = 0; i < bursts.size(); ++i)
    if ((i / 512) % 2 == 0) bursts[i] = hits[i];
  write_wav(d / "in.wav", noise, noise, rate);
  write_wav(d / "silence.wav", silent, silent, rate);
  write_wav(d / "bursts.wav", bursts, bursts, rate);
  const double in_rms = testing_support::rms(noise, 0);
  const struct {
    const char* id;
    const char* set;
  } rows[] = {
      {"kst:compressor", " --set threshold_db=-40 --set ratio=10"},
      {"kst:gate", ""},
      {"kst:buscomp", ""},
      {"kst:multiband", ""},
      {"kst:pump", " --set trigger=1 --set depth=1"},
  };
  for (const auto& row : rows) {
    const std::string base = "render " + module() + " --in " + d / "in.wav" + row.set;
    auto rms = [&](const std::string& extra) {
      const HostRun r = kst_host(row.id, base + extra + " --out " + d / "o.wav");
      EXPECT_EQ(r.rc, 0) << row.id << extra << r.err;
      return r.j.value("rms", -1.0);
    };
    auto render = [&](const std::string& extra, const std::string& out) {
      const HostRun r = kst_host(row.id, base + extra + " --out " + d / out);
      EXPECT_EQ(r.rc, 0) << row.id << extra << r.err;
      return std::make_pair(read_channel(d / out, 0), read_channel(d / out, 1));
    };
    const double off = rms(" --set sc_external=0"), unrouted = rms(" --set sc_external=1"),
                 silence = rms(" --set sc_external=1 --sidechain " + d / "silence.wav");
    EXPECT_DOUBLE_EQ(unrouted, silence) << row.id;
    EXPECT_NE(off, unrouted) << row.id << ": keyed from its own input";
    if (std::string(row.id) == "kst:compressor") {
      EXPECT_LT(off, 0.03);  // keyed from itself, turned down by about 24 dB
      EXPECT_NEAR(silence, in_rms, 0.002);
    }
    const std::string keyed = " --set sc_external=1 --sidechain " + d / "bursts.wav";
    EXPECT_EQ(render(keyed, "plain.wav"), render(keyed + " --flag-silence", "flagged.wav")) << row.id;
  }
}

TEST(KstHostRender, ASidechainFileNeedsAPortAndTheRendersRate) {
  Dir d;
  const auto x = testing_support::sine(440, 44100, 4410, 0.5);
  write_wav(d / "sc.wav", x, x, 44100);
  const HostRun no_port = kst_host("kst:test-gain", "render " + module() + " --rate 44100 --seconds 0.1 --out " + d / "o.wav" +
                                                        " --sidechain " + d / "sc.wav");
  EXPECT_EQ(no_port.rc, 2);
  EXPECT_NE(no_port.err.find("no sidechain input"), std::string::npos) << no_port.err;
  const HostRun rate = kst_host("kst:compressor", "render " + module() + " --seconds 0.1 --out " + d / "o.wav" +
                                                      " --sidechain " + d / "sc.wav");
  EXPECT_EQ(rate.rc, 1);
  EXPECT_NE(rate.err.find("44100 Hz"), std::string::npos) << rate.err;
  // The test key device passes what reaches its sidechain port: the file, then silence past its end.
  const HostRun key = kst_host("kst:test-key", "render " + module() + " --rate 44100 --seconds 0.2 --out " + d / "o.wav" +
                                                   " --sidechain " + d / "sc.wav" + " --random-blocks --set sc_external=1");
  ASSERT_EQ(key.rc, 0) << key.err;
  const auto out = read_left(d / "o.wav");
  ASSERT_EQ(out.size(), 8820u);
  for (size_t i = 0; i < x.size(); i += 97) EXPECT_FLOAT_EQ(out[i], x[i]) << i;
  EXPECT_EQ(testing_support::peak(out, 4410), 0.0);
}

}  // namespace
