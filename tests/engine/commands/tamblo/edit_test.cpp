// The drum machine's pad, mic and sample commands through the engine's dispatcher, on a kit the
// test writes: what they store in the state text, what they answer, and that every refusal
// leaves the state text as it was.
#include "engine/commands/tamblo/edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engine/assets/wav.h"
#include "engine/commands/dispatcher.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/dsp/tamblo/state/state.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;
namespace tb = dsp::tamblo;
using commands::Json;
using commands::Outcome;
using tb::state::State;

// Kick (36, level -2 in the kit), Snare (38), Closed Hat (42); mics close and room; one mix that
// gives every pad some room.
constexpr const char* kKit = R"({"id":"demo","name":"Demo Kit","mics":["close","room"],
  "pads":[{"note":36,"name":"Kick","settings":{"gain":-2},
           "layers":[{"vel":[1,127],"rr":[{"files":{"close":"k.wav"}}]}]},
          {"note":38,"name":"Snare"},{"note":42,"name":"Closed Hat"}],
  "mixes":[{"name":"Studio","pads":{"all":{"room":0.25}},"mics":{"room":{"level_db":-6}}}]})";

// Fixture for the three edit commands. Commands get the model by reference, so a step's effect is
// read back by parsing model.state, and the steps of one test build on each other: reordering them
// changes the expected numbers further down.
class TambloEdits : public ::testing::Test {
 protected:
  // The manifest cache is cleared so that a kit.json read during an earlier test cannot answer for
  // the one written here.
  void SetUp() override {
    env.set("KESTRUNE_KITS_DIR", lib.path.string());
    tb::kit::clear_manifest_cache_for_tests();
    fs::create_directories(lib / "demo");
    fixtures::write_bytes(lib / "demo" / "kit.json", kKit);
    model.device_id = "tamblo";
    model.state = R"({"kit_id":"demo"})";
    // write_wav returns something truthy on failure, hence ASSERT_FALSE. The file is one channel
    // of 480 samples, 10 ms at 48000 Hz. A fatal failure in SetUp makes gtest skip the test body,
    // so no test runs on a half-written library.
    ASSERT_FALSE(assets::write_wav(lib / "hit.wav", {std::vector<float>(480, 0.5f)}, 48000, 16));
    // Has the right extension but text inside, so it can fail on its content and not on its name.
    fixtures::write_bytes(lib / "junk.wav", "not audio at all");
  }
  Outcome run(std::string_view name, const Json& args) { return commands::plugin_command(name, args, model); }
  // Uses EXPECT and not ASSERT because gtest's fatal assertions need a function returning void.
  // After a failure the test therefore carries on with whatever value the outcome holds.
  Json ok(std::string_view name, const Json& args) {
    const Outcome out = run(name, args);
    EXPECT_TRUE(out.is_value()) << name << " " << args << ": " << out.error;
    return out.value;
  }
  // Parses the text afresh and returns a temporary, so a reference taken through
  // state().pads.at(...) must not outlive its statement.
  State state() const { return State::parse(model.state); }
  // Runs a command that must fail with `error` and leave the state text as it was.
  void refused(std::string_view name, const Json& args, const std::string& error) {
    // A copy of the whole text: a refusal that merely re-encoded the same settings in another
    // layout would fail the comparison too.
    const auto before = model.state;
    const Outcome out = run(name, args);
    ASSERT_TRUE(out.is_error()) << name << " " << args;
    EXPECT_EQ(out.error, error) << args;
    EXPECT_EQ(model.state, before) << args;
  }

  fixtures::TempDir lib;
  EnvGuard env;
  model::Plugin model;
};

// Builds the control list of the expected errors from the parameter table itself, in table order,
// so a new row needs no edit in the refusal checks.
std::string all_pad_rows() {
  std::string out;
  for (const auto& r : tb::PAD_PARAMS) out += (out.empty() ? "" : ", ") + std::string(r.name);
  return out;
}

