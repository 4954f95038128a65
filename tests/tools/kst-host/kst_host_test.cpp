// The plug-in layer as a DAW sees it: build/KestruneTest.clap driven by build/kst-host.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/clap/clap.h"
#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"


namespace {

using namespace host_run;

// The selector passed to kst_host decides which row the module publishes, so the same file can
// answer as a different plug-in in each test. This test checks the identity, parameters, ports and
// extensions, then the AUv2 and VST3 descriptions derived from the same row.
TEST(KstHostInfo, ATestRowListsExactlyOnePluginAndItsFacts) {
  const HostRun r = kst_host("kst:test-gain", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.out;
  const json& j = r.j;
  EXPECT_EQ(j["clap_version"], "1.2.10");
  // This has to be an ASSERT: the lines below index element 0, and operator[] on a const json does
  // not check that the element exists.
  ASSERT_EQ(j["plugins"].size(), 1u);
  EXPECT_EQ(j["plugins"][0]["id"], "kst:test-gain");
  EXPECT_EQ(j["plugins"][0]["vendor"], "Kestrune");
  EXPECT_EQ(j["plugins"][0]["features"][0], "audio-effect");
  EXPECT_FALSE(j["other_id_creates"].get<bool>());
  EXPECT_EQ(j["params"].size(), 3u);
  EXPECT_EQ(j["params"][0]["name"], "gain_db");
  EXPECT_EQ(j["params"][0]["default_text"], "0 dB");
  EXPECT_EQ(j["params"][2]["default_text"], "clean");
  for (const auto& p : j["params"]) EXPECT_TRUE(p["text_round_trip"].get<bool>()) << p["name"];
  EXPECT_EQ(j["audio_ports"]["inputs"].size(), 1u);
  EXPECT_EQ(j["audio_ports"]["outputs"][0]["channels"], 2);
  EXPECT_EQ(j["latency"], 0);
  // CLAP reads a tail of INT32_MAX or more as endless.
  EXPECT_EQ(j["tail"], 2147483647);
  // The test row is published in the community slot, so it has the community panel: the editor's
  // GUI, timer and fd extensions come with it.
  EXPECT_EQ(j["extensions"], json({"clap.audio-ports", "clap.note-ports", "clap.params", "clap.state", "clap.latency",
                                   "clap.tail", "clap.render", "clap.gui", "clap.timer-support",
                                   "clap.posix-fd-support"}));
  // A braced list of pairs that each start with a string becomes a JSON object, so this compares
  // two named fields and their order does not matter. The extensions list above becomes an array,
  // where order does matter.
  EXPECT_EQ(j["factories"]["auv2"]["plugins"][0], json({{"subtype", "TGan"}, {"type", "aufx"}}));
  EXPECT_EQ(j["factories"]["vst3"]["plugins"][0]["features"], "Fx|Tools");
  // Only the length is pinned: a 16-byte VST3 class id takes 32 hexadecimal characters.
  EXPECT_EQ(j["factories"]["vst3"]["plugins"][0]["component_id"].get<std::string>().size(), 32u);
  EXPECT_FALSE(j["factories"]["vst3"]["past_end"].get<bool>());
}

TEST(KstHostInfo, InstrumentsHaveNoAudioInputAndNoTail) {
  const HostRun r = kst_host("kst:test-synth", "info " + module());
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 0u);
  EXPECT_EQ(r.j["tail"], 0);
  // aumu is the Audio Unit type for instruments, where the gain row above answers aufx for
  // effects.
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aumu");
  EXPECT_EQ(r.j["plugins"][0]["features"][0], "instrument");
}

// Rows the devices round to whole numbers are published stepped, so that a host's automation
// moves in the steps the device plays; each reads back through info's text round trip.
TEST(KstHostInfo, WholeNumberRowsArePublishedStepped) {
  const struct {
    const char* row;
    const char* param;
    const char* text;
  } cases[] = {
      {"kst:vocoder", "root", "48 note"},   {"kst:vocoder", "bands", "20 bands"},
      {"kst:lumare", "register", "0 note"}, {"kst:lumare", "base_note", "48 note"},
      {"kst:lumare", "range_lo", "0 note"}, {"kst:lumare", "range_hi", "0 note"},
      {"kst:phaser", "stages", "6 stages"},
  };
  for (const auto& c : cases) {
    const HostRun r = kst_host(c.row, "info " + module());
    ASSERT_EQ(r.rc, 0) << c.row << r.err;
    // The parameter is looked up by name. Without this flag a renamed or dropped parameter would
    // skip every check in the loop and the case would pass unnoticed.
    bool found = false;
    for (const json& p : r.j["params"]) {
      if (p["name"] != c.param) continue;
      found = true;
      // Only the stepped bit is tested, so the row may carry other flags as well.
      EXPECT_TRUE(p["flags"].get<uint32_t>() & CLAP_PARAM_IS_STEPPED) << c.row << " " << c.param;
      EXPECT_EQ(p["default_text"], c.text) << c.row << " " << c.param;
      EXPECT_TRUE(p["text_round_trip"].get<bool>()) << c.row << " " << c.param << " " << p["round_trip_failures"];
    }
    EXPECT_TRUE(found) << c.row << " " << c.param;
  }
}

// Each effect answers its own tail at its defaults: its latency plus the ring-out of its state,
// never endless unless the output can go on forever; instruments and the note effect none.
TEST(KstHostInfo, EachEffectReportsItsOwnTail) {
  // The bounds are inclusive, so a row with 0.0 on both sides must report exactly zero. Reverb's
  // 2.6 to 2.8 s allows 124800 to 134400 frames at 48 kHz. An endless tail of 2147483647 frames
  // would come to about 44739 s and fail each upper bound here.
  const struct {
    const char* row;
    double lo_s, hi_s;  // the tail in seconds lies in [lo, hi]
  } cases[] = {
      {"kst:tremolo", 0.0, 0.0},      {"kst:pump", 0.0, 0.0},    {"kst:clipper", 0.001, 0.05},
      {"kst:eq", 0.5, 2.0},           {"kst:compressor", 0.5, 2.0}, {"kst:gate", 0.5, 2.0},
      {"kst:imager", 0.01, 0.2},      {"kst:limiter", 0.5, 2.0},  {"kst:reverb", 2.6, 2.8},
      {"kst:delay", 3.0, 6.0},        {"kst:shimmer", 8.0, 10.0}, {"kst:lumare", 0.0, 0.0},
      {"kst:synth", 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const HostRun r = kst_host(c.row, "info " + module());
    ASSERT_EQ(r.rc, 0) << c.row << r.err;
    const double tail = r.j["tail"].get<double>() / 48000.0;
    EXPECT_GE(tail, c.lo_s) << c.row;
    EXPECT_LE(tail, c.hi_s) << c.row;
    // The latency is part of the tail, so a tail shorter than the latency would let a host cut off
    // delayed sound. For the rows with no tail this also demands that they report no latency.
    EXPECT_GE(r.j["tail"].get<int64_t>(), r.j["latency"].get<int64_t>()) << c.row;
  }
  // A frozen shimmer holds its tail for good: endless, and finite again once thawed.
  Dir d;
  // The slash binds tighter than the plus, so the path inside the temporary directory is joined
  // before it is appended to the command line.
  const HostRun frozen = kst_host("kst:shimmer", "render " + module() + " --seconds 0.2 --set freeze=1 --out " + d / "o.wav");
  ASSERT_EQ(frozen.rc, 0) << frozen.err;
  EXPECT_EQ(frozen.j["tail"], 2147483647);
  // A setting without a time applies from the start, one with @0.1 a tenth of a second in. The
  // expected 3.02 s belongs to the decay of 2 s set at the thaw, and the tolerance of 0.01 s is
  // 480 frames.
  const HostRun thawed = kst_host("kst:shimmer", "render " + module() + " --seconds 0.2 --set freeze=1 --set freeze=0@0.1 --set decay_s=2@0.1 --out " + d / "o.wav");
  ASSERT_EQ(thawed.rc, 0) << thawed.err;
  EXPECT_NEAR(thawed.j["tail"].get<double>() / 48000.0, 3.02, 0.01);
}

TEST(KstHostInfo, WithoutASelectionTheModuleRefusesToStart) {
  // Any nonzero exit status passes, so the refusal is pinned but not its message. The product
  // module differs: the spread test below starts it with the same empty selector.
  EXPECT_NE(kst_host("", "info " + module()).rc, 0);
  EXPECT_NE(kst_host("kst:no-such-row", "info " + module()).rc, 0);
}

TEST(KstHostInfo, TheNativeStubRegistersThroughTheCommunityPath) {
  const HostRun r = kst_host("kst:test-stub", "info " + module());
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.j["plugins"][0]["name"], "Test Stub");
  EXPECT_EQ(r.j["plugins"][0]["features"], json({"audio-effect", "utility", "stereo"}));
  EXPECT_EQ(r.j["params"][0]["name"], "gain");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], "TStb");
}

