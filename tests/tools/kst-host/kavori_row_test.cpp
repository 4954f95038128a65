// The amp-capture device's plug-in row as a host sees it: an audio effect "Kavr" whose state is a
// rig. A flat "linear" rig is a level control; a rig carrying a NAM capture at another rate
// reports its bridge's latency and delays the tone by it; a capture too heavy for this machine's
// real-time budget loads and plays, and the load answer and the meters say so.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/kavori/cab/curve.h"
#include "engine/kavori/cab/min_phase.h"
#include "engine/kavori/params.h"
#include "engine/kavori/rig.h"
#include "engine/kavori/rig/derive.h"
#include "tests/support/kavori_earlier.h"
#include "tests/support/nam_fixtures.h"
#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

double rms_db(const std::vector<float>& y, size_t from, size_t to) {
  double s = 0;
  for (size_t i = from; i < to; ++i) s += double(y[i]) * y[i];
  return 10.0 * std::log10(s / double(to - from)) + 3.0103;  // a sine's peak level
}

kavori::Rig flat_linear() {
  kavori::Rig rig = kavori::Rig::starter(kavori::Instrument::Guitar, "linear");
  rig.cab_db.assign(60, 0.0f);
  rig.tight_hz = 15;
  rig.push_db = 0;
  rig.gain_db = 0;
  rig.level_db = -6;
  return rig;
}

HostRun render(const Dir& d, const kavori::Rig& rig, const std::string& extra, const std::string& out) {
  std::ofstream(d / "state.json") << nlohmann::json{{"format", 1}, {"id", "kst:kavori"}, {"params", nlohmann::json::object()},
                                          {"state", rig.to_state()}}
                                         .dump();
  return kst_host("kst:kavori", "render " + module() + " --in " + d / "in.wav" + " --out " + d / out +
                                    " --state-in " + d / "state.json" + extra);
}

TEST(KavoriRow, IsAnEffectWithItsTenKnobs) {
  const HostRun r = kst_host("kst:kavori", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["latency"], 0);
  ASSERT_EQ(r.j["params"].size(), 10u);
  EXPECT_EQ(r.j["params"][0]["name"], "gain");
  EXPECT_EQ(r.j["params"][9]["name"], "ab");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], "Kavr");
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["type"], "aufx");
}

TEST(KavoriRow, AFlatRigIsALevelAndACaptureAtAnotherRateIsDelayed) {
  Dir d;
  const int rate = 48000;
  const auto x = testing_support::sine(1000, rate, size_t(rate), std::pow(10.0, -12.0 / 20.0));
  write_wav(d / "in.wav", x, x, rate);

  const HostRun plain = render(d, flat_linear(), "", "plain.wav");
  ASSERT_EQ(plain.rc, 0) << plain.err;
  const auto y = read_left(d / "plain.wav");
  ASSERT_EQ(y.size(), x.size());
  EXPECT_NEAR(rms_db(y, 4800, 48000), -18.0, 0.03);
  const HostRun trimmed = render(d, flat_linear(), " --set input_db=6", "trim.wav");
  ASSERT_EQ(trimmed.rc, 0) << trimmed.err;
  EXPECT_NEAR(rms_db(read_left(d / "trim.wav"), 4800, 48000), -12.0, 0.03);

  // One tap of 0.5 in place of the level: the same -18 dB.
  auto capture = [](double capture_rate) {
    auto c = kavori::nam::Capture::parse(
        R"({"architecture":"Linear","config":{"receptive_field":1},"weights":[0.5]})", "/caps/half.nam");
    c->sample_rate = capture_rate;
    kavori::Rig rig = kavori::Rig::from_nam(*c, kavori::Instrument::Guitar, kavori::CabChoice::Off);
    rig.level_db = 0;  // the network's half alone, not the levelled loudness
    return rig;
  };
  const HostRun at48 = render(d, capture(48000), "", "nam48.wav");
  ASSERT_EQ(at48.rc, 0) << at48.err;
  const auto y48 = read_left(d / "nam48.wav");
  EXPECT_NEAR(rms_db(y48, 4800, 48000), -18.0, 0.03);

  const HostRun at44 = render(d, capture(44100), "", "nam44.wav");
  ASSERT_EQ(at44.rc, 0) << at44.err;
  const auto y44 = read_left(d / "nam44.wav");
  EXPECT_NEAR(rms_db(y44, 4800, 48000), -18.0, 0.1);
  // Delayed by 37 samples: the best match of the two outputs is at that lag.
  size_t best = 0;
  double best_sum = -1e30;
  for (size_t lag = 0; lag < 80; ++lag) {
    double s = 0;
    for (size_t i = 10000; i < 20000; ++i) s += double(y44[i + lag]) * y48[i];
    if (s > best_sum) best_sum = s, best = lag;
  }
  EXPECT_EQ(best, 37u);
}

