// Loading an installed kit into the drum state and starting a pack install, through the
// engine's dispatcher, over a kit library the test writes and the loopback pack server.
#include "engine/commands/tamblo/kit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/commands/dispatcher.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/library/digest.h"
#include "engine/dsp/tamblo/library/install_status.h"
#include "engine/dsp/tamblo/library/pack_info.h"
#include "engine/dsp/tamblo/state/state.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"
#include "tests/support/pack_server.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
namespace tb = dsp::tamblo;
using commands::Json;
using commands::Outcome;

// Both test kits share their mics, their one pad and their mixes, so shaping made on one still
// fits after switching to the other.
void write_kit(const fs::path& folder, const std::string& id, const std::string& name) {
  fs::create_directories(folder);
  fixtures::write_bytes(folder / "kit.json", R"({"id":")" + id + R"(","name":")" + name +
                                                 R"(","mics":["close","room"],"pads":[{"note":36,"name":"Kick"}],)" +
                                                 R"("mixes":[{"name":"Full"},{"name":"Dry"}]})");
}

// Fixture with two installed kits and a plugin already shaped on the first. The member shaped
// keeps that state in decoded form, so a test can compare against it or encode it again to start
// over.
class TambloKitCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("KESTRUNE_KITS_DIR", lib.path.string());
    env.set("KESTRUNE_PACKS_URL", server.base());
    tb::kit::clear_manifest_cache_for_tests();
    write_kit(lib / "demo", "demo", "Demo Kit");
    write_kit(lib / "other", "other", "Other Kit");
    model.device_id = "tamblo";
    tb::state::State s;
    s.kit = (lib / "demo").string();
    s.kit_id = "demo";
    // The shaping, sample, mix and raw fields all get a value that is not the default, so a load
    // that wrongly keeps or drops one shows up. The sample path is just stored; no file is created
    // there.
    s.pads[36] = {{"pan", 0.5}, {"tune", 2.0}};
    s.mics["room"] = {{"level_db", -6.0}};
    tb::kit::Assign a;
    a.note = 36;
    a.file = "/tmp/kick.wav";
    s.samples.push_back(a);
    // The second mix, so that going back to the first one is visible.
    s.mix = "Dry";
    s.raw = true;
    shaped = s;
    model.state = s.encode();
  }
  Outcome run(std::string_view name, const Json& args) { return commands::plugin_command(name, args, model); }
  tb::state::State state() const { return tb::state::State::parse(model.state); }

  fixtures::TempDir lib;
  PackServer server;
  EnvGuard env;
  model::Plugin model;
  tb::state::State shaped;
};

TEST_F(TambloKitCommands, LoadKeepsShapingOnlyWhenAskedAndNeverTheMixOrSamples) {
  // The kit is found from "Other" although its folder and id are lower case.
  Outcome out = run("tamblo_kit_load", Json{{"kit", "Other"}, {"keep_shaping", true}});
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(out.value, (Json{{"kit", "Other Kit"}, {"id", "other"}}));
  tb::state::State s = state();
  // The state records the kit's folder as well as its id, and a load has to change both.
  EXPECT_EQ(s.kit, (lib / "other").string());
  EXPECT_EQ(s.kit_id, "other");
  EXPECT_EQ(s.pads, shaped.pads);
  EXPECT_EQ(s.mics, shaped.mics);
  EXPECT_TRUE(s.raw);
  EXPECT_FALSE(s.mix.has_value()) << "back to the kit's first mix";
  EXPECT_TRUE(s.samples.empty());

  // The kit already loaded, without keep_shaping ("keep_shaping" must be the boolean true).
  model.state = shaped.encode();
  // Loading the current kit again is not skipped: it clears the shaping. The text "yes" counts as
  // no.
  out = run("tamblo_kit_load", Json{{"kit", "demo"}, {"keep_shaping", "yes"}});
  ASSERT_TRUE(out.is_value()) << out.error;
  s = state();
  EXPECT_EQ(s.kit_id, "demo");
  EXPECT_TRUE(s.pads.empty());
  EXPECT_TRUE(s.mics.empty());
  EXPECT_TRUE(s.samples.empty());
  EXPECT_FALSE(s.mix.has_value());
  // The raw flag goes along with the shaping: kept in the first load, cleared in this one.
  EXPECT_FALSE(s.raw);
}

TEST_F(TambloKitCommands, LoadFailuresLeaveTheState) {
  // A folder whose manifest cannot be parsed is answered like a kit that does not exist, with no
  // parse error in the message.
  fs::create_directories(lib / "broken");
  fixtures::write_bytes(lib / "broken" / "kit.json", "{not json");
  const auto before = model.state;
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Json{{"kit", "nonesuch"}}, "no kit 'nonesuch'"},
      {Json::object(), "missing 'kit'"},
      {Json{{"kit", 3}}, "missing 'kit'"},
      {Json{{"kit", (lib / "broken").string()}}, "no kit '" + (lib / "broken").string() + "'"},
  };
  for (const Case& c : cases) {
    const Outcome out = run("tamblo_kit_load", c.args);
    ASSERT_TRUE(out.is_error()) << c.args.dump();
    EXPECT_EQ(out.error, c.error);
    // The text compared holds pads, mics, a sample and a mix, so a load that cleared them before
    // finding the kit would be caught.
    EXPECT_EQ(model.state, before);
  }
}

TEST_F(TambloKitCommands, PackInstallAnswersAtOnceAndInstallsInTheBackground) {
  const auto before = model.state;
  // Arguments that are not an object are treated like a missing id.
  for (const Json& args : {Json{{"id", 5}}, Json::object(), Json::array()}) {
    const Outcome out = run("tamblo_pack_install", args);
    ASSERT_TRUE(out.is_error());
    EXPECT_EQ(out.error, "missing 'id'");
  }

  test_zip::Writer w;
  w.add("kit.json", test_zip::bytes(R"({"id":"fresh","name":"Fresh Kit","pads":[{"note":36}]})"));
  // The archive is finished before it is measured and hashed, because the index entry must
  // describe exactly the bytes that are served.
  const auto zip = w.finish();
  tb::library::PackInfo p;
  p.id = "fresh";
  p.name = "Fresh Kit";
  p.bytes = zip.size();
  p.sha256 = tb::library::sha256_hex(zip);
  server.serve("/index.json", PackServer::Reply::ok(tb::library::write_pack_index({p})));
  // The archive is served under the pack's id with .zip added.
  server.serve("/fresh.zip", PackServer::Reply::ok(std::string(zip.begin(), zip.end())));

  const Outcome out = run("tamblo_pack_install", Json{{"id", "fresh"}});
  ASSERT_TRUE(out.is_value()) << out.error;
  // The answer confirms the start, not the result. Installing does not load the kit either, so the
  // state stays as it was.
  EXPECT_EQ(out.value, (Json{{"installing", "fresh"}}));
  EXPECT_EQ(model.state, before);
  std::string stage;
  // Polls for at least ten seconds, 2000 times 5 ms, and stops early on success or failure. The
  // first pass already dereferences the status, so it must exist by the time the command has
  // answered.
  for (int i = 0; i < 2000; ++i) {
    stage = tb::library::status_of("fresh")->stage;
    if (stage == "done" || stage == "failed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(stage, "done") << tb::library::status_of("fresh")->error.value_or("");
  EXPECT_TRUE(fs::is_regular_file(lib / "fresh" / "kit.json"));
  // The new kit can be loaded at once, without clearing the manifest cache by hand.
  EXPECT_TRUE(run("tamblo_kit_load", Json{{"kit", "fresh"}}).is_value());
}

}  // namespace