TEST(KstHostRender, ParameterEventsSplitSubBlocksAtMultiplesOf16) {
  Dir d;
  // A constant input of 1.0 makes each output sample equal to the gain in force at that frame.
  std::vector<float> dc(4096, 1.0f);
  write_wav(d / "in.wav", dc, dc, 48000);
  // Frame 1037 is frame 13 of the third 512-frame block; frame 1573 is frame 37 of the fourth.
  const HostRun r = kst_host("kst:test-gain", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "out.wav" +
                                              " --set gain_db=-20@" + std::to_string(1037 / 48000.0) +
                                              " --set gain_db=-40@" + std::to_string(1573 / 48000.0));
  ASSERT_EQ(r.rc, 0);
  const auto out = read_left(d / "out.wav");
  ASSERT_EQ(out.size(), 4096u);
  // An event takes effect at the start of the 16-frame sub-block that holds it. Frame 1037 is 2 *
  // 512 + 13, and 13 rounds down to 0, so -20 dB (0.1) starts at 1024. Frame 1573 is 3 * 512 + 37,
  // and 37 rounds down to 32, so -40 dB (0.01) starts at 1568. The six decimals of to_string can
  // shift an event by a fraction of a frame, which stays inside the same sub-block.
  EXPECT_FLOAT_EQ(out[1023], 1.0f);
  EXPECT_NEAR(out[1024], 0.1f, 1e-6);
  EXPECT_NEAR(out[1567], 0.1f, 1e-6);
  EXPECT_NEAR(out[1568], 0.01f, 1e-6);
  EXPECT_EQ(r.j["thread_violations"], 0);
}