// The default rig on a stereo pair that differs between its sides, rendered at block sizes whose
// runs end inside a vector of lanes (1, 100), on a cabinet partition's edge (64) and past the
// device's 1024-frame chunks (4096): the same floats every time, driven (neither the input nor
// silence). The amp's stages, the cabinet's partitions and the smoothing are per block only in
// ways that leave a steady rig unchanged.
TEST(KavoriRow, TheDefaultRigPlaysTheSameFloatsAtEveryBlockSize) {
  Dir d;
  const int rate = 48000;
  const size_t n = size_t(rate) / 2;
  auto l = testing_support::sine(110, rate, n, 0.4);
  auto r = testing_support::sine(165, rate, n, 0.3, 0.7);
  const auto hiss = testing_support::noise(n, 7, 0.01);
  for (size_t i = 0; i < n; ++i) l[i] += hiss[i], r[i] -= hiss[i];
  write_wav(d / "in.wav", l, r, rate);
  std::vector<float> want_l, want_r;
  for (int block : {1024, 1, 64, 100, 4096}) {
    const std::string out = "b" + std::to_string(block) + ".wav";
    const HostRun run = kst_host("kst:kavori", "render " + module() + " --in " + d / "in.wav" + " --out " + d / out +
                                                   " --block " + std::to_string(block));
    ASSERT_EQ(run.rc, 0) << run.err;
    const auto yl = read_channel(d / out, 0), yr = read_channel(d / out, 1);
    ASSERT_EQ(yl.size(), n);
    if (want_l.empty()) {
      want_l = yl, want_r = yr;
      EXPECT_GT(testing_support::peak(yl), 0.05);
      EXPECT_GT(testing_support::max_diff(yl, l), 0.05);
      EXPECT_GT(testing_support::max_diff(yl, yr), 0.05);
      continue;
    }
    EXPECT_EQ(testing_support::max_diff(yl, want_l), 0.0) << block;
    EXPECT_EQ(testing_support::max_diff(yr, want_r), 0.0) << block;
  }
}

// The default rig through the host at block sizes of 1, 64, 333, 1024 and 4096 against the
// earlier evaluation of the same rig computed here (each channel's amp sample by sample with the
// library's tanh, the cabinet as the direct double sum, blended and levelled as the device does
// at rest): within -120 dBFS at every block size.
TEST(KavoriRow, TheDefaultRigNullsAgainstTheEarlierEvaluation) {
  Dir d;
  const int rate = 48000;
  const size_t n = size_t(rate) / 4;
  auto l = testing_support::sine(110, rate, n, 0.5);
  auto r = testing_support::sine(247, rate, n, 0.3, 0.4);
  const auto hiss = testing_support::noise(n, 11, 0.02);
  for (size_t i = 0; i < n; ++i) l[i] += hiss[i], r[i] -= 0.5f * hiss[i];
  write_wav(d / "in.wav", l, r, rate);

  const kavori::Rig rig = kavori::Rig::starter(kavori::Instrument::Guitar, "crunch");
  std::array<float, 10> knobs{};
  for (size_t i = 0; i < knobs.size(); ++i) knobs[i] = float(kavori::kParams[i].def);
  const kavori::rig::ChanParams p = kavori::rig::derive(rig, knobs);
  const kavori::Voicing& v = rig.voicing_record();
  const std::vector<float> kernel =
      kavori::cab::min_phase(rig.cab_db, kavori::cab::tap_count(float(rate), rig.instrument.bass()), float(rate));
  std::vector<float> want[2];
  for (int c = 0; c < 2; ++c) {
    kavori::rig::Chan ch{float(rate)};
    ch.configure(p, v, rig.instrument);
    kavori_earlier::OldCabinet cab{kernel, {}};
    const std::vector<float>& x = c == 0 ? l : r;
    for (size_t i = 0; i < n; ++i) {
      float y = kavori_earlier::old_amp(ch, p, v, x[i]);
      const float wet = cab.run(y);
      if (p.cab_blend > 5e-4f) y = p.cab_blend * wet + (1.0f - p.cab_blend) * y;
      const float out = y * p.out_gain;
      want[c].push_back(std::fabs(out) < 1e-15f ? 0.0f : out);
    }
  }
  ASSERT_GT(testing_support::peak(want[0]), 0.05);
  ASSERT_GT(testing_support::max_diff(want[0], l), 0.05);
  for (int block : {1, 64, 333, 1024, 4096}) {
    const std::string out = "b" + std::to_string(block) + ".wav";
    const HostRun run = kst_host("kst:kavori", "render " + module() + " --in " + d / "in.wav" + " --out " + d / out +
                                                   " --block " + std::to_string(block));
    ASSERT_EQ(run.rc, 0) << run.err;
    for (int c = 0; c < 2; ++c) {
      const auto y = read_channel(d / out, c);
      ASSERT_EQ(y.size(), n);
      const double worst = testing_support::max_diff(y, want[c]);
      EXPECT_LT(20.0 * std::log10(worst + 1e-30), -120.0) << block << " " << c;
    }
  }
}

