// The decoded-sample cache: rates that are converted and rates that are kept, one decode per
// file and rate while a holder lives, a new decode once all are gone or the file is saved again,
// and decoder errors passed on uncached.
#include "engine/dsp/tamblo/kit/sample_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/decode.h"
#include "engine/assets/wav.h"
#include "tests/engine/assets/fixtures.h"

namespace {

namespace kit = dsp::tamblo::kit;
namespace fs = std::filesystem;

std::atomic<int> g_decodes{0};

// The real decoder, counted; a file whose name holds "odd-rate" reports 48000.3 Hz.
util::Result<assets::Decoded> counting_decoder(const fs::path& path) {
  g_decodes.fetch_add(1);
  auto d = assets::decode(path);
  if (d && path.filename().string().find("odd-rate") != std::string::npos) d->sample_rate = 48000.3;
  return d;
}

std::vector<std::vector<float>> sine(double rate, double secs, double hz = 440.0, size_t channels = 1) {
  std::vector<float> x(size_t(std::llround(rate * secs)));
  for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / rate));
  return std::vector<std::vector<float>>(channels, x);
}

class SampleCache : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::set_decoder_for_tests(&counting_decoder);
    g_decodes = 0;
  }
  void TearDown() override { kit::set_decoder_for_tests(nullptr); }
  fs::path wav(const std::string& name, double rate, double secs = 0.5, double hz = 440.0) {
    const fs::path p = dir / name;
    EXPECT_FALSE(assets::write_wav(p, sine(rate, secs, hz), rate, 32));
    return p;
  }
  fixtures::TempDir dir;
};

TEST_F(SampleCache, ConvertsOnlyFilesAboveTheAskedRate) {
  struct Case {
    const char* name;
    double file_rate, asked, rate;
    size_t frames;
  };
  const Case cases[] = {
      {"hi.wav", 96000, 48000, 48000, 24000},
      {"cd.wav", 44100, 48000, 44100, 22050},
      {"odd-rate.wav", 48000, 48000, 48000.3, 24000},  // within 0.5 Hz: kept at its own rate
  };
  for (const Case& c : cases) {
    auto got = kit::load_sample(wav(c.name, c.file_rate), c.asked);
    ASSERT_TRUE(got) << got.error();
    EXPECT_FLOAT_EQ((*got)->rate, float(c.rate)) << c.name;
    EXPECT_NEAR(double((*got)->frames), double(c.frames), 1.0) << c.name;
  }
}

TEST_F(SampleCache, OneDecodePerFileAndRateWhileAHolderLives) {
  const fs::path p = wav("kick.wav", 48000);
  auto a = kit::load_sample(p, 48000);
  auto b = kit::load_sample(p, 48000.4);  // the same rounded rate
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ(g_decodes, 1);
  auto c = kit::load_sample(p, 44100);
  ASSERT_TRUE(c);
  EXPECT_NE(a->get(), c->get());
  EXPECT_EQ(g_decodes, 2);

  // Once every holder is gone the next load decodes again.
  a = util::err("gone");
  b = util::err("gone");
  auto d = kit::load_sample(p, 48000);
  ASSERT_TRUE(d);
  EXPECT_EQ(g_decodes, 3);
}

TEST_F(SampleCache, AFileSavedAgainIsDecodedAgain) {
  const fs::path p = wav("snare.wav", 48000, 0.5, 440.0);
  auto first = kit::load_sample(p, 48000);
  ASSERT_TRUE(first);
  // New content, and a modification time that surely differs.
  wav("snare.wav", 48000, 0.25, 1000.0);
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 123}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  auto second = kit::load_sample(p, 48000);
  ASSERT_TRUE(second);
  EXPECT_NE(first->get(), second->get());
  EXPECT_EQ((*second)->frames, 12000u);
  EXPECT_EQ((*first)->frames, 24000u);  // the first holder keeps what it had
  EXPECT_EQ(g_decodes, 2);
}

TEST_F(SampleCache, DecoderErrorsComeBackUnchangedAndAreNotCached) {
  const fs::path p = dir / "missing.wav";
  auto a = kit::load_sample(p, 48000);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), assets::decode(p).error());
  EXPECT_EQ(a.error().rfind("cannot open ", 0), 0u) << a.error();
  EXPECT_FALSE(kit::load_sample(p, 48000));
  EXPECT_EQ(g_decodes, 2);
}

}  // namespace