TEST_F(TambloEdits, PadSettings) {
  // A pad can be given by name in any case or by note number, mixed in one list, and the answer
  // keeps the order of the list. The JSON number -3 is an absolute level, unlike the text "+1"
  // further down, which is a step from the current value.
  Json r = ok("tamblo_pad_set", Json{{"pads", {"kick", 38}}, {"set", {{"level_db", -3}}}});
  ASSERT_EQ(r["pads"].size(), 2u);
  EXPECT_EQ(r["track"], "");
  EXPECT_EQ(r["pads"][0]["pad"], "Kick");
  EXPECT_EQ(r["pads"][1]["note"], 38);
  EXPECT_EQ(r["pads"][1]["pad"], "Snare");
  // "shaped" merges the layers: -3 comes from the override just stored, 0.25 from the mix's "all"
  // entry. The state holds just the override.
  EXPECT_EQ(r["pads"][1]["shaped"], (Json{{"level_db", -3.0}, {"room", 0.25}}));
  EXPECT_EQ(state().pads.at(36).at("level_db"), -3.0);
  EXPECT_EQ(state().pads.at(38).at("level_db"), -3.0);

  // Named twice: handled twice.
  r = ok("tamblo_pad_set", Json{{"pads", {"kick", "36"}}, {"set", {{"level_db", "+1"}}}});
  // The two spellings of one pad are not merged: the answer has a row for each.
  ASSERT_EQ(r["pads"].size(), 2u);
  // The second step starts from the result of the first: -3 + 1 = -2, then -2 + 1 = -1. Collapsing
  // duplicates would leave -2.
  EXPECT_EQ(state().pads.at(36).at("level_db"), -1.0);
  EXPECT_EQ(r["pads"][1]["shaped"]["level_db"], -1.0);

  // The kit's own value removes the override; "LPF" is an alias.
  ok("tamblo_pad_set", Json{{"pad", "kick"}, {"set", {{"gain", -2}, {"LPF", 900}}}});
  // The whole map is compared, which shows that the -1 stored before is gone and that LPF is kept
  // under the name lowpass_hz.
  EXPECT_EQ(state().pads.at(36), (tb::state::Overrides{{"lowpass_hz", 900.0}}));

  // Choices are stored as their position in soft, tape, tube, hard, counted from 0. A name matches
  // in any case ("TAPE" gives 1) and a JSON number is taken as the position itself.
  const struct {
    Json set;
    double stored;
  } sat[] = {{"TAPE", 1}, {2, 2}, {"hard", 3}};
  for (const auto& c : sat) {
    ok("tamblo_pad_set", Json{{"pad", 42}, {"set", {{"sat_type", c.set}}}});
    EXPECT_EQ(state().pads.at(42).at("sat_type"), c.stored) << c.set;
  }

  // Reset: every override goes; "shaped" shows what the kit and the mix set.
  r = ok("tamblo_pad_set", Json{{"pad", "ALL"}, {"reset", true}});
  // Pads 36, 38 and 42 all had overrides by now. The map must be empty, so a reset may not leave a
  // pad behind with an empty set.
  EXPECT_TRUE(state().pads.empty());
  ASSERT_EQ(r["pads"].size(), 3u);
  EXPECT_EQ(r["pads"][0]["shaped"], (Json{{"level_db", -2.0}, {"room", 0.25}}));
  EXPECT_EQ(r["pads"][2]["shaped"], (Json{{"room", 0.25}}));

  // The reset left no overrides, so one is stored again: a refusal that wiped the pads would
  // otherwise go unnoticed below.
  ok("tamblo_pad_set", Json{{"pad", "snare"}, {"set", {{"pan", 0.5}}}});
  const std::string rows = all_pad_rows();
  // The text "2" is refused although the number 2 was accepted above: text must be one of the
  // choice names.
  refused("tamblo_pad_set", Json{{"pad", 42}, {"set", {{"sat_type", "2"}}}}, "sat_type is one of soft, tape, tube, hard");
  refused("tamblo_pad_set", Json{{"pad", 42}, {"set", {{"level_db", nullptr}}}}, "level_db: give a number");
  refused("tamblo_pad_set", Json{{"pad", 42}, {"set", {{"nonsense", 1}}}},
          "pads have no control 'nonsense'. Controls: " + rows);
  refused("tamblo_pad_set", Json{{"set", {{"pan", 1}}}}, "say which pad (pad) or pads");
  // Neither -1 nor true can name a pad. With no usable entry left, the list is answered as if no
  // pad had been given.
  refused("tamblo_pad_set", Json{{"pads", {-1, true}}, {"set", {{"pan", 1}}}}, "say which pad (pad) or pads");
  // A pad alone is not enough: without reset there must be something in set.
  refused("tamblo_pad_set", Json{{"pad", "kick"}}, "nothing to set: set takes " + rows);
  // "38" resolves to the snare, so the error names just the entry that failed.
  refused("tamblo_pad_set", Json{{"pads", {"38", "cowbell2"}}, {"set", {{"pan", 1}}}},
          "no pad 'cowbell2' in Demo Kit. Pads: Kick (36), Snare (38), Closed Hat (42)");
  // A fractional number is not rounded to a nearby pad; it is looked up as the text 36.5 and
  // reported.
  refused("tamblo_pad_set", Json{{"pad", 36.5}, {"set", {{"pan", 1}}}},
          "no pad '36.5' in Demo Kit. Pads: Kick (36), Snare (38), Closed Hat (42)");
  // The first pad is changed in the working copy before the second fails.
  refused("tamblo_pad_set", Json{{"pads", {"kick", "snare"}}, {"set", {{"tune", "+1"}, {"zz", 1}}}},
          "pads have no control 'zz'. Controls: " + rows);
  // Pins the end of the table, since the checks above take their expected list from that same
  // table and would agree whatever it held. "sat_type, hit" is 8 + 2 + 3 = 13 characters; with a
  // shorter list the subtraction would wrap and substr would throw.
  EXPECT_EQ(all_pad_rows().substr(all_pad_rows().size() - 13), "sat_type, hit");
}

