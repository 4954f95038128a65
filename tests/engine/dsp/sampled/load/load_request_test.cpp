// The load key: its exact value for a known feed, the rate rounding, and the manifest's time.
#include "engine/dsp/sampled/load/load_request.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "engine/util/siphash.h"
#include "tests/engine/assets/fixtures.h"

namespace {

namespace fs = std::filesystem;
using dsp::sampled::load::LoadSpec;

void stamp(const fs::path& file, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

template <class T>
void le(std::string& out, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(char((uint64_t(v) >> (8 * i)) & 0xFF));
}

// The bytes `write_path` feeds for a relative path: the components, then their rotating tally.
std::string path_feed(std::initializer_list<std::string> parts) {
  uint64_t tally = 0;
  std::string feed;
  for (const std::string& part : parts) {
    feed += part;
    tally += part.size();
    tally = (tally >> 2) | (tally << 62);
  }
  le(feed, tally);
  return feed;
}

// Runs in the test's temporary folder, so that the relative folder is the same on every machine.
struct InFolder {
  fixtures::TempDir dir;
  fs::path before = fs::current_path();
  InFolder() { fs::current_path(dir.path); }
  ~InFolder() { fs::current_path(before); }
};

TEST(LoadKey, HashesThePathTheRoundedRateAndTheManifestTime) {
  InFolder here;
  fs::create_directories("lib/piano");
  fixtures::write_bytes("lib/piano/instrument.json", "{}");
  stamp("lib/piano/instrument.json", 1700000000, 500);

  // The feed written out by hand: the path's components, their rotating length tally, the
  // rate, the present flag, the seconds and the nanoseconds, all little-endian.
  std::string feed = path_feed({"lib", "piano"});
  le(feed, uint64_t(48000));
  le(feed, uint64_t(1));
  le(feed, int64_t(1700000000));
  le(feed, uint32_t(500));
  const uint64_t key = LoadSpec::key({"lib/piano", 48000.0});
  EXPECT_EQ(key, 0x18398c4ae8020c80ULL);
  EXPECT_EQ(key, util::siphash13(feed));

  // Rates round half away from zero.
  EXPECT_EQ(LoadSpec::key({"lib/piano", 44099.5}), LoadSpec::key({"lib/piano", 44100.4}));
  EXPECT_NE(LoadSpec::key({"lib/piano", 44100.4}), LoadSpec::key({"lib/piano", 44100.5}));
  for (double odd : {-1.0, 0.0, double(NAN), double(INFINITY), 1e300}) EXPECT_NE(LoadSpec::key({"lib/piano", odd}), 0u);

  // Another time, another key; without a readable manifest the absent flag.
  stamp("lib/piano/instrument.json", 1700000000, 501);
  EXPECT_NE(LoadSpec::key({"lib/piano", 48000.0}), key);
  fs::remove("lib/piano/instrument.json");
  std::string absent = path_feed({"lib", "piano"});
  le(absent, uint64_t(48000));
  le(absent, uint64_t(0));
  EXPECT_EQ(LoadSpec::key({"lib/piano", 48000.0}), util::siphash13(absent));
}

}  // namespace