// The stub's gain is a plain factor, not decibels: 0.5 becomes 1.0 at a gain of 2. The change
// falls at 0.02 s, frame 960, and the samples read at 100 and 2000 lie well clear of it because
// random block sizes leave the exact switching frame open.
TEST(KstHostRender, ThroughTheCommunityStubTheGainReachesTheModule) {
  Dir d;
  std::vector<float> dc(2048, 0.5f);
  write_wav(d / "in.wav", dc, dc, 48000);
  const HostRun r = kst_host("kst:test-stub", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "out.wav" +
                                              " --set gain=2@0.02 --random-blocks");
  ASSERT_EQ(r.rc, 0);
  const auto out = read_left(d / "out.wav");
  EXPECT_FLOAT_EQ(out[100], 0.5f);
  EXPECT_FLOAT_EQ(out[2000], 1.0f);
}

TEST(KstHostRender, ALatencyChangeRestartsThePluginAndDelaysAClick) {
  Dir d;
  // Clicks stand 4800 frames apart from frame 100 on, so the sixth is at 5 * 4800 + 100 = 24100.
  // That is long after the latency change at frame 480, which leaves the restart time to settle.
  auto clicks = testing_support::click_train(48000, 4800, 1.0f, 100);
  write_wav(d / "in.wav", clicks, clicks, 48000);
  const HostRun r = kst_host("kst:test-gain", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "out.wav" +
                                              " --set latency=48@0.01");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.j["restarts"], 1);
  EXPECT_EQ(r.j["latency"], 48);
  const auto out = read_left(d / "out.wav");
  // The click at 0.5 s + 100 samples comes out 48 samples later.
  EXPECT_FLOAT_EQ(out[24000 + 100 + 48], 1.0f);
  // The undelayed position must be silent, otherwise a dry copy mixed with the delayed click would
  // pass.
  EXPECT_FLOAT_EQ(out[24000 + 100], 0.0f);
}

