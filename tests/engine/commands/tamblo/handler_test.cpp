// The drum commands through the engine's dispatcher, as a panel sends them: routing by name,
// the kit listing over a kit library the test writes, and the mix and kit bus command.
#include "engine/commands/tamblo/handler.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/commands/dispatcher.h"
#include "engine/commands/tamblo/shared.h"
#include "engine/commands/tamblo/value.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/library/install_status.h"
#include "engine/dsp/tamblo/params.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"
#include "tests/support/pack_server.h"

namespace {

namespace fs = std::filesystem;
namespace tb = dsp::tamblo;
using commands::Json;
using commands::Outcome;

// Three pads, two mics and two produced mixes ("Full" first, which raises the bus glue).
constexpr const char* kDemo = R"({"id":"demo","name":"Demo Kit","category":"Acoustic","tags":["dry","punchy"],
  "about":"a small kit","mics":["close","room"],
  "pads":[{"note":36,"name":"Kick"},{"note":38,"name":"Snare"},{"note":42,"name":"Hat"}],
  "mixes":[{"name":"Full","about":"all mics","bus":{"glue":0.5,"room":0.2}},
           {"name":"Dry","about":"close only","mics":{"room":{"mute":1}}}]})";

// The folder name and the id inside the text are independent. The listing test relies on this to
// tell a match by folder from a match by id.
void write_kit(const fs::path& folder, const std::string& json) {
  fs::create_directories(folder);
  fixtures::write_bytes(folder / "kit.json", json);
}

// Joins the pieces without escaping: tags must already be JSON array text such as ["DRY"], and
// extra, if given, must start with its own comma because it goes right before the closing brace.
std::string kit_text(const std::string& id, const std::string& name, const std::string& category,
                     const std::string& tags, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","category":")" + category + R"(","tags":)" + tags +
         R"(,"pads":[{"note":36}])" + extra + "}";
}

// Fixture with a fresh kit library, a pack server of its own and one plugin model. Both locations
// go in through the environment, which must be set before the first command runs.
class TambloCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("KESTRUNE_KITS_DIR", lib.path.string());
    // Points pack requests at the test's own server, so nothing depends on an outside host.
    env.set("KESTRUNE_PACKS_URL", server.base());
    tb::kit::clear_manifest_cache_for_tests();
    write_kit(lib / "demo", kDemo);
    model.device_id = "tamblo";
    model.state = R"({"kit_id":"demo"})";
  }
  Outcome run(std::string_view name, const Json& args) { return commands::plugin_command(name, args, model); }
  Json listing(const Json& args) {
    const Outcome out = run("tamblo_kits", args);
    EXPECT_TRUE(out.is_value()) << out.error;
    return out.value;
  }
  // Keeps the order of the list, so the comparisons check sorting as well as membership.
  static std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> out;
    for (const Json& e : list) out.push_back(e["id"]);
    return out;
  }

  fixtures::TempDir lib;
  PackServer server;
  EnvGuard env;
  model::Plugin model;
};

// Calls the handler directly, past the dispatcher: a shortened, lengthened or upper-case name must
// come back as not its own and not as an error, so that another handler can still take it.
TEST_F(TambloCommands, RoutingByExactName) {
  for (const char* name : {"tamblo_kit", "tamblo_kits2", "TAMBLO_KITS", "zorvik_patch", "eq_band_add"})
    EXPECT_TRUE(commands::tamblo::plugin_command(name, Json::object(), model).is_not_mine()) << name;
  model.device_id = "eq";  // the drum commands are taken whatever the model
  // Listing kits just reads, so the state text must stay as it was, character for character.
  const model::Plugin before = model;
  EXPECT_TRUE(run("tamblo_kits", Json::object()).is_value());
  EXPECT_EQ(model.state, before.state);
  EXPECT_TRUE(run("tamblo_mix", Json::object()).is_value());
}