TEST_F(TambloEdits, MicSettings) {
  // "ro" is enough to find room. The mute flag is stored as 1.0 because overrides are plain
  // numbers.
  Json r = ok("tamblo_mic_set", Json{{"mic", "ro"}, {"level_db", -3}, {"mute", true}});
  EXPECT_EQ(state().mics.at("room"), (tb::state::Overrides{{"level_db", -3.0}, {"mute", 1.0}}));
  // The answer lists both mics even though one was changed, with effective values: -3 has replaced
  // the mix's -6 for room. The keys come out in alphabetical order, which the text comparison
  // relies on.
  EXPECT_EQ(r["mics"].dump(),
            R"([{"level_db":0.0,"mic":"close","mute":false,"pan":0.0},{"level_db":-3.0,"mic":"room","mute":true,"pan":0.0}])");
  ok("tamblo_mic_set", Json{{"mic", "ALL"}, {"pan", 0.25}});
  EXPECT_EQ(state().mics.at("close").at("pan"), 0.25);
  EXPECT_EQ(state().mics.at("room").at("pan"), 0.25);
  ok("tamblo_mic_set", Json{{"mic", "Room"}, {"level_db", -6}});  // the mix's own level: no override
  // at("room") would throw if the entry were gone, so this also shows that the pan and mute
  // overrides survive the removal of the level.
  EXPECT_FALSE(state().mics.at("room").contains("level_db"));

  const auto before = model.state;
  // Here a level given as text and a mute given as a number are passed over without an error,
  // unlike the pad command, where "+1" is a step. The command still succeeds and lists the mics.
  r = ok("tamblo_mic_set", Json{{"mic", "close"}, {"level_db", "-3"}, {"mute", 1}});
  EXPECT_EQ(model.state, before);
  EXPECT_EQ(r["mics"].size(), 2u);
  // The mic is looked up even when there is nothing to set.
  refused("tamblo_mic_set", Json{{"mic", "x"}}, "Demo Kit has no mic 'x'. Mics: close, room");
  refused("tamblo_mic_set", Json{{"level_db", 1}}, "missing 'mic'");

  // A kit whose manifest names no mics has the one mic "main".
  fs::create_directories(lib / "bare");
  fixtures::write_bytes(lib / "bare" / "kit.json", R"({"id":"bare","name":"Bare","pads":[{"note":36}]})");
  model.state = R"({"kit_id":"bare"})";
  // The text level is ignored again, so the call tests just that "main" is found and the state
  // gains no mic entry.
  r = ok("tamblo_mic_set", Json{{"mic", "main"}, {"level_db", "-3"}});
  EXPECT_EQ(r["mics"].size(), 1u);
  EXPECT_TRUE(state().mics.empty());
}