TEST(KstHostRender, StateSaveLoadSaveIsByteIdentical) {
  Dir d;
  // Both values differ from the defaults, so the second run, which sets nothing itself, can only
  // match by restoring them from the file.
  const HostRun a = kst_host("kst:test-gain", "render " + module() + " --seconds 0.1 --out " + d / "a.wav" +
                                              " --set gain_db=-7.25 --set mode=1 --state-out " + d / "a.json");
  ASSERT_EQ(a.rc, 0);
  const HostRun b = kst_host("kst:test-gain", "render " + module() + " --seconds 0.1 --out " + d / "b.wav" + " --state-in " +
                                              d / "a.json" + " --state-out " + d / "b.json");
  ASSERT_EQ(b.rc, 0);
  EXPECT_EQ(slurp(d / "a.json"), slurp(d / "b.json"));
  // Equal files alone would not show that the parameter was saved, since both could lack it. The
  // search text has no space after the colon, so it also pins the compact JSON form.
  EXPECT_NE(slurp(d / "a.json").find(R"("gain_db":-7.25)"), std::string::npos);
  // Offline rendering switches the build and changes nothing else.
  const HostRun off = kst_host("kst:test-gain", "render " + module() + " --seconds 0.1 --offline --out " + d / "c.wav" +
                                                   " --state-in " + d / "a.json" + " --state-out " + d / "c.json");
  ASSERT_EQ(off.rc, 0);
  EXPECT_EQ(slurp(d / "a.json"), slurp(d / "c.json"));
  // The JSON is cut off after the params key. The stream is a temporary, so the file is flushed
  // and closed at the end of this statement, before the host opens it.
  std::ofstream(d / "bad.json") << R"({"format":1,"params":)";
  EXPECT_NE(kst_host("kst:test-gain", "render " + module() + " --seconds 0.1 --out " + d / "c.wav" + " --state-in " + d / "bad.json").rc, 0);
}

TEST(KstHostRender, RandomAudioAndRandomParameterEventsAt44100StayClean) {
  Dir d;
  auto l = testing_support::noise(44100, 7, 4.0), r = testing_support::noise(44100, 8, 4.0);
  // A single NaN in the input must not reach the output or linger in the plug-in's state, as the
  // nonfinite count of 0 below demands.
  l[100] = std::nanf("");
  write_wav(d / "in.wav", l, r, 44100);
  // The fixed seed makes a failure repeatable with the same build.
  std::mt19937 rng(3);
  std::string sets;
  // The three names take turns over 200 events spread across the one second of input. The values
  // reach 1e4 either way: taken literally, a gain of 10000 dB is a factor of 10^500, far beyond a
  // float, so a finite output needs a bound somewhere on the way.
  const char* names[] = {"gain_db", "latency", "mode"};
  for (int i = 0; i < 200; ++i)
    sets += " --set " + std::string(names[i % 3]) + "=" + std::to_string(std::uniform_real_distribution<>(-1e4, 1e4)(rng)) +
            "@" + std::to_string(std::uniform_real_distribution<>(0, 1)(rng));
  for (const char* sel : {"kst:test-gain", "kst:test-stub"}) {
    // The stub runs without the events because its parameter is called gain, and the host rejects
    // a --set for a name the plug-in lacks.
    const HostRun run = kst_host(sel, "render " + module() + " --in " + d / "in.wav" + " --out " + d / "out.wav" +
                                      " --random-blocks --block 777" + (std::string(sel) == "kst:test-gain" ? sets : ""));
    ASSERT_EQ(run.rc, 0) << sel;
    EXPECT_EQ(run.j["nonfinite"], 0) << sel;
    EXPECT_EQ(run.j["subnormal"], 0) << sel;
    EXPECT_EQ(run.j["thread_violations"], 0) << sel;
  }
}

TEST(KstHostRender, InconsistentNotesAndMidiAreTakenInStride) {
  Dir d;
  // The notes overlap on key 60, use key 200 above the MIDI limit of 127, and start key 62 at
  // velocity zero. The raw messages are a note-off before any note-on, a timing clock,
  // all-notes-off with a data byte over 127, and a note-on with both data bytes over 127.
  const HostRun r = kst_host("kst:test-synth", "render " + module() + " --seconds 0.5 --out " + d / "o.wav" +
                                               " --note 60@0.1:0.1 --note 60@0.12 --note 200@0.2 --note 62:0@0.3" +
                                               " --midi 803c00@0.05 --midi f80000@0.1 --midi b07bff@0.25 --midi 90ffff@0.3");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.j["nonfinite"], 0);
  // Silence would satisfy the check above, so the valid notes must still be heard.
  EXPECT_GT(r.j["peak"].get<double>(), 0.1);
}

