// The drum machine's kit browser as a user drives it through kst-host: over a library of two
// kits made in code the browser opens from the kit name, draws offscreen with its list, and under
// Xvfb loads the kit picked (or only picks it, for the picture of the list); a pack from a loopback pack server downloads from the Download tab
// and lands in the kit library; a pack whose archive the server does not have leaves the library
// as it was. The pictures are kept as artefacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/pack_server.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/kst-host/host_run.h"
#include "tests/tools/kst-host/tamblo_kits.h"

namespace {

using namespace host_run;
using Json = nlohmann::json;

// A one-pad kit.json (note 36) of one sample.
Json one_pad(const std::string& id, const std::string& name) {
  return Json{{"id", id},
              {"name", name},
              {"category", "acoustic"},
              {"about", "One tone made in code."},
              {"pads", {{{"note", 36}, {"name", "Kick"}, {"layers", {{{"vel", {1, 127}}, {"rr", {{{"files", {{"main", "s.wav"}}}}}}}}}}}}};
}

std::string tone_wav(const fs::path& path) {
  std::vector<float> x(4800);
  for (size_t k = 0; k < x.size(); ++k) x[k] = float(0.5 * std::sin(2 * M_PI * 110.0 * double(k) / 48000.0));
  write_wav(path.string(), x, x, 48000);
  return slurp(path.string());
}

void add_kit(const fs::path& root, const std::string& id, const std::string& name) {
  fs::create_directories(root / id);
  tone_wav(root / id / "s.wav");
  std::ofstream(root / id / "kit.json") << one_pad(id, name).dump();
}

// The kit folders of the library, by name.
std::vector<std::string> folders(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(root))
    if (e.is_directory() && e.path().filename().string()[0] != '.') out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A library of two one-pad kits, playing "studio".
struct Library : tamblo_kits::KitFolder {
  explicit Library(const std::string& extra_env = "") : KitFolder(extra_env) {
    add_kit(d.path / "kits", "studio", "Studio Kit");
    add_kit(d.path / "kits", "second", "Second Kit");
    play("studio");
  }
};

// Clicks in an empty part of the browser's header, so that frames pass and replies arrive.
const std::string kSettle = "--click 700:50 --click 700:50 --click 700:50 --click 700:50 --click 700:50 ";

TEST(TambloBrowserHost, OpensFromTheKitNameAndLoadsThePickedKit) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Library lib;
  const std::string out = lib.d / "out.json";
  const HostRun r = lib.gui("--frames 60 --png " + artefact("kst_host_tamblo_browser.png") + " " + kSettle +
                                "--click-id tb_kitname " + kSettle + "--click-id tb_row:second --click-id tb_act --state-out " + out,
                            true);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Json st = lib.state_of(out);
  ASSERT_TRUE(st.is_object()) << slurp(out);
  EXPECT_EQ(st["kit_id"], "second") << st.dump();
}

TEST(TambloBrowserHost, DrawsTheInstalledListWithTheEntryPicked) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Library lib("KESTRUNE_PACKS_URL='http://127.0.0.1:9/' ");
  const std::string png = artefact("kst_host_tamblo_browser_list.png");
  const HostRun r = lib.gui("--frames 80 --png " + png + " " + kSettle + "--click-id tb_kitname " + kSettle +
                                "--click-id tb_row:second " + kSettle,
                            true);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(fs::exists(png));
}

std::string pack_index() {
  return Json::array({{{"id", "boom-room"},
                       {"name", "Boom Room"},
                       {"category", "acoustic"},
                       {"tags", {"room"}},
                       {"about", "A pack from the test server."},
                       {"license", "CC-BY-4.0"},
                       {"credit", "Studio X"},
                       {"bytes", 0},
                       {"sha256", ""}}})
      .dump();
}

TEST(TambloBrowserHost, DownloadsAPackFromTheDownloadTab) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir src;
  test_zip::Writer w;
  w.add("kit.json", test_zip::bytes(one_pad("boom-room", "Boom Room").dump()));
  w.add("s.wav", test_zip::bytes(tone_wav(src.path / "s.wav")));
  const auto zip = w.finish();
  struct Case {
    const char* name;
    bool archive;
    std::vector<std::string> want;
  };
  for (const Case& c : {Case{"ok", true, {"boom-room", "second", "studio"}}, Case{"missing", false, {"second", "studio"}}}) {
    SCOPED_TRACE(c.name);
    PackServer server(20, std::chrono::seconds(60));
    server.serve("/index.json", PackServer::Reply::ok(pack_index()));
    if (c.archive)
      server.serve("/boom-room.zip", PackServer::Reply::ok(std::string(zip.begin(), zip.end())));
    else
      server.serve("/boom-room.zip", PackServer::Reply::with_status(404, "not here"));
    Library lib("KESTRUNE_PACKS_URL='" + server.base() + "' ");
    const HostRun r = lib.gui("--frames 90 --png " + artefact(std::string("kst_host_tamblo_browser_") + c.name + ".png") +
                                  " " + kSettle + "--click-id tb_kitname --click-id tb_tabs:1 " + kSettle +
                                  "--click-id tb_row:boom-room --click-id tb_act " + kSettle + kSettle,
                              true);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(folders(lib.d.path / "kits"), c.want);
    if (c.archive) {
      EXPECT_TRUE(fs::exists(lib.d.path / "kits" / "boom-room" / "kit.json"));
    }
    const std::vector<std::string> lines = server.request_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /boom-room.zip HTTP/1.1"), lines.end());
  }
}

}  // namespace
