// The analog synth's plug-in row as a host sees it: an instrument with a note input, stereo
// output, 195 parameters and 24 samples of latency at every rate, playing in tune and, with the
// sequencer on, on the host's grid; and renders through the host as the earlier evaluation did.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pitch.h"
#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

TEST(ZorvikRow, IsAnInstrumentWith195ParametersAndLatency24) {
  const HostRun r = kst_host("kst:zorvik", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["latency"], 24);
  EXPECT_EQ(r.j["params"].size(), 195u);
  EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 0u);
  EXPECT_EQ(r.j["audio_ports"]["outputs"].size(), 1u);
  EXPECT_EQ(r.j["audio_ports"]["outputs"][0]["channels"], 2);
  EXPECT_EQ(r.j["note_ports"]["inputs"].size(), 1u);
  EXPECT_EQ(r.j["plugins"][0]["features"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], "Zorv");
  Dir d;
  for (const char* rate : {"44100", "96000"}) {
    const HostRun x = kst_host("kst:zorvik", "render " + module() + " --seconds 0.2 --rate " + rate + " --out " +
                                                 d / "o.wav" + " --note 60:0.8@0:0.1");
    ASSERT_EQ(x.rc, 0) << x.err;
    EXPECT_EQ(x.j["latency"], 24) << rate;
  }
}

TEST(ZorvikRow, AHeldA4IsAt440HzAndTheSameOnBothSides) {
  Dir d;
  const HostRun r = kst_host("kst:zorvik", "render " + module() + " --seconds 1.5 --out " + d / "o.wav" +
                                               " --set age=0 --set mix_osc2=0 --note 69:0.8@0:1.4");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto l = read_left(d / "o.wav"), rr = read_channel(d / "o.wav", 1);
  ASSERT_EQ(l.size(), 72000u);
  EXPECT_NEAR(testing_support::peak_hz(l, 4800, 52800, 400, 480, 48000), 440.0, 0.1);
  EXPECT_EQ(l, rr);
  EXPECT_GT(testing_support::peak(l, 4800, 52800), 0.2);
  EXPECT_LE(testing_support::peak(l), 1.0);
}

TEST(ZorvikRow, SequencerStepsFallOnTheHostsGrid) {
  // 1/16 at 120 BPM and 48 kHz: a step every 6000 samples from song position 0; a key at 0.1 s
  // (sample 4800) waits for the step at 6000.
  Dir d;
  const HostRun r = kst_host("kst:zorvik", "render " + module() + " --seconds 0.5 --tempo 120 --out " + d / "o.wav" +
                                               " --set seq_on=1 --set seq_gate=0.05 --set aenv_attack_ms=0"
                                               " --set aenv_release_ms=1 --set mix_osc1=0 --set mix_osc2=0"
                                               " --set mix_noise=1 --set cutoff=20000 --note 60:0.8@0.1:0.35");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto l = read_left(d / "o.wav");
  std::vector<size_t> starts;
  size_t zeros = 200;
  for (size_t i = 0; i < l.size(); ++i) {
    if (l[i] == 0.0f) {
      ++zeros;
      continue;
    }
    if (zeros >= 200) starts.push_back(i);
    zeros = 0;
  }
  EXPECT_EQ(starts, (std::vector<size_t>{6000, 12000, 18000}));
}

TEST(ZorvikRow, RendersTheEarlierEvaluationsFloatsThroughTheHost) {
  // A looping filter envelope at high resonance (the cutoff moving at every oversampled step),
  // its depth, the cutoff and the resonance moved while notes come and go, at three block
  // patterns; the hashes are of the earlier evaluation's renders of the same commands.
  struct Case {
    const char* blocks;
    uint64_t hash;
  };
  const Case cases[] = {{" --block 512", 0x71f3108da4e1add3ull},
                        {" --block 64", 0x71f3108da4e1add3ull},
                        {" --random-blocks --block 7 --seed 3", 0x9419751f0837aabbull}};
  Dir d;
  for (const Case& c : cases) {
    const HostRun r = kst_host(
        "kst:zorvik", "render " + module() + " --seconds 1.5 --out " + d / "o.wav" + c.blocks +
                          " --set resonance=0.95 --set env_amount=1 --set fenv_attack_ms=0 --set fenv_decay_ms=150"
                          " --set fenv_sustain=0 --set fenv_loop=1 --set cutoff=200 --set cutoff=3000@0.5"
                          " --set resonance=1@0.8 --set env_amount=0.3@1.1 --note 57:0.8@0.01:0.5"
                          " --note 64:0.6@0.3:0.6 --note 48:1@0.9:0.5");
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto l = read_left(d / "o.wav"), rr = read_channel(d / "o.wav", 1);
    ASSERT_EQ(l.size(), 72000u);
    EXPECT_GT(testing_support::peak(l), 0.1) << c.blocks;
    const uint64_t h = testing_support::bits_hash(l, rr);
    EXPECT_EQ(h, c.hash) << c.blocks;
    if (h != c.hash) std::printf("%s renders 0x%016llxull\n", c.blocks, (unsigned long long)h);
  }
}

}  // namespace
