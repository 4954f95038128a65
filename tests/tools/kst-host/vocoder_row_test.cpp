// The vocoder's plug-in row "Ostr" as a host sees it: an audio effect without latency whose second
// input is the "Carrier" and which has no "sc_external" switch; MIDI notes from the host set the
// pitch of its own carrier (octave shift included), the Carrier input speaks instead when chosen
// and routed (the synth plays while nothing is), and the workstation's "vocoder" command is not
// answered in the plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/dsp/vocoder/vowel.h"
#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

constexpr int kRate = 48000;

// The period of `x` from `from` on, 60 Hz to 1 kHz, as a frequency: the shortest lag whose
// normalised autocorrelation is a peak within 5 % of the strongest.
double pitch_hz(const std::vector<float>& x, size_t from, size_t len) {
  const size_t lo = kRate / 1000, hi = kRate / 60;
  std::vector<double> r(hi + 2, 0.0);
  double best = 0.0;
  for (size_t lag = lo; lag <= hi + 1; ++lag) {
    double num = 0, a = 0, b = 0;
    for (size_t i = from; i < from + len; ++i) {
      num += double(x[i]) * x[i + lag];
      a += double(x[i]) * x[i];
      b += double(x[i + lag]) * x[i + lag];
    }
    r[lag] = num / std::sqrt(a * b + 1e-30);
    if (lag <= hi) best = std::max(best, r[lag]);
  }
  for (size_t lag = lo + 1; lag <= hi; ++lag)
    if (r[lag] >= 0.95 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) return double(kRate) / double(lag);
  return 0.0;
}

TEST(VocoderRow, IsAnEffectWithTheCarrierAsItsAlwaysTakenSecondInput) {
  const HostRun r = kst_host("kst:vocoder", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["latency"], 0);
  EXPECT_EQ(r.j["plugins"][0]["name"], "Ostrel");
  EXPECT_EQ(r.j["plugins"][0]["features"], json::parse(R"(["audio-effect", "vocoder", "filter", "stereo"])"));
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], "Ostr");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx");
  ASSERT_EQ(r.j["audio_ports"]["inputs"].size(), 2u);
  EXPECT_EQ(r.j["audio_ports"]["inputs"][1]["name"], "Carrier");
  ASSERT_EQ(r.j["params"].size(), 28u);
  EXPECT_EQ(r.j["params"][0]["name"], "carrier");
  EXPECT_EQ(r.j["params"][27]["name"], "output_db");
  for (const auto& p : r.j["params"]) EXPECT_NE(p["name"], "sc_external");
}

TEST(VocoderRow, HostNotesSetTheCarriersPitch) {
  Dir d;
  const auto voice = vocoder_test::steady_vowel(50, size_t(kRate));  // the voice sings D3
  write_wav(d / "in.wav", voice, voice, kRate);
  const struct {
    int octave;
    double note;  // what sounds
  } cases[] = {{0, 57}, {1, 69}, {-1, 45}};
  for (const auto& c : cases) {
    const HostRun r = kst_host("kst:vocoder", "render " + module() + " --in " + d / "in.wav" + " --out " +
                                                  d / "o.wav" + " --meters " + d / "m.jsonl" +
                                                  " --set notes=2 --set octave=" + std::to_string(c.octave) +
                                                  " --note 57:0.8@0.1:0.8");
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto lines = read_lines(d / "m.jsonl");
    ASSERT_GT(lines.size(), 60u);
    const auto& held = lines[lines.size() / 2]["words"];  // half a second in: the key is down
    EXPECT_EQ(held[2], c.note) << c.octave;
    EXPECT_EQ(held[3], double(1 << 9)) << c.octave;  // A
    EXPECT_EQ(held[8], 0.0);
    const auto out = read_left(d / "o.wav");
    ASSERT_EQ(out.size(), voice.size());
    const double want = 440.0 * std::exp2((c.note - 69.0) / 12.0);
    EXPECT_NEAR(pitch_hz(out, size_t(0.4 * kRate), 4800) / want, 1.0, 0.03) << c.octave;
    // Released at 0.9 s: the carrier has faded by the end.
    EXPECT_EQ(lines.back()["words"][2], 0.0);
  }
}

TEST(VocoderRow, TheCarrierInputSpeaksWhenChosen) {
  Dir d;
  const auto voice = vocoder_test::steady_vowel(50, size_t(kRate));
  write_wav(d / "in.wav", voice, voice, kRate);
  const auto pad = testing_support::sine(330.0, kRate, size_t(kRate), 0.5);
  write_wav(d / "pad.wav", pad, pad, kRate);
  const HostRun r = kst_host("kst:vocoder", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                                " --meters " + d / "m.jsonl" + " --sidechain " + d / "pad.wav" +
                                                " --set carrier=1 --set noise=0 --set consonants=0");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto lines = read_lines(d / "m.jsonl");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["words"][8], 1.0);
  const auto out = read_left(d / "o.wav");
  EXPECT_GT(testing_support::rms(out, size_t(kRate) / 2), 1e-3);
  EXPECT_NEAR(pitch_hz(out, size_t(0.5 * kRate), 4800) / 330.0, 1.0, 0.03);
}

// With the carrier set to the sidechain and nothing routed to the Carrier port (kst-host flags
// its silent buffer constant, as a host does for an unconnected input), the synth plays exactly
// as with the carrier set to the synth, and meter word 8 stays 0 throughout.
TEST(VocoderRow, WithNothingRoutedTheCarrierFallsBackToTheSynth) {
  Dir d;
  const auto voice = vocoder_test::steady_vowel(50, size_t(kRate));
  write_wav(d / "in.wav", voice, voice, kRate);
  auto run = [&](const std::string& set, const std::string& name) {
    const HostRun r = kst_host("kst:vocoder", "render " + module() + " --in " + d / "in.wav" + " --out " + d / name +
                                                  " --meters " + d / (name + ".jsonl") + set);
    EXPECT_EQ(r.rc, 0) << set << r.err;
    return read_left(d / name);
  };
  const auto synth = run(" --set carrier=0", "synth.wav");
  const auto fallback = run(" --set carrier=1", "fallback.wav");
  ASSERT_EQ(synth.size(), voice.size());
  ASSERT_EQ(fallback.size(), voice.size());
  EXPECT_GT(testing_support::rms(synth, size_t(kRate) / 2), 0.1);
  for (size_t i = 0; i < synth.size(); ++i) ASSERT_EQ(fallback[i], synth[i]) << i;
  const auto lines = read_lines(d / "fallback.wav.jsonl");
  ASSERT_GT(lines.size(), 60u);
  for (const auto& l : lines) ASSERT_EQ(l["words"][8], 0.0) << l;
}

TEST(VocoderRow, TheVocoderCommandLivesInTheWorkstation) {
  const HostRun r = kst_host("kst:vocoder", "command " + module() + " vocoder '{}'");
  EXPECT_EQ(r.j["error"], "That lives in Kestrune") << r.out << r.err;
}

}  // namespace