// A WaveNet of 128 channels at kernel 4: about 82,000 multiply-adds a sample, past the real-time
// budget of half a core for its two channels here (about twice that), yet a capture like any
// other. Loading it levels it over the built-in phrase, which takes seconds at that cost.
TEST(KavoriRow, AHeavyCaptureLoadsAndPlaysWithACostWarning) {
  Dir d;
  const int channels = 128, kernel = 4;
  nlohmann::json layer = kst::nam_fixture::wavenet_layer(1, 1, channels, kernel, 1, false);
  const nlohmann::json config = {{"layers", {layer}}, {"head", nullptr}, {"head_scale", 0.5}};
  const size_t n = channels + size_t(channels) * channels * kernel + 3 * channels + channels * channels + channels + 1;
  std::vector<float> w = kst::nam_fixture::random_weights(n, 7);
  for (float& x : w) x *= 0.1f;
  std::ofstream(d / "heavy.nam") << kst::nam_fixture::document("WaveNet", config, w);

  const HostRun loaded = kst_host("kst:kavori", "command " + module() + " kavori_load '{\"file\":\"" + d / "heavy.nam" +
                                                    "\"}' --state-out " + d / "state.json");
  ASSERT_EQ(loaded.rc, 0) << loaded.out << loaded.err;
  ASSERT_EQ(loaded.j["error"], nullptr) << loaded.out;
  EXPECT_EQ(loaded.j["answer"]["rig"], "heavy");
  const std::string warning = loaded.j["answer"].value("warning", "");
  EXPECT_NE(warning.find("of one of this machine's cores to play in real time"), std::string::npos) << loaded.out;

  const auto x = testing_support::sine(110, 48000, 24000, 0.25);
  write_wav(d / "in.wav", x, x, 48000);
  const HostRun played = kst_host("kst:kavori", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                                    " --state-in " + d / "state.json" + " --meters " + d / "m.jsonl");
  ASSERT_EQ(played.rc, 0) << played.err;
  EXPECT_EQ(played.j["nonfinite"], 0);
  const auto y = read_left(d / "o.wav");
  ASSERT_EQ(y.size(), x.size());
  EXPECT_GT(testing_support::rms(y, 4800), 1e-2);
  const auto lines = read_lines(d / "m.jsonl");
  ASSERT_FALSE(lines.empty());
  EXPECT_GT(lines.back()["words"][6].get<double>(), 0.5);
  EXPECT_EQ(lines.back()["words"][7], 1.0);
}

// The editor at its opening size with a rig whose report has low confidence: the separator
// between the columns lights one pixel column at the separator colour, and the confidence bar
// lights its row in the low-confidence colour, both as drawn through the plug-in's editor.
TEST(KavoriRow, TheEditorsSeparatorAndLowConfidenceBarLightTheirPixels) {
  Dir d;
  kavori::Rig rig = kavori::Rig::starter(kavori::Instrument::Guitar, "crunch");
  kavori::Report rep;
  rep.score = 87;
  rep.confidence = 0.449;
  rep.isolation = "model";
  rep.fitted_with = "di";
  rep.used_seconds = 3.24;
  rig.report = rep;
  std::ofstream(d / "state.json") << nlohmann::json{{"format", 1}, {"id", "kst:kavori"}, {"params", nlohmann::json::object()},
                                          {"state", rig.to_state()}}
                                         .dump();
  const std::string png = artefact("kavori_editor_low_confidence.png");
  const HostRun r = gui("kst:kavori", "--offscreen --frames 3 --state-in " + d / "state.json" + " --png " + png, {.window = false});
  ASSERT_EQ(r.rc, 0) << r.out << r.err;
  const Picture pic(png);
  ASSERT_EQ(pic.w, 1160);
  // The vertical separator halfway between the columns (inner width 1108, right column 330,
  // left column to 752): x 778.5, one column lit.
  for (int y : {200, 400, 700}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(pic.at(778, y), 0x1A1D22u);
    EXPECT_EQ(pic.at(777, y), 0x08090Bu);
    EXPECT_EQ(pic.at(779, y), 0x08090Bu);
  }
  // The confidence bar below 0.45 (track 612..752 at y 293.5, filled to 0.449 of it, x 674.9):
  // its middle row in #D9A08A from the track's start to the knob.
  EXPECT_EQ(pic.count(0xD9A08Au, 612, 293, 671, 294), 59u);
}

}  // namespace