TEST_F(TambloEdits, SampleAssignments) {
  // Resolved up front because stored paths are compared with it: a temporary folder reached
  // through a symlink would otherwise have two spellings.
  const std::string hit = fs::canonical(lib / "hit.wav").string();
  // The kit has no pad 60, so the number creates one. It takes its name from the file name without
  // the extension and gets a single layer over the full velocity range. With no mode given,
  // "replace" is stored.
  Json r = ok("tamblo_sample_assign", Json{{"pad", 60}, {"file", hit}});
  EXPECT_EQ(r["note"], 60);
  EXPECT_EQ(r["pad"], "hit");
  EXPECT_EQ(r["layers"].dump(), R"([{"round_robins":1,"vel":[1,127]}])");
  ASSERT_EQ(state().samples.size(), 1u);
  EXPECT_EQ(state().samples[0].note, 60);
  EXPECT_EQ(state().samples[0].file, hit);
  EXPECT_EQ(state().samples[0].mode, "replace");

  // "40" is the General MIDI alternate of the snare's 38, found before a new pad would be made.
  r = ok("tamblo_sample_assign", Json{{"pad", "40"}, {"file", hit}, {"mode", "rr"}, {"layer", 2.9}, {"mic", "room"},
                                      {"name", "Snare 2"}});
  EXPECT_EQ(r["note"], 38);
  // The argument counts layers from 1 and the state from 0: 2.9 is cut to 2 and stored as 1.
  EXPECT_EQ(state().samples.back().layer, 1u);
  EXPECT_EQ(state().samples.back().mic, "room");
  EXPECT_EQ(state().samples.back().name, "Snare 2");

  // Values below 1 land on the first layer instead of wrapping below zero: 0 and -2 give index 0,
  // as does 1.
  const struct {
    Json layer;
    uint64_t index;
  } layers[] = {{0, 0}, {-2, 0}, {2.9, 1}, {1, 0}};
  for (const auto& c : layers) {
    ok("tamblo_sample_assign", Json{{"pad", "kick"}, {"file", hit}, {"mode", "layer"}, {"layer", c.layer}});
    EXPECT_EQ(state().samples.back().layer, c.index) << c.layer;
  }
  // A range needs exactly two entries, or it is dropped and nothing is stored. 200 is held to 127,
  // and "x" as the upper end becomes 127. As the lower end -3 becomes 1 while 0 stays 0, so a
  // negative value gets the default and not the nearest allowed number.
  const struct {
    Json vel;
    std::optional<std::array<uint8_t, 2>> stored;
  } vels[] = {{Json::array({100}), std::nullopt},
              {Json::array({1, 2, 3}), std::nullopt},
              {Json::array({200, "x"}), std::array<uint8_t, 2>{127, 127}},
              {Json::array({-3, 90}), std::array<uint8_t, 2>{1, 90}},
              {Json::array({0, 64}), std::array<uint8_t, 2>{0, 64}}};
  for (const auto& c : vels) {
    ok("tamblo_sample_assign", Json{{"pad", "kick"}, {"file", hit}, {"mode", "add_layer"}, {"vel", c.vel}});
    EXPECT_EQ(state().samples.back().vel, c.stored) << c.vel;
  }
  // "replace" drops what the pad had; other pads keep theirs, in order.
  ok("tamblo_sample_assign", Json{{"pad", "kick"}, {"file", hit}});
  // The loops above left nine kick entries, four from layers and five from vels. They all give way
  // to one, which goes to the end of the list.
  std::vector<uint8_t> notes;
  // Binding directly to the samples member keeps the temporary State alive for the whole loop.
  for (const auto& a : state().samples) notes.push_back(a.note);
  EXPECT_EQ(notes, (std::vector<uint8_t>{60, 38, 36}));

  // Removing the snare's samples leaves the entries for 60 and 36.
  r = ok("tamblo_sample_assign", Json{{"pad", "snare"}, {"remove", true}});
  EXPECT_EQ(r["layers"], Json::array());  // the kit's snare has no layers of its own
  EXPECT_EQ(state().samples.size(), 2u);
  // junk.wav could not be used as a sample, so success here shows that the file is not checked
  // when remove is set.
  r = ok("tamblo_sample_assign", Json{{"pad", 60}, {"remove", true}, {"file", (lib / "junk.wav").string()}});
  EXPECT_EQ(r["pad"], nullptr);  // the pad existed only through its samples
  // Null means that the pad no longer exists, whereas the snare's empty array above means a pad
  // without layers.
  EXPECT_EQ(r["layers"], nullptr);

  const std::string text = "give a pad name, or a MIDI note number to add a new pad";
  // Text creates a pad just when it reads as a note from 0 to 127: 128 is one too high, -5 is
  // negative and "+" has no digits.
  for (const char* pad : {"128", "-5", "+"})
    refused("tamblo_sample_assign", Json{{"pad", pad}, {"file", hit}}, "no pad '" + std::string(pad) + "' in Demo Kit: " + text);
  refused("tamblo_sample_assign", Json{{"file", hit}}, "no pad '' in Demo Kit: " + text);
  // Pad 60 lost its samples a few steps up. The complaint is about the missing samples, not about
  // an unknown pad.
  refused("tamblo_sample_assign", Json{{"pad", 60}, {"remove", true}}, "that pad has no user samples");
  // Modes must match exactly, unlike pad names, which ignore case.
  refused("tamblo_sample_assign", Json{{"pad", "kick"}, {"file", hit}, {"mode", "Layer"}},
          "mode is replace, layer, rr or add_layer");
  refused("tamblo_sample_assign", Json{{"pad", "kick"}}, "missing 'file'");
}