TEST(KstHostRender, ANoteEffectSendsItsEventsAsMidi) {
  Dir d;
  const HostRun r = kst_host("kst:test-notes", "render " + module() + " --seconds 0.1 --out " + d / "o.wav" +
                                               " --note 60:0.5@0.01:0.02 --tempo 100");
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.j["midi_out"].size(), 4u);
  // Each entry is frame, status, key and velocity. The note at 0.01 s lands on frame 480, and
  // velocity 0.5 becomes 64, as 63.5 rounds up. The row adds a second note seven semitones higher,
  // and with a length of 0.02 s the first release falls on frame 1440.
  EXPECT_EQ(r.j["midi_out"][0], json({480, 0x90, 60, 64}));
  EXPECT_EQ(r.j["midi_out"][1], json({480, 0x90, 67, 64}));
  EXPECT_EQ(r.j["midi_out"][2][0], 1440);
  EXPECT_EQ(r.j["out_events"]["unsorted"], 0);
}

// The carried plug-in's spread is continuous: a host may set any value in its range, and a
// session saved by a fresh instance reopens with the same value and the same sound.
TEST(KstHostProduct, TheSpreadIsContinuousAndAReopenedSessionSoundsTheSame) {
  const std::string product = kBuild + "/Kestrune.clap";
  const HostRun info = kst_host("", "info " + product);
  ASSERT_EQ(info.rc, 0);
  // It stays null when no parameter has the name, which the is_object check turns into a failure
  // before any field is read.
  json spread;
  for (const auto& p : info.j["params"])
    if (p["name"] == "spread_oct") spread = p;
  ASSERT_TRUE(spread.is_object());
  EXPECT_EQ(spread["flags"].get<uint32_t>() & CLAP_PARAM_IS_STEPPED, 0u);
  EXPECT_EQ(spread["default"], 0.5);
  EXPECT_EQ(spread["default_text"], "0.5 octaves");

  Dir d;
  std::vector<float> l(24000), r(24000);
  const std::vector<float> clicks = testing_support::click_train(l.size(), 4000, 0.8f, 200);
  for (size_t i = 0; i < l.size(); ++i) {
    // The left channel peaks at no more than 0.8 + 0.2 = 1.0. The right one gets inverted, smaller
    // clicks and a slower sine, so the two channels carry different signals.
    l[i] = clicks[i] + 0.2f * std::sin(0.031f * float(i));
    r[i] = -0.6f * clicks[i] + 0.2f * std::sin(0.017f * float(i));
  }
  write_wav(d / "in.wav", l, r, 48000);
  const std::string render = "render " + product + " --in " + d / "in.wav";
  // No parameter is set here, so the saved file holds the state of a fresh instance.
  ASSERT_EQ(kst_host("", render + " --out " + d / "fresh.wav" + " --state-out " + d / "fresh.json").rc, 0);
  EXPECT_NE(slurp(d / "fresh.json").find(R"("spread_oct":0.5)"), std::string::npos) << slurp(d / "fresh.json");
  ASSERT_EQ(kst_host("", render + " --out " + d / "again.wav" + " --state-in " + d / "fresh.json" + " --state-out " +
                             d / "again.json").rc, 0);
  EXPECT_EQ(slurp(d / "again.json"), slurp(d / "fresh.json"));
  // The samples, not the files: the writer stamps its PEAK chunk with the time.
  for (int c : {0, 1}) {
    const auto fresh = read_channel(d / "fresh.wav", c), again = read_channel(d / "again.wav", c);
    // Both lengths are asserted first because memcmp reads fresh.size() samples from each buffer.
    ASSERT_EQ(fresh.size(), l.size());
    ASSERT_EQ(again.size(), l.size());
    // The comparison is bit for bit, stricter than comparing floats: even 0.0 against -0.0 would
    // fail.
    EXPECT_EQ(std::memcmp(fresh.data(), again.data(), fresh.size() * sizeof(float)), 0) << "channel " << c;
  }

  // 1.4 is no whole or half octave, so a spread snapped to such steps would be saved as another
  // number.
  ASSERT_EQ(kst_host("", render + " --out " + d / "moved.wav" + " --set spread_oct=1.4 --state-out " + d / "moved.json").rc, 0);
  EXPECT_NE(slurp(d / "moved.json").find(R"("spread_oct":1.4)"), std::string::npos) << slurp(d / "moved.json");
}

