// The manifest cache: one parse per unchanged kit.json, a new parse after saving it or when its
// time cannot be read, errors passed on, and the whole cache emptied past 64 folders.
#include "engine/dsp/tamblo/kit/manifest_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/dsp/tamblo/kit/load_spec.h"
#include "tests/engine/assets/fixtures.h"

namespace {

namespace kit = dsp::tamblo::kit;
namespace fs = std::filesystem;

fs::path kit_folder(const fs::path& root, const std::string& name) {
  const fs::path dir = root / name;
  fs::create_directories(dir);
  fixtures::write_bytes(dir / "kit.json", R"({"id":")" + name + R"(","pads":[{"note":36}]})");
  return dir;
}

void stamp(const fs::path& file, long nanos) {
  struct timespec t[2] = {{1700000000, nanos}, {1700000000, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), t, 0), 0);
}

class ManifestCache : public ::testing::Test {
 protected:
  void SetUp() override { kit::clear_manifest_cache_for_tests(); }
  void TearDown() override {
    kit::hide_kit_json_times_for_tests(false);
    kit::clear_manifest_cache_for_tests();
  }
  fixtures::TempDir dir;
};

TEST_F(ManifestCache, ParsesOncePerKitJsonTime) {
  const fs::path k = kit_folder(dir.path, "demo");
  stamp(k / "kit.json", 100);
  auto a = kit::manifest(k);
  auto b = kit::manifest(k);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ((*a)->id, "demo");

  // Saved again: a new time (one nanosecond is enough) reads the file again.
  fixtures::write_bytes(k / "kit.json", R"({"id":"renamed"})");
  stamp(k / "kit.json", 101);
  auto c = kit::manifest(k);
  ASSERT_TRUE(c);
  EXPECT_NE(a->get(), c->get());
  EXPECT_EQ((*c)->id, "renamed");

  // A time that cannot be read never matches: parsed on every call.
  kit::hide_kit_json_times_for_tests(true);
  auto d = kit::manifest(k), e = kit::manifest(k);
  ASSERT_TRUE(d && e);
  EXPECT_NE(d->get(), e->get());
}

TEST_F(ManifestCache, ErrorsPassThroughUncached) {
  const fs::path k = dir.path / "broken";
  fs::create_directories(k);
  fixtures::write_bytes(k / "kit.json", "{");
  auto a = kit::manifest(k);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), kit::Manifest::read(k).error());
  fixtures::write_bytes(k / "kit.json", R"({"id":"fixed"})");
  auto b = kit::manifest(k);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ((*b)->id, "fixed");
}

TEST_F(ManifestCache, The66thFolderEmptiesTheCacheBeforeItIsInserted) {
  std::vector<fs::path> folders;
  for (int i = 0; i < 66; ++i) folders.push_back(kit_folder(dir.path, "kit" + std::to_string(i)));
  auto first = kit::manifest(folders[0]);
  ASSERT_TRUE(first);
  for (int i = 1; i < 65; ++i) ASSERT_TRUE(kit::manifest(folders[size_t(i)]));
  auto again = kit::manifest(folders[0]);  // 65 held: still a hit
  EXPECT_EQ(first->get(), again->get());
  ASSERT_TRUE(kit::manifest(folders[65]));
  auto after = kit::manifest(folders[0]);  // emptied before the 66th went in
  EXPECT_NE(first->get(), after->get());
  auto last = kit::manifest(folders[65]), last_again = kit::manifest(folders[65]);
  EXPECT_EQ(last->get(), last_again->get());
}

}  // namespace
