// Kit resolution over a kit library the test writes (KESTRUNE_KITS_DIR): the folder a state
// plays, the download card of a kit that is not installed, a new device's state and the load
// request with its muted mics.
#include "engine/dsp/tamblo/resolve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/library/install_status.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

namespace tb = dsp::tamblo;
namespace fs = std::filesystem;
using tb::state::State;

// Writes a one-pad kit whose name equals its id, and returns the folder so a caller can keep the
// expected path. The strings go into the JSON unescaped, and `extra` lands just before the closing
// brace, so it must start with a comma.
fs::path write_kit(const fs::path& folder, const std::string& id, const std::string& category,
                   const std::string& extra = "") {
  fs::create_directories(folder);
  fixtures::write_bytes(folder / "kit.json", R"({"id":")" + id + R"(","name":")" + id + R"(","category":")" +
                                                 category + R"(","pads":[{"note":36}])" + extra + "}");
  return folder;
}

// Global because the download hook is a plain function pointer and cannot carry a capture. It
// outlives each test, so SetUp empties it.
std::vector<std::string> g_downloads;
void record_download(std::string_view id) { g_downloads.emplace_back(id); }

class KitResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("KESTRUNE_KITS_DIR", lib.path.string());
    tb::set_download_for_tests(&record_download);
    g_downloads.clear();
    // Manifests and install states are kept outside the fixture, so those of an earlier test could
    // otherwise still answer here.
    tb::kit::clear_manifest_cache_for_tests();
    tb::library::clear_status_for_tests();
  }
  void TearDown() override { tb::set_download_for_tests(nullptr); }
  fixtures::TempDir lib;
  // Lies outside the library root, so a kit here can be reached by its path but not by its id.
  fixtures::TempDir elsewhere;
  EnvGuard env;
};

TEST_F(KitResolution, TheFolderAStatePlays) {
  const fs::path demo = write_kit(lib / "demo", "demo", "acoustic");
  const fs::path own = write_kit(elsewhere / "mine", "mine", "");
  State s;
  s.kit = own.string();
  EXPECT_EQ(tb::resolve_dir(s), own);
  s.kit = (elsewhere.path / "gone" / "demo").string();  // no kit.json there: "demo" as an id
  EXPECT_EQ(tb::resolve_dir(s), demo);
  s.kit_id = "mine";  // the id wins over the path's name, and is looked up in the library only
  EXPECT_FALSE(tb::resolve_dir(s));
  // "/" has no last component, and that of "a/.." is ".."; neither may serve as an id to look up
  // in the library.
  State root;
  root.kit = "/";
  EXPECT_FALSE(tb::resolve_dir(root));
  State up;
  up.kit = "a/..";
  EXPECT_FALSE(tb::resolve_dir(up));
  EXPECT_FALSE(tb::resolve_dir(State{}));
}

TEST_F(KitResolution, MissingKits) {
  write_kit(lib / "demo", "demo", "acoustic");
  State s = State::parse(R"({"kit_id":"boom-room"})");
  EXPECT_EQ(tb::missing_kit(s), (tb::Missing{"boom-room", "Boom Room", "waiting", std::nullopt, 0, 0, true}));

  State d;
  d.kit_id = "demo";
  EXPECT_FALSE(tb::missing_kit(d));
  EXPECT_FALSE(tb::missing_kit(State{}));

  tb::library::update_status("resolve-gone-pack", "Gone Pack", [](tb::library::InstallStatus& st) {
    st.missing = true;
    st.stage = "failed";
    st.error = "no pack";
    st.bytes = 5;
  });
  // With no kit_id, the last path component is the id looked up. The card reports 0 bytes although
  // the status holds 5.
  State gone;
  gone.kit = "/nowhere/resolve-gone-pack";
  EXPECT_EQ(tb::missing_kit(gone),
            (tb::Missing{"resolve-gone-pack", "Gone Pack", "unavailable", "no pack", 0, 0, false}));

  // Neither `missing` nor a stage is set here; the card reads "downloading" and passes on 100 of
  // 400 bytes.
  tb::library::update_status("resolve-busy-pack", "Busy", [](tb::library::InstallStatus& st) {
    st.bytes = 100;
    st.total = 400;
  });
  State busy;
  busy.kit_id = "resolve-busy-pack";
  EXPECT_EQ(tb::missing_kit(busy), (tb::Missing{"resolve-busy-pack", "Busy", "downloading", std::nullopt, 100, 400, false}));
}

TEST_F(KitResolution, ANewDevicesState) {
  // Nothing installed: the default pack is asked for once and named by id.
  EXPECT_EQ(tb::default_state(), R"({"kit":null,"kit_id":"boom-room","pads":{},"mics":{},"samples":[]})");
  EXPECT_EQ(g_downloads, std::vector<std::string>{"boom-room"});

  const fs::path user_kit = write_kit(lib / "user" / "mine", "mine", "acoustic");
  State only_user = State::parse(tb::default_state());
  EXPECT_EQ(only_user.kit, user_kit.string());
  EXPECT_EQ(only_user.kit_id, "mine");

  // a-electro sorts first by folder name and the user kit is acoustic too, yet b-acoustic must
  // win, even with its category written with a capital.
  write_kit(lib / "a-electro", "electro", "electronic");
  const fs::path acoustic = write_kit(lib / "b-acoustic", "acoustic", "Acoustic");
  EXPECT_EQ(tb::default_state(), R"({"kit":")" + acoustic.string() +
                                     R"(","kit_id":"acoustic","pads":{},"mics":{},"samples":[]})");
  // Still the single request made while the library was empty: with a kit installed, default_state
  // asks for nothing.
  EXPECT_EQ(g_downloads.size(), 1u);
}

TEST_F(KitResolution, TheLoadRequestListsTheMutedMics) {
  // The mute comes from the kit's own mix, not from the state: `room` has mute 1 in Dry, while
  // `close` has no entry and stays on.
  const fs::path k = write_kit(lib / "roomy", "roomy", "acoustic",
                               R"(,"mics":["close","room"],"mixes":[{"name":"Dry","mics":{"room":{"mute":1}}}])");
  State s;
  s.kit = k.string();
  // One entry, so the comparison below cannot pass on two empty lists.
  s.samples = {tb::kit::Assign{}};
  auto spec = tb::spec_for(s, 44100);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->dir, k);
  EXPECT_EQ(spec->rate, 44100.0);
  EXPECT_EQ(spec->samples, s.samples);
  EXPECT_EQ(spec->muted_mics, std::vector<std::string>{"room"});
  s.set_mic_on("room", tb::mic_row::mute, 0, 1);  // the user unmutes it
  // The state's own mic value overrides the mix, so the list is now empty.
  EXPECT_TRUE(tb::spec_for(s, 44100)->muted_mics.empty());
  State nowhere;
  nowhere.kit_id = "no-such-kit";
  EXPECT_FALSE(tb::spec_for(nowhere, 48000));
}

}  // namespace
