// The Ondril synth's plug-in row as a host sees it: an instrument with 501 parameters, a note
// at its level and pitch at 48 and 96 kHz and with random block sizes, sample-accurate note
// starts, and a wavetable change through main-thread preparation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <complex>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "clap-plugins/clap/clap.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/tables.h"
#include "tests/support/signals.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
namespace ts = testing_support;

TEST(OndrilRow, IsAnInstrumentWith501Parameters) {
  const HostRun r = kst_host("kst:ondril", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["plugins"].size(), 1u);
  EXPECT_EQ(r.j["plugins"][0]["id"], "kst:ondril");
  EXPECT_EQ(r.j["latency"], 0);
  ASSERT_EQ(r.j["params"].size(), 501u);
  size_t stepped = 0;
  for (const auto& p : r.j["params"]) stepped += (p["flags"].get<uint32_t>() & CLAP_PARAM_IS_STEPPED) != 0;
  EXPECT_EQ(stepped, 206u);
  EXPECT_EQ(r.j["audio_ports"]["inputs"].size(), 0u);
  EXPECT_EQ(r.j["note_ports"]["inputs"].size(), 1u);
  EXPECT_EQ(r.j["plugins"][0]["features"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
  EXPECT_EQ(r.j["factories"]["auv2"]["plugins"][0]["subtype"], "Ondr");
}

// The host shows the device's value names for every choice row, however many it has, and every
// text reads back: the wavetable rows name their slots, the slot destinations "none" and the
// destination rows, the gate rate its tempo division.
TEST(OndrilRow, TheHostShowsTheValueNamesOfEveryChoiceRow) {
  const HostRun r = kst_host("kst:ondril", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  std::map<std::string, json> by_name;
  for (const auto& p : r.j["params"]) {
    by_name[p["name"].get<std::string>()] = p;
    EXPECT_TRUE(p["text_round_trip"].get<bool>()) << p["name"] << " " << p["round_trip_failures"];
  }
  const struct {
    const char* name;
    std::string text;
  } defaults[] = {
      {"osc1_table", std::string(dsp::ondril::tables::names()[0])},
      {"osc3_table", std::string(dsp::ondril::tables::names()[0])},
      {"mod1_dst", "none"},
      {"mod32_dst", "none"},
      {"mod1_src", "none"},
      {"fx_gate_rate", "1/16"},
      {"filter1_type", "lp12"},
      {"fx_wah_range", "2.5"},
  };
  for (const auto& d : defaults) EXPECT_EQ(by_name[d.name]["default_text"], d.text) << d.name;
  for (const char* name : {"osc1_table", "mod1_dst"})
    EXPECT_TRUE(by_name[name]["flags"].get<uint32_t>() & CLAP_PARAM_IS_ENUM) << name;
}

double tone_hz(const std::vector<float>& x, size_t from, size_t to, double rate) {
  return ts::crossing_hz(x, rate, from, to);
}

TEST(OndrilRow, ANoteHasItsLevelPitchAndStartFrame) {
  const struct {
    const char* name;
    std::string args;
    double rate;
  } runs[] = {{"48 kHz", "", 48000}, {"96 kHz", " --rate 96000", 96000}, {"random blocks", " --random-blocks --seed 7", 48000}};
  for (const auto& run : runs) {
    Dir d;
    const HostRun r = kst_host("kst:ondril", "render " + module() + " --seconds 2 --out " + d / "o.wav" +
                                                 " --note 60:1@0.1:1.0" + run.args);
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto l = read_left(d / "o.wav");
    const size_t at = size_t(0.1 * run.rate);
    EXPECT_NEAR(ts::peak(l, at + size_t(0.1 * run.rate), size_t(1.0 * run.rate)), 0.1403, 0.0015) << run.name;
    EXPECT_NEAR(tone_hz(l, size_t(0.3 * run.rate), size_t(1.0 * run.rate), run.rate), 261.63, 0.05) << run.name;
    size_t first = 0;
    while (first < l.size() && std::fabs(l[first]) <= 1e-6f) ++first;
    EXPECT_GE(first, at) << run.name;
    EXPECT_LE(first, at + 16 * size_t(run.rate / 48000)) << run.name;
  }
}

// The magnitude of one frequency over a stretch at 48 kHz.
double level_at(const std::vector<float>& x, size_t from, size_t to, double hz) {
  std::complex<double> acc = 0;
  for (size_t i = from; i < to; ++i) acc += double(x[i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / 48000.0);
  return std::abs(acc);
}

// The second harmonic against the first over a stretch.
double second_db(const std::vector<float>& x, size_t from, size_t to, double f) {
  return 20 * std::log10(level_at(x, from, to, 2 * f) / level_at(x, from, to, f));
}

TEST(OndrilRow, AutomatingTheWavetableTurnsTheSineIntoTheSaw) {
  Dir d;
  const HostRun r = kst_host("kst:ondril", "render " + module() + " --seconds 1 --block 512 --out " + d / "o.wav" +
                                               " --note 60:1@0:1.0 --set osc1_table=1@0.5");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto l = read_left(d / "o.wav");
  const double f = 261.63;
  EXPECT_LT(second_db(l, 4800, 24000, f), -40.0);  // a sine, leakage aside
  EXPECT_GT(second_db(l, 24000 + 1024, 48000, f), -12.0);
}

// Middle C held for the whole render of a saved project whose oscillator 1 plays "User 1" and
// whose device state is `state`; the state is saved again to out.json.
HostRun render_with_state(const Dir& d, const std::string& state, const std::string& seconds) {
  const std::string blob = json{{"format", 1}, {"id", "kst:ondril"}, {"params", {{"osc1_table", 160}}}, {"state", state}}.dump();
  std::ofstream(d / "in.json") << blob;
  return kst_host("kst:ondril", "render " + module() + " --seconds " + seconds + " --out " + d / "o.wav" +
                                    " --state-in " + d / "in.json" + " --state-out " + d / "out.json" +
                                    " --note 60:1@0:" + seconds);
}

// A saved project whose Ondril state holds a user table of harmonic 3 alone: the oscillator set
// to "User 1" plays three times the note, and the state text is saved again as it came.
TEST(OndrilRow, AUserTableFromTheSavedStatePlays) {
  Dir d;
  const std::string state =
      R"({"preset":null,"user":[{"name":"Third","about":"","frames":1,"harm":3,"data":"AAAAAAAAAAD//wAA"}]})";
  const HostRun r = render_with_state(d, state, "1");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto l = read_left(d / "o.wav");
  EXPECT_NEAR(tone_hz(l, 9600, 48000, 48000), 784.88, 0.1);
  EXPECT_NEAR(ts::peak(l, 4800, 48000), 0.1403, 0.0015);
  // No fundamental: 261.63 Hz at least 60 dB below the third harmonic.
  EXPECT_LT(20 * std::log10(level_at(l, 9600, 48000, 261.63) / level_at(l, 9600, 48000, 784.88)), -60.0);
  EXPECT_EQ(host_state(d / "out.json")["state"], state);
}

// A state text the device cannot read (a table without "about", trailing text, a count past
// 32 bits) plays as the empty state, and is saved again byte for byte: saving the host state
// never replaces the user's data with the empty state.
TEST(OndrilRow, AnUnreadableStateIsKeptAsItCame) {
  const std::string states[] = {
      R"({"preset":"Lost","user":[{"name":"T","frames":1,"harm":1,"data":"//8AAA=="}]})",
      R"({"preset":"Lost"}  trailing)",
      R"({"preset":"Lost","user":[{"name":"T","about":"","frames":4294967296,"harm":1,"data":""}]})",
  };
  for (const std::string& state : states) {
    Dir d;
    const HostRun r = render_with_state(d, state, "0.2");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_GT(ts::peak(read_left(d / "o.wav"), 0, 9600), 0.01f) << state;  // plays the slot-0 table
    EXPECT_EQ(host_state(d / "out.json")["state"].get<std::string>(), state);
  }
}

// Four held notes of the default patch and of a fuller one (three oscillators, sub, noise, two
// filters, routes from an LFO and an envelope and to the level), with parameter moves and a
// route's amount moving, as a host renders them at blocks of 64 and 333 frames: the files keep
// the floats of the synth's earlier per-chunk evaluation (hashes of those renders).
TEST(OndrilRow, HeldNotesRenderTheirEarlierFloats) {
  const std::string notes = " --note 48:0.79@0:0.6 --note 55:0.79@0:0.45 --note 60:0.79@0:0.6 --note 64:0.79@0.1:0.5";
  const struct {
    const char* name;
    std::string set;
    uint64_t hash64, hash333;
  } cases[] = {
      {"default", " --set osc1_pos=0.4@0.2 --set level_db=-3@0.3", 11733318415197269523ull, 14391822089136495951ull},
      {"fuller",
       " --set osc2_on=1 --set osc2_unison=4 --set osc2_semi=7 --set sub_on=1 --set noise_on=1 --set noise_type=1"
       " --set filter1_on=1 --set filter1_type=1 --set filter1_cutoff=3000 --set filter2_on=1 --set filter2_type=7"
       " --set routing=1 --set mod1_src=5 --set mod1_dst=" +
           std::to_string(*dsp::ondril::dest_id(*dsp::ondril::index("osc1_pos"))) +
           " --set mod1_amt=0.3 --set mod1_amt=0.7@0.25 --set mod2_src=2 --set mod2_dst=" +
           std::to_string(*dsp::ondril::dest_id(*dsp::ondril::index("filter1_cutoff"))) +
           " --set mod2_amt=0.5 --set mod3_src=9 --set mod3_dst=" +
           std::to_string(*dsp::ondril::dest_id(*dsp::ondril::index("level_db"))) +
           " --set mod3_amt=-0.3 --set filter1_cutoff=900@0.35",
       1780595941985626872ull, 10537925459743608637ull},
  };
  for (const auto& c : cases) {
    for (const char* block : {"64", "333"}) {
      Dir d;
      const HostRun r = kst_host("kst:ondril", "render " + module() + " --seconds 0.8 --out " + d / "o.wav" +
                                                   " --block " + block + notes + c.set);
      ASSERT_EQ(r.rc, 0) << r.err;
      const auto l = read_left(d / "o.wav");
      ASSERT_GT(ts::peak(l, 0, 24000), 0.01) << c.name;
      const uint64_t h = ts::bits_hash(l, read_channel(d / "o.wav", 1));
      EXPECT_EQ(h, std::string(block) == "64" ? c.hash64 : c.hash333) << c.name << " " << block;
    }
  }
}

}  // namespace