// Each call has one thing wrong: no output file, an unknown parameter, a module that does not
// exist, an unknown command. Only the exit status is checked.
TEST(KstHostRender, BadArgumentsGiveAClearError) {
  EXPECT_NE(kst_host("kst:test-gain", "render " + module() + " --seconds 0.1").rc, 0);
  EXPECT_NE(kst_host("kst:test-gain", "render " + module() + " --seconds 0.1 --out /tmp/x.wav --set nope=1").rc, 0);
  EXPECT_NE(kst_host("kst:test-gain", "render /no/such/module.clap --seconds 0.1 --out /tmp/x.wav").rc, 0);
  EXPECT_NE(kst_host("kst:test-gain", "frobnicate " + module()).rc, 0);
}

}  // namespace

#include "clap-plugins/desc/def.h"
#include "engine/dsp/registry.h"

namespace {

// Every built-in row whose device is in this build, driven as a validator does: random audio
// at 44.1 kHz in random block sizes, every parameter moved to a random value at a random time.
TEST(KstHostRender, EveryBuiltInRowRendersCleanThroughTheLayer) {
  Dir d;
  // 22050 frames at 44.1 kHz last half a second, which is also the range of the random event times
  // below.
  auto l = testing_support::noise(22050, 11, 1.0), r = testing_support::noise(22050, 12, 1.0);
  write_wav(d / "in.wav", l, r, 44100);
  std::mt19937 rng(5);
  int rows = 0;
  for (const auto& def : desc::builtin_rows()) {
    const dsp::BuiltinInfo* info = dsp::builtin_info(def.device_id);
    // A row whose device is not registered in this build is skipped, not failed.
    if (!info) continue;
    ++rows;
    std::string sets;
    // Values are drawn from each parameter's own range, unlike the far wider one used for the test
    // gain above, so this exercises legal settings.
    for (const auto& p : info->params)
      sets += " --set " + std::string(p.name) + "=" +
              std::to_string(std::uniform_real_distribution<>(p.min, p.max)(rng)) + "@" +
              std::to_string(std::uniform_real_distribution<>(0, 0.5)(rng));
    const std::string id = "kst:" + std::string(def.device_id);
    const HostRun info_run = kst_host(id, "info " + module());
    ASSERT_EQ(info_run.rc, 0) << id;
    ASSERT_EQ(info_run.j["plugins"].size(), 1u);
    for (const auto& p : info_run.j["params"]) {
      EXPECT_TRUE(p["text_round_trip"].get<bool>()) << id << " " << p["name"];
      // An instance that has just been created must show each parameter at its published default.
      EXPECT_EQ(p["value"], p["default"]) << id << " " << p["name"];
    }
    // Every row gets the note, so that instruments have something to play; the state is saved
    // after all parameter moves.
    const HostRun run = kst_host(id, "render " + module() + " --in " + d / "in.wav" + " --out " + d / "out.wav" +
                                        " --random-blocks --block 600 --note 60@0.1:0.2 --state-out " + d / "s.json" + sets);
    ASSERT_EQ(run.rc, 0) << id;
    EXPECT_EQ(run.j["nonfinite"], 0) << id;
    EXPECT_EQ(run.j["subnormal"], 0) << id;
    EXPECT_EQ(run.j["thread_violations"], 0) << id;
    // This run sets nothing, so a value missing from the saved state would come back as its
    // default and change the second file. The short render also shows that processing leaves the
    // saved state alone.
    const HostRun again = kst_host(id, "render " + module() + " --seconds 0.05 --out " + d / "o2.wav" + " --state-in " +
                                          d / "s.json" + " --state-out " + d / "s2.json");
    ASSERT_EQ(again.rc, 0) << id;
    EXPECT_EQ(slurp(d / "s.json"), slurp(d / "s2.json")) << id;
  }
  // The count goes into the test report, where it shows how many rows were really exercised.
  RecordProperty("rows", rows);
}

}  // namespace