TEST_F(TambloEdits, TheSampleFileIsCheckedFirst) {
  const fs::path junk = lib / "junk.wav";
  model.state = std::nullopt;  // no kit at all: the file is still checked first
  // Called through run and not refused, because the end of the message is the reason the file
  // could not be read and is left open here.
  const Outcome bad = run("tamblo_sample_assign", Json{{"pad", "kick"}, {"file", junk.string()}});
  ASSERT_TRUE(bad.is_error());
  // rfind with position 0 tests for a prefix: it gives 0 just when the text starts with it.
  EXPECT_EQ(bad.error.rfind("cannot use " + junk.string() + ": ", 0), 0u) << bad.error;
  EXPECT_EQ(model.state, std::nullopt);

  const fs::path fifo = lib / "pipe.wav";
  // Opening a pipe for reading blocks until something writes to it, so the file type has to be
  // checked before the open. If that order were lost, this test would hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The state is still empty, so an answer about the file and not about the missing kit confirms
  // the order of the checks.
  refused("tamblo_sample_assign", Json{{"pad", "kick"}, {"file", fifo.string()}},
          "cannot use " + fifo.string() + ": not a regular file");
  refused("tamblo_sample_assign", Json{{"pad", "kick"}, {"file", lib.path.string()}},
          "cannot use " + lib.path.string() + ": not a regular file");

  // "~/" is the home folder.
  env.set("HOME", lib.path.string());
  model.state = R"({"kit_id":"demo"})";
  ok("tamblo_sample_assign", Json{{"pad", "kick"}, {"file", "~/hit.wav"}});
  // The expanded path is stored, so a later change of HOME does not move the sample.
  EXPECT_EQ(state().samples.at(0).file, fs::canonical(lib / "hit.wav").string());

  // With remove there is no file to check, so the missing kit is the first thing found.
  model.state = std::nullopt;
  refused("tamblo_sample_assign", Json{{"pad", "kick"}, {"remove", true}}, "this Tamblo has no kit loaded (tamblo_kit_load)");
  refused("tamblo_pad_set", Json{{"pad", "kick"}, {"set", {{"pan", 1}}}}, "this Tamblo has no kit loaded (tamblo_kit_load)");
  refused("tamblo_mic_set", Json{{"mic", "all"}}, "this Tamblo has no kit loaded (tamblo_kit_load)");
}

}  // namespace