TEST_F(TambloCommands, SharedReaders) {
  // Text and non-negative integers count as a pad. 36.0 and 3.6e1 are parsed as floating point and
  // give nothing even though their value is whole.
  const struct {
    Json pad;
    std::optional<std::string> want;
  } pads[] = {{36, "36"}, {"snare", "snare"}, {-1, std::nullopt}, {36.5, std::nullopt}, {36.0, std::nullopt},
              {Json::parse("3.6e1"), std::nullopt}, {true, std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& c : pads) EXPECT_EQ(commands::tamblo::pad_arg(Json{{"pad", c.pad}}), c.want) << c.pad;
  // Arguments that are not an object give no pad instead of an exception.
  EXPECT_EQ(commands::tamblo::pad_arg(Json::array({36})), std::nullopt);
  // With true, values still at their default are left out, so untouched values give an empty
  // object.
  EXPECT_EQ(commands::tamblo::pad_values_json(tb::PadValues{}, true), Json::object());
  tb::PadValues v;
  v[tb::pad_row::tune_st] = 2.345;
  // JSON has no NaN, so it must come out as null. It also has to count as changed in the shorter
  // form below.
  v[tb::pad_row::room] = std::nan("");
  const Json all = commands::tamblo::pad_values_json(v, false);
  EXPECT_EQ(all.size(), tb::kPadRows);
  // Values are rounded to two decimals for the answer: 2.345 becomes 2.35.
  EXPECT_EQ(all["tune_st"], 2.35);
  EXPECT_EQ(all["room"], nullptr);
  EXPECT_EQ(commands::tamblo::pad_values_json(v, true), (Json{{"tune_st", 2.35}, {"room", nullptr}}));
  // Spaces and the unit are dropped and the sign makes it a step from the current value: 3 + 2 =
  // 5.
  EXPECT_EQ(*commands::tamblo::value_of(" +2 dB ", "tune_st", 3), 5.0);
}

TEST_F(TambloCommands, KitListingFilters) {
  // The folder is "dry-kick" but the id is "dk", so the pack "dry-kick" in the index can match by
  // folder name alone.
  write_kit(lib / "dry-kick", kit_text("dk", "Big Kick", "electronic", R"(["DRY"])"));
  write_kit(lib / "user" / "mine", kit_text("mine", "Mine", "acoustic", "[]"));
  write_kit(lib / "user" / "mine2", kit_text("mine2", "Mine Two", "lofi", "[]"));
  // Four packs for four cases: installed by id, installed by folder, free to download, and one in
  // the category "user".
  server.serve("/index.json", PackServer::Reply::ok(R"([
    {"id":"demo","name":"Demo Pack","category":"Acoustic"},
    {"id":"dry-kick","name":"Same folder","category":"electronic"},
    {"id":"wood","name":"Wood","category":"Acoustic","tags":["dry"],"about":"KICK drums","bytes":1572864},
    {"id":"u","name":"User Pack","category":"user"}])"));

  Json all = listing(Json{{"online", true}});
  EXPECT_FALSE(all.contains("note"));
  EXPECT_EQ(all["folder"], lib.path.string());
  // Sorted by name: Big Kick, Demo Kit, Mine, Mine Two. By id, demo would come before dk.
  EXPECT_EQ(ids(all["installed"]), (std::vector<std::string>{"dk", "demo", "mine", "mine2"}));
  // Installed by id ("demo") or by folder name ("dry-kick"): not downloadable.
  EXPECT_EQ(ids(all["downloadable"]), (std::vector<std::string>{"wood", "u"}));
  // The size is given in units of 1048576 bytes: 1572864 / 1048576 = 1.5.
  EXPECT_EQ(all["downloadable"][0]["download_mb"], 1.5);
  EXPECT_FALSE(all["downloadable"][0].contains("sha256"));
  const Json& demo = all["installed"][1];
  // Pins the number of fields in an entry, so adding one to the listing means changing this count.
  EXPECT_EQ(demo.size(), 13u);
  // Pads are given as a count but mics as a list of names.
  EXPECT_EQ(demo["pads"], 3);
  EXPECT_EQ(demo["mics"], Json::array({"close", "room"}));
  EXPECT_EQ(demo["user"], false);

  // Offline from here on: the index read above is cached.
  EXPECT_EQ(ids(listing(Json{{"query", "Dry  KICK"}})["installed"]), (std::vector<std::string>{"dk"}));
  // The words may sit in different fields: dry is a tag here and KICK is in the description.
  EXPECT_EQ(ids(listing(Json{{"query", "Dry  KICK"}})["downloadable"]), (std::vector<std::string>{"wood"}));
  for (const char* category : {"Acoustic", "acoustic"}) {
    const Json l = listing(Json{{"category", category}});
    EXPECT_EQ(ids(l["installed"]), (std::vector<std::string>{"demo", "mine"})) << category;
    EXPECT_EQ(ids(l["downloadable"]), (std::vector<std::string>{"wood"})) << category;
  }
  // For installed kits "user" goes by their place under the user folder, not by their category,
  // which is acoustic for one and lofi for the other. For packs it is the category in the index.
  const Json user = listing(Json{{"category", "user"}});
  EXPECT_EQ(ids(user["installed"]), (std::vector<std::string>{"mine", "mine2"}));
  EXPECT_EQ(ids(user["downloadable"]), (std::vector<std::string>{"u"}));
  EXPECT_FALSE(user.contains("note"));
}

TEST_F(TambloCommands, KitListingWithoutAServerAndItsOtherLists) {
  std::string address;
  {
    // Borrows the address of a server that is gone at the end of the block, so the fetch goes to a
    // place where nothing answers.
    PackServer gone;
    address = gone.base();
  }
  env.set("KESTRUNE_PACKS_URL", address);
  fs::create_directories(lib / "demo" / "samples");
  // 1.5 times 1048576 bytes. The few hundred bytes of kit.json disappear in the rounding of
  // disk_mb.
  fixtures::write_bytes(lib / "demo" / "samples" / "kick.wav", std::string(1572864, 'x'));
  // The statuses are written directly, without running an install. A finished one must drop out of
  // "installing", while a failed one stays there to be seen.
  tb::library::update_status("kits-done", "Done", [](auto& s) { s.stage = tb::library::kDone; });
  tb::library::update_status("kits-failed", "Failed", [](auto& s) { s.stage = tb::library::kFailed; });

  // A failed fetch does not fail the command: the installed kits are still listed and the reason
  // goes into "note".
  const Json online = listing(Json{{"online", true}});
  EXPECT_EQ(online["downloadable"], Json::array());
  ASSERT_TRUE(online.contains("note"));
  EXPECT_EQ(online["note"].get<std::string>().rfind("could not fetch the pack list: ", 0), 0u) << online["note"];
  EXPECT_EQ(online["installed"][0]["disk_mb"], 1.5);
  EXPECT_EQ(ids(online["installing"]), (std::vector<std::string>{"kits-failed"}));
  EXPECT_TRUE(online["in_memory"].is_array());
  // Without online set to true there is no fetch, and so no note about one.
  EXPECT_FALSE(listing(Json::object()).contains("note"));
  EXPECT_FALSE(listing(Json{{"online", false}}).contains("note"));
}

TEST_F(TambloCommands, MixSelectionAndTheKitBus) {
  model.state = R"({"kit_id":"demo", "raw":false})";
  Outcome out = run("tamblo_mix", Json::object());
  ASSERT_TRUE(out.is_value()) << out.error;
  // Even a call that changes nothing writes the state back in its standard form: the space and the
  // false raw flag are gone, and the missing fields are filled in.
  EXPECT_EQ(model.state, R"({"kit":null,"kit_id":"demo","pads":{},"mics":{},"samples":[]})");
  EXPECT_EQ(out.value["mixes"].dump(), R"([{"about":"all mics","name":"Full"},{"about":"close only","name":"Dry"}])");
  // No mix is stored, so the kit's first one is in effect, and its 0.5 shows up as glue below.
  EXPECT_EQ(out.value["mix"], "Full");
  EXPECT_EQ(out.value["track"], "");
  EXPECT_EQ(out.value["raw"], false);
  EXPECT_EQ(out.value["kit_settings"].size(), tb::kKitRows);
  EXPECT_EQ(out.value["kit_settings"]["glue"], 0.5);

  out = run("tamblo_mix", Json{{"mix", " dry "}});
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(out.value["mix"], "Dry");
  // The name is stored as the kit spells it, not as it was typed.
  EXPECT_NE(model.state->find(R"("mix":"Dry")"), std::string::npos);
  out = run("tamblo_mix", Json{{"mix", " full "}});
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(out.value["mix"], "Full");
  EXPECT_EQ(model.state->find("\"mix\""), std::string::npos);  // the first mix is stored as none

  out = run("tamblo_mix", Json{{"bus", {{"room", "+0.1"}}}});
  ASSERT_TRUE(out.is_value()) << out.error;
  // The step starts from the value in effect, which includes the mix: 0.2 + 0.1. That sum is not
  // exactly 0.3 in doubles, so the exact comparison depends on the answer being rounded.
  EXPECT_EQ(out.value["kit_settings"]["room"], 0.3);

  const std::string before = *model.state;
  // Bus names must match exactly, so "Room" fails although mix names ignore case. The third case
  // also carries a valid raw flag, which must not be stored when the bus part fails.
  const struct {
    Json args;
    std::string error;
  } refused[] = {
      {Json{{"mix", "x"}}, "Demo Kit has no mix 'x'. Mixes: Full, Dry"},
      {Json{{"bus", {{"Room", 1}}}},
       "the kit bus has no 'Room'. Bus: level_db, glue, room, room_size, room_decay_s, humanize_ms, humanize_vel, "
       "layer_xfade, polyphony, rr_mode, bus_low_db, bus_mid_db, bus_presence_db, bus_air_db, parallel, bus_drive"},
      {Json{{"bus", {{"glue", "abc"}}}, {"raw", true}}, "glue: 'abc' is not a number (use 3, \"+2\" or \"-1.5\")"},
      {Json{{"bus", {{"glue", nullptr}}}}, "glue: give a number"},
  };
  for (const auto& c : refused) {
    out = run("tamblo_mix", c.args);
    ASSERT_TRUE(out.is_error()) << c.args;
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(model.state, before) << c.args;
  }

  // Keys go in order: glue is written into the model before "zz" fails.
  model.params.erase("glue");
  out = run("tamblo_mix", Json{{"bus", {{"glue", 0.7}, {"zz", 1}}}});
  ASSERT_TRUE(out.is_error());
  // The parameter holds the distance from the mix: 0.7 - 0.5 = 0.2. The subtraction is inexact,
  // hence the tolerance.
  EXPECT_NEAR(model.params.at("glue"), 0.2, 1e-12);  // 0.7 with the Full mix's 0.5 on top
  EXPECT_EQ(model.state, before);

  out = run("tamblo_mix", Json{{"raw", true}});
  ASSERT_TRUE(out.is_value());
  EXPECT_EQ(out.value["raw"], true);
  EXPECT_EQ(out.value["mix"], nullptr);
  // Raw takes the mix away, so the bare parameter shows: 0.2 and not 0.7.
  EXPECT_EQ(out.value["kit_settings"]["glue"], 0.2);
}

TEST_F(TambloCommands, MixOnAKitWithoutMixesAndWithoutAKit) {
  write_kit(lib / "plain", kit_text("plain", "Plain", "acoustic", "[]"));
  model.state = R"({"kit_id":"plain"})";
  // The failed mix also blocks the raw flag that comes with it, and the text is not even rewritten
  // in standard form.
  Outcome out = run("tamblo_mix", Json{{"mix", "x"}, {"raw", true}});
  ASSERT_TRUE(out.is_error());
  EXPECT_EQ(out.error, "Plain has no mixes");
  EXPECT_EQ(model.state, R"({"kit_id":"plain"})");
  out = run("tamblo_mix", Json::object());
  ASSERT_TRUE(out.is_value());
  EXPECT_EQ(out.value["mixes"], Json::array());

  // An empty state and one naming a kit that is not installed get the same answer, and both stay
  // as they were.
  for (const std::optional<std::string>& state : {std::optional<std::string>{}, std::optional<std::string>{"{\"kit_id\":\"nowhere\"}"}}) {
    model.state = state;
    out = run("tamblo_mix", Json::object());
    ASSERT_TRUE(out.is_error());
    EXPECT_EQ(out.error, "this Tamblo has no kit loaded (tamblo_kit_load)");
    EXPECT_EQ(model.state, state);
  }
}

}  // namespace
