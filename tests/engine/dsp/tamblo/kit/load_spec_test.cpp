// The load key: its value against an independent SipHash-1-3 of the same feed, and which
// changes of the request change it.
#include "engine/dsp/tamblo/kit/load_spec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/engine/assets/fixtures.h"

namespace {

namespace kit = dsp::tamblo::kit;
namespace fs = std::filesystem;

// Runs the test inside its temporary folder, so that relative kit folders resolve there.
struct InFolder {
  fs::path before = fs::current_path();
  explicit InFolder(const fs::path& p) { fs::current_path(p); }
  ~InFolder() { fs::current_path(before); }
};

void stamp(const fs::path& file, int64_t secs, long nanos) {
  struct timespec t[2] = {{time_t(secs), nanos}, {time_t(secs), nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), t, 0), 0);
}

TEST(LoadKey, MatchesAnIndependentHashAndIgnoresWhatDoesNotMatter) {
  fixtures::TempDir dir;
  InFolder in(dir.path);
  fs::create_directories("kits/demo");
  fixtures::write_bytes("kits/demo/kit.json", "{}");
  stamp("kits/demo/kit.json", 1700000000, 500);

  kit::LoadSpec spec{"kits/demo", {}, {}, 48000};
  // Independently: CPython's bytes hash (PYTHONHASHSEED=0) of the concatenated feed.
  EXPECT_EQ(spec.key(), 0x0e3bad10d7493b4aULL);

  struct Case {
    const char* what;
    kit::LoadSpec spec;
    uint64_t key;
  };
  const Case same[] = {
      {"47999.6 Hz", {"kits/demo", {}, {}, 47999.6}, 0x0e3bad10d7493b4aULL},
      {"48000.4 Hz", {"kits/demo", {}, {}, 48000.4}, 0x0e3bad10d7493b4aULL},
      {"trailing /", {"kits/demo/", {}, {}, 48000}, 0x0e3bad10d7493b4aULL},
      {"doubled /", {"kits//demo", {}, {}, 48000}, 0x0e3bad10d7493b4aULL},
      {"inner .", {"kits/./demo", {}, {}, 48000}, 0x0e3bad10d7493b4aULL},
      {"muted Room, OH", {"kits/demo", {}, {"Room", "OH"}, 48000}, 0xf5b0c869ff964b00ULL},
      {"muted oh, room", {"kits/demo", {}, {"oh", "room"}, 48000}, 0xf5b0c869ff964b00ULL},
  };
  for (const Case& c : same) EXPECT_EQ(c.spec.key(), c.key) << c.what;

  std::set<uint64_t> keys{spec.key()};
  kit::Assign a;
  a.note = 36;
  a.file = "hit.wav";
  const kit::LoadSpec other[] = {
      {"kits/demo", {}, {}, 48000.5}, {"kits/demo", {a}, {}, 48000}, {"kits/demo", {}, {"room"}, 48000},
      {"kits/other", {}, {}, 48000},  {"kits/demo", {}, {}, -1.0},
  };
  for (const kit::LoadSpec& s : other) EXPECT_TRUE(keys.insert(s.key()).second) << s.dir << " " << s.rate;

  stamp("kits/demo/kit.json", 1700000000, 501);
  EXPECT_NE(spec.key(), 0x0e3bad10d7493b4aULL);
}

TEST(LoadKey, AFolderWithoutKitJsonStillGetsAKey) {
  fixtures::TempDir dir;
  InFolder in(dir.path);
  const kit::LoadSpec spec{"kits/empty", {}, {}, 48000};
  // The same independent hash with the value 0 for the missing time.
  EXPECT_EQ(spec.key(), 0x5fce72bfa6840a37ULL);
  EXPECT_EQ(spec.key(), spec.key());
  EXPECT_FALSE(kit::kit_json_time("kits/empty"));
}

}  // namespace
