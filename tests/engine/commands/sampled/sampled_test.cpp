// The multi-sample device's commands through the engine's dispatcher, on a library the test
// writes: loading by name with or without the instrument's parameters, articulation matching
// and its errors, the listing filters and the instrument object.
#include "engine/commands/sampled/sampled.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "engine/commands/dispatcher.h"
#include "engine/dsp/sampled/load/cache.h"
#include "engine/dsp/sampled/state.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

namespace fs = std::filesystem;
namespace fmt_ = dsp::sampled::format;
using commands::Json;

// The kind decides whether an articulation can be chosen: those of kind "legato" are left out of
// the matching and of the lists in the error texts. The name may stay empty.
fmt_::Articulation art(const std::string& id, const std::string& kind, const std::string& name = "") {
  fmt_::Articulation a;
  a.id = id;
  a.name = name;
  a.kind = kind;
  return a;
}

// A library folder of the test's own. It has to exist before a command runs, because the commands
// find their instruments through the environment variable set here.
struct Library {
  fixtures::TempDir dir;
  EnvGuard env;
  fs::path root;

  Library() : root(dir / "lib") {
    fs::create_directories(root);
    env.set("KESTRUNE_INSTRUMENTS_DIR", root.string());
  }
  fs::path add(const std::string& folder, fmt_::Manifest m) {
    // write() returns a value only when it failed, so an empty result means success.
    EXPECT_FALSE(m.write(root / folder).has_value());
    return root / folder;
  }
  // "Grand" (grand-piano): sustain, staccato and a legato articulation; "play" asks for a
  // release of 5000 ms.
  fs::path grand() {
    // The folder is called "gp" while the id is "grand-piano", so a test can tell which of the two
    // a reply or a state contains.
    fmt_::Manifest m;
    m.id = "grand-piano";
    m.name = "Grand";
    m.family = "keys";
    m.tags = {"felt", "upright"};
    m.articulations = {art("sustain", "sustain", "Sustain"), art("staccato", "oneshot", "Staccato"),
                       art("legato", "legato", "Legato")};
    // 5000 ms is more than the device allows. Loading is expected to limit it to 2000, not to
    // refuse the instrument.
    m.play = {{"release_ms", 5000.0}, {"humanize", 0.3}};
    return add("gp", m);
  }
};

model::Plugin pendra() {
  model::Plugin m;
  m.device_id = "sampled";
  // Both values differ from what loading "Grand" sets, so a parameter that was not replaced would
  // show.
  m.params = {{"level_db", -3.0}, {"release_ms", 300.0}};
  return m;
}

commands::Outcome run(std::string_view name, const Json& args, model::Plugin& m) {
  return commands::plugin_command(name, args, m);
}

