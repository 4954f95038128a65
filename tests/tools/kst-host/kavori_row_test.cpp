// The amp-capture device's plug-in row as a host sees it: an audio effect "Kavr" whose state is a
// rig. A flat "linear" rig is a level control; a rig carrying a NAM capture at another rate
// reports its bridge's latency and delays the tone by it; a capture too heavy for this machine's
// real-time budget loads within a bound, plays in offline renders and passes its input dry in
// real-time ones, and the load answer and the meters say so.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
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
#include "tests/support/sanitizers.h"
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

// A capture file of one WaveNet layer array with one dilation-1 layer of `channels` channels at
// kernel `kernel`: rechannel, convolution, its bias, mix-in, 1x1, its bias, head rechannel and
// head scale. The weights are multiples of 0.001 up to 0.009 (short numbers for a file of
// millions), the same for a seed everywhere.
void write_wavenet(const std::string& path, int channels, int kernel, uint32_t seed) {
  const nlohmann::json layer = kst::nam_fixture::wavenet_layer(1, 1, channels, kernel, 1, false);
  const nlohmann::json config = {{"layers", {layer}}, {"head", nullptr}, {"head_scale", 0.5}};
  const size_t c = size_t(channels);
  const size_t n = c + c * c * size_t(kernel) + 3 * c + c * c + c + 1;
  std::string text = R"({"architecture":"WaveNet","config":)" + config.dump() + R"(,"weights":[)";
  text.reserve(n * 7 + 256);
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const int k = int(state >> 28) - 8;  // -8 .. 7
    if (i) text += ',';
    text += k < 0 ? "-0.00" : "0.00";
    text += char('0' + (k < 0 ? -k : k));
  }
  text += R"(],"sample_rate":48000})";
  std::ofstream(path) << text;
}

// The meter words of a render's last block.
nlohmann::json last_words(const std::string& meters) {
  const auto lines = read_lines(meters);
  return lines.empty() ? nlohmann::json() : lines.back()["words"];
}

// A WaveNet of 128 channels at kernel 4: about 82,000 multiply-adds a sample, past the real-time
// budget of half a core for its two channels here (about twice that), yet a capture like any
// other. It loads with a warning that says so, plays in an offline render, and passes its input
// dry in a real-time one (meter word 8) rather than keep the host's audio thread busy for longer
// than each block lasts.
TEST(KavoriRow, AHeavyCaptureLoadsWithACostWarningAndPlaysOnlyOffline) {
  Dir d;
  write_wavenet(d / "heavy.nam", 128, 4, 7);
  const HostRun loaded = kst_host("kst:kavori", "command " + module() + " kavori_load '{\"file\":\"" + d / "heavy.nam" +
                                                    "\"}' --state-out " + d / "state.json");
  ASSERT_EQ(loaded.rc, 0) << loaded.out << loaded.err;
  ASSERT_EQ(loaded.j["error"], nullptr) << loaded.out;
  EXPECT_EQ(loaded.j["answer"]["rig"], "heavy");
  const std::string warning = loaded.j["answer"].value("warning", "");
  EXPECT_NE(warning.find("of one of this machine's cores to play in real time"), std::string::npos) << loaded.out;
  EXPECT_NE(warning.find("it plays in offline renders only, and while playing live Kavori passes the dry signal"),
            std::string::npos)
      << loaded.out;

  const auto x = testing_support::sine(110, 48000, 24000, 0.25);
  write_wav(d / "in.wav", x, x, 48000);
  struct Case {
    const char* mode;
    bool dry;
  };
  for (const Case& c : {Case{" --offline", false}, Case{"", true}}) {
    SCOPED_TRACE(c.dry ? "real time" : "offline");
    const HostRun played = kst_host("kst:kavori", "render " + module() + " --in " + d / "in.wav" + " --out " + d / "o.wav" +
                                                      " --state-in " + d / "state.json" + " --meters " + d / "m.jsonl" +
                                                      c.mode);
    ASSERT_EQ(played.rc, 0) << played.err;
    EXPECT_EQ(played.j["nonfinite"], 0);
    EXPECT_EQ(played.j["latency"], 0);
    const auto y = read_left(d / "o.wav");
    ASSERT_EQ(y.size(), x.size());
    const nlohmann::json words = last_words(d / "m.jsonl");
    ASSERT_TRUE(words.is_array());
    EXPECT_GT(words[6].get<double>(), 0.5);
    EXPECT_EQ(words[7], 1.0);
    EXPECT_EQ(words[8], c.dry ? 1.0 : 0.0);
    if (c.dry) {
      EXPECT_EQ(testing_support::max_diff(y, x), 0.0) << "the input, untouched";
    } else {
      EXPECT_GT(testing_support::rms(y, 4800), 1e-6) << "not silent";
      EXPECT_GT(testing_support::max_diff(y, x), 0.01) << "the capture's tone, not the input";
    }
  }
}