// Loading finds the instrument, stores its folder, id and articulation in the state, and then
// replaces all the parameters unless keep_params is true.
TEST(SampledCommands, LoadByNameAndParameters) {
  Library lib;
  const fs::path folder = lib.grand();
  model::Plugin m = pendra();
  // "Grand Piano" finds the id "grand-piano", and "STACCATO" the id "staccato", because case and
  // punctuation do not count. The state then stores the ids and not the text that was sent.
  auto out = run("sampled_load", {{"instrument", "Grand Piano"}, {"articulation", "STACCATO"}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(out.value, (Json{{"id", "grand-piano"}, {"loaded", "Grand"}}));
  // The whole text is compared, so the order of the keys is checked too.
  EXPECT_EQ(*m.state, R"({"instrument":")" + folder.string() + R"(","id":"grand-piano","articulation":"staccato"})");
  // The model had two parameters and now has the full set: the instrument's own values where it
  // gives them and defaults elsewhere, such as 0 for level_db.
  EXPECT_EQ(m.params.size(), 12u);
  EXPECT_EQ(m.params["release_ms"], 2000.0);
  EXPECT_EQ(m.params["humanize"], 0.3);
  EXPECT_EQ(m.params["level_db"], 0.0);

  // Without an articulation the earlier one is cleared; keep_params keeps every value.
  m.params = {{"level_db", -3.0}};
  // "track" is no argument of this command and is ignored.
  out = run("sampled_load", {{"instrument", "grand-piano"}, {"keep_params", true}, {"track", 3}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(*m.state, R"({"instrument":")" + folder.string() + R"(","id":"grand-piano"})");
  EXPECT_EQ(m.params, (dsp::ParamMap{{"level_db", -3.0}}));
  // A keep_params that is no boolean counts as absent.
  out = run("sampled_load", {{"instrument", "grand-piano"}, {"keep_params", "yes"}}, m);
  EXPECT_EQ(m.params.size(), 12u);
}

// The cases share one model, and each compares it with a copy taken just before, so a change made
// by any failing command is caught at that case.
TEST(SampledCommands, ErrorsLeaveTheModelAlone) {
  Library lib;
  lib.grand();
  fs::create_directories(lib.root / "broken");
  // The JSON stops in the middle, so the file exists but cannot be parsed.
  std::ofstream(lib.root / "broken" / "instrument.json") << "{\"id\": 3";
  model::Plugin m = pendra();
  // The state has an id but no instrument folder, which counts as nothing loaded for the
  // articulation command.
  m.state = R"({"id":"before"})";
  // An empty expected error marks the case whose text ends in the parser's own words, so only its
  // beginning is compared. An articulation sent as an empty text is not treated as absent: it is
  // looked up and not found.
  const struct {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"sampled_load", Json::object(), "missing 'instrument'"},
      {"sampled_load", {{"instrument", 5}}, "missing 'instrument'"},
      {"sampled_load", {{"instrument", "Nothing"}}, "no instrument 'Nothing' in " + lib.root.string()},
      {"sampled_load", {{"instrument", (lib.root / "broken").string()}}, ""},
      {"sampled_load", {{"instrument", "Grand"}, {"articulation", "Legato"}},
       "Grand has no articulation 'Legato'. Articulations: sustain, staccato"},
      {"sampled_load", {{"instrument", "Grand"}, {"articulation", ""}},
       "Grand has no articulation ''. Articulations: sustain, staccato"},
      {"sampled_articulation", {{"articulation", "sustain"}}, "this Pendra has no instrument loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const model::Plugin before = m;
    const auto out = run(c.command, c.args, m);
    ASSERT_TRUE(out.is_error());
    if (c.error.empty()) {
      EXPECT_TRUE(out.error.starts_with((lib.root / "broken" / "instrument.json").string() +
                                        " is not a valid instrument: "))
          << out.error;
    } else {
      EXPECT_EQ(out.error, c.error);
    }
    EXPECT_EQ(m.state, before.state);
    EXPECT_EQ(m.params, before.params);
  }
  // With an instrument loaded: the articulation argument is required.
  ASSERT_TRUE(run("sampled_load", {{"instrument", "Grand"}}, m).is_value());
  // A second copy, taken after the successful load, is what the articulation command is compared
  // with.
  const model::Plugin loaded = m;
  EXPECT_EQ(run("sampled_articulation", Json::object(), m).error, "missing 'articulation'");
  EXPECT_EQ(m.state, loaded.state);
  // The beginning of a name is enough when just one articulation fits. Only the state changes, and
  // the parameters stay as loaded.
  const auto out = run("sampled_articulation", {{"articulation", "Stacc"}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(out.value, (Json{{"articulation", "staccato"}}));
  EXPECT_EQ(dsp::sampled::state::State::parse(*m.state).articulation, "staccato");
  EXPECT_EQ(m.params, loaded.params);
}

// An exact match wins over a partial one: "sustain" gives 0 although "sustain-soft" begins with it
// too, while "sus" fits both and is refused. "soft" is found by its name. "trill" exists but is
// legato, so it cannot be chosen.
TEST(SampledCommands, ArticulationMatching) {
  fmt_::Manifest m;
  m.name = "Strings";
  m.articulations = {art("sustain", "sustain", "Sustain"), art("sustain-soft", "sustain", "Soft"),
                     art("trill", "legato", "Trill")};
  const struct {
    const char* query;
    std::optional<size_t> want;
  } cases[] = {{"sus", std::nullopt},  {"sustain-soft", 1}, {"SUSTAIN soft", 1}, {"soft", 1},
               {"sustain", 0},         {"trill", std::nullopt}, {"", std::nullopt}, {"sustain-soft-long", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto r = commands::sampled::find_articulation(m, c.query);
    if (c.want) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, *c.want);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), fmt::format("Strings has no articulation '{}'. Articulations: sustain, sustain-soft", c.query));
    }
  }
  // An empty query matches a candidate whose id or name has no letters or digits.
  m.articulations.push_back(art("--", "oneshot"));
  // The result is a position in the manifest's full list. The legato entry at 2 still counts, so
  // the new one is 3 and not 2.
  EXPECT_EQ(*commands::sampled::find_articulation(m, ""), 3u);
}

// Loading and choosing an articulation belong to the "sampled" device, while the listing answers
// on any device.
TEST(SampledCommands, DeclinedForOtherDevicesAndNames) {
  model::Plugin drums;
  drums.device_id = "tamblo";
  for (const char* name : {"sampled_load", "sampled_articulation"}) {
    // Declined before the arguments are looked at, since the instrument "x" would otherwise give
    // an error.
    EXPECT_TRUE(commands::sampled::plugin_command(name, {{"instrument", "x"}}, drums).is_not_mine()) << name;
  }
  model::Plugin m = pendra();
  EXPECT_TRUE(commands::sampled::plugin_command("sampled_foo", Json::object(), m).is_not_mine());
  EXPECT_TRUE(commands::sampled::plugin_command("Sampled_load", Json::object(), m).is_not_mine());
  Library lib;
  EXPECT_TRUE(commands::sampled::plugin_command("sampled_instruments", Json::object(), drums).is_value());
}

// Three instruments that overlap in family and wording, so that each filter has something to keep
// and something to drop.
TEST(SampledCommands, InstrumentListingFilters) {
  Library lib;
  lib.grand();
  fmt_::Manifest vintage;
  vintage.id = "ep";
  vintage.name = "Electric Piano";
  vintage.family = "Keys-Vintage";
  lib.add("ep", vintage);
  fmt_::Manifest upper;
  upper.id = "organ";
  upper.name = "Organ";
  upper.family = "KEYS";
  upper.about = "a felt-free organ";
  lib.add("organ", upper);
  auto ids = [&](const Json& args) {
    const Json reply = commands::sampled::instruments(args);
    std::vector<std::string> out;
    for (const Json& i : reply["installed"]) out.push_back(i["id"]);
    return out;
  };
  using V = std::vector<std::string>;
  // Every word must be found, in any order and in any of the fields. "grand-piano" has "piano" in
  // its id and "felt" among its tags, the electric piano lacks "felt", and the organ lacks
  // "piano".
  EXPECT_EQ(ids({{"query", "Piano felt"}}), V{"grand-piano"});
  // The family is compared as a whole and without case, so "KEYS" fits and "Keys-Vintage" does
  // not.
  EXPECT_EQ(ids({{"family", "Keys"}}), (V{"grand-piano", "organ"}));
  EXPECT_EQ(ids({{"query", "   "}}), (V{"ep", "grand-piano", "organ"}));
  // Filters of the wrong type are ignored and do not empty the list.
  EXPECT_EQ(ids({{"query", 3}, {"family", false}}), (V{"ep", "grand-piano", "organ"}));
  EXPECT_EQ(ids({{"query", "felt"}}), (V{"grand-piano", "organ"}));
  const Json reply = commands::sampled::instruments(Json::object());
  // The ten characters are the opening brace, the quoted key and its colon, so this checks that
  // "folder" comes first in the reply.
  EXPECT_EQ(reply.dump().substr(0, 10), R"({"folder":)");
  EXPECT_EQ(reply["folder"], lib.root.string());
}

TEST(SampledCommands, InstrumentObject) {
  EXPECT_EQ(commands::sampled::note_name(0), "C-1");
  EXPECT_EQ(commands::sampled::note_name(60), "C4");
  EXPECT_EQ(commands::sampled::note_name(127), "G9");
  // The octave is note / 12 - 1, with no upper limit: 255 / 12 is 21 with 3 left over, which gives
  // D# in octave 20.
  EXPECT_EQ(commands::sampled::note_name(255), "D#20");

  dsp::sampled::library::Info info;
  info.id = "grand-piano";
  info.name = "Grand";
  info.path = "/lib/gp";
  info.range = {21, 108};
  // 1.5 times 1048576, so the reply's megabytes are counted in units of 1024 * 1024 bytes.
  info.disk_bytes = 1572864;
  // With an empty report and the fields left at their defaults, the optional keys are missing from
  // the object, not sent as zero or empty.
  Json o = commands::sampled::info_json(info, {});
  EXPECT_EQ(o["range"], (Json{"A0", "C8"}));
  EXPECT_EQ(o["disk_mb"], 1.5);
  EXPECT_FALSE(o.contains("problems"));
  EXPECT_FALSE(o.contains("thumb"));
  EXPECT_FALSE(o.contains("memory_mb"));
  EXPECT_EQ(o["path"], "/lib/gp");
  info.problems = 2;
  info.range = {0, 127};
  info.thumb = "/lib/gp/thumb.png";
  o = commands::sampled::info_json(info, {});
  EXPECT_EQ(o["problems"], 2);
  EXPECT_EQ(o["range"], (Json{"C-1", "G9"}));
  EXPECT_EQ(o["thumb"], "/lib/gp/thumb.png");

  // The load report: a loading row matches nothing; two instruments of one name each read
  // their own folder's row.
  using Row = dsp::sampled::load::ReportRow;
  EXPECT_FALSE(commands::sampled::info_json(info, {Row{"Grand (loading)", 0, 0, "/lib/gp"}}).contains("memory_mb"));
  // The row of the other folder comes first, so a lookup by name alone would give 3.0 for
  // "/lib/gp" instead of 0.5.
  const std::vector<Row> report = {Row{"Grand", 3 * 1048576, 1, "/lib/other"}, Row{"Grand", 1048576 / 2, 1, "/lib/gp"}};
  EXPECT_EQ(commands::sampled::info_json(info, report)["memory_mb"], 0.5);
  info.path = "/lib/other";
  EXPECT_EQ(commands::sampled::info_json(info, report)["memory_mb"], 3.0);
  info.path = "/lib/third";
  // The name fits both rows but the folder fits neither, so no memory figure is given rather than
  // another instrument's.
  EXPECT_FALSE(commands::sampled::info_json(info, report).contains("memory_mb"));
}

}  // namespace