// The largest WaveNet a capture may hold in one layer: 256 channels at kernel 64, 4,261,121
// weights, about 8.5 million multiply-adds a sample (many times real time here). The load
// answers within seconds, levelled from the part of the built-in phrase its cost budget pays
// for (and says so), and a real-time render of the state passes the input dry at once; a short
// offline render plays the capture itself.
TEST(KavoriRow, TheLargestWaveNetLoadsWithinABoundAndPlaysOnlyOffline) {
  using clock = std::chrono::steady_clock;
  Dir d;
  write_wavenet(d / "big.nam", 256, 64, 3);
  const auto bound = testing_support::kSlowdown * std::chrono::seconds(60);
  const std::string limit = "timeout " + std::to_string(10 * 60 * testing_support::kSlowdown) + " ";

  auto start = clock::now();
  const HostRun loaded = kst_host("kst:kavori",
                                  "command " + module() + " kavori_load '{\"file\":\"" + d / "big.nam" +
                                      "\"}' --state-out " + d / "state.json",
                                  limit);
  const auto load_time = clock::now() - start;
  ASSERT_EQ(loaded.rc, 0) << loaded.out << loaded.err;
  EXPECT_LT(load_time, bound);
  ASSERT_EQ(loaded.j["error"], nullptr) << loaded.out;
  EXPECT_EQ(loaded.j["answer"]["rig"], "big");
  const std::string warning = loaded.j["answer"].value("warning", "");
  EXPECT_NE(warning.find("it plays in offline renders only"), std::string::npos) << warning;
  EXPECT_NE(warning.find("too heavy to level over the whole 14.8 s phrase in reasonable time: its loudness was "
                         "levelled from 0.10 s of it"),
            std::string::npos)
      << warning;
  const nlohmann::json rig = device_state(d / "state.json");
  ASSERT_TRUE(rig.is_object());
  EXPECT_TRUE(rig.contains("nam"));
  EXPECT_TRUE(std::isfinite(rig["level_db"].get<double>()));

  // A second of real-time playing: the input, passed dry, within seconds.
  const auto x = testing_support::sine(110, 48000, 48000, 0.25);
  write_wav(d / "in.wav", x, x, 48000);
  start = clock::now();
  const HostRun live = kst_host("kst:kavori",
                                "render " + module() + " --in " + d / "in.wav" + " --out " + d / "live.wav" +
                                    " --state-in " + d / "state.json" + " --meters " + d / "live.jsonl",
                                limit);
  EXPECT_LT(clock::now() - start, bound);
  ASSERT_EQ(live.rc, 0) << live.err;
  EXPECT_EQ(testing_support::max_diff(read_left(d / "live.wav"), x), 0.0);
  EXPECT_EQ(last_words(d / "live.jsonl")[8], 1.0);

  // 20 ms offline: the capture plays.
  const auto shortx = testing_support::sine(110, 48000, 960, 0.25);
  write_wav(d / "short.wav", shortx, shortx, 48000);
  const HostRun offline = kst_host("kst:kavori",
                                   "render " + module() + " --offline --in " + d / "short.wav" + " --out " +
                                       d / "offline.wav" + " --state-in " + d / "state.json" + " --meters " +
                                       d / "offline.jsonl",
                                   limit);
  ASSERT_EQ(offline.rc, 0) << offline.err;
  EXPECT_EQ(offline.j["nonfinite"], 0);
  const auto y = read_left(d / "offline.wav");
  ASSERT_EQ(y.size(), shortx.size());
  EXPECT_GT(testing_support::max_diff(y, shortx), 1e-3);
  EXPECT_EQ(last_words(d / "offline.jsonl")[8], 0.0);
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
