/*
 * Checks the WAV writer by decoding what it wrote and by provoking failures. Successful writes are
 * compared with the source samples at 16, 24 and 32 bits, including values out of range and NaN.
 * Failed writes must return a message naming the target, and where a file already stood there its
 * bytes must be unchanged.
 */
#include "engine/assets/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/assets/decode.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/signals.h"

namespace {

namespace ts = testing_support;

// Temporary siblings left in a folder.
int temporaries(const std::filesystem::path& dir) {
  // Counts by the ".tmp" extension, directly in the folder and not in subfolders.
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().extension() == ".tmp";
  return n;
}

TEST(WriteWav, EachDepthReadsBackWithinItsStep) {
  fixtures::TempDir tmp;
  std::vector<std::vector<float>> ch = {ts::sine(440, 48000, 4800, 0.7), ts::noise(4800, 5, 0.5)};
  // The tolerance is one quantisation step of the depth, 1/32768 at 16 bits; at 32 bits it is
  // zero, so samples must come back exactly.
  for (auto [bits, step] : {std::pair{16, 1.0 / 32768}, {24, 1.0 / 8388608}, {32, 0.0}}) {
    auto path = tmp / ("deep/er/" + std::to_string(bits) + ".wav");  // parent folders are made
    auto err = assets::write_wav(path, ch, 48000, uint16_t(bits));
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(temporaries(path.parent_path()), 0);
    auto back = assets::decode(path);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->sample_rate, 48000.0);
    ASSERT_EQ(back->channels.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
      ASSERT_EQ(back->channels[c].size(), 4800u);
      for (size_t i = 0; i < 4800; ++i) ASSERT_NEAR(back->channels[c][i], ch[c][i], step) << bits << " bits";
    }
  }
}

TEST(WriteWav, HotAndBrokenSamplesAreMadeSafe) {
  fixtures::TempDir tmp;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::vector<float>> ch = {{1.5f, -2.0f, nan, 0.25f}};
  ASSERT_FALSE(assets::write_wav(tmp / "hot.wav", ch, 44100, 24));
  auto back = assets::decode(tmp / "hot.wav");
  ASSERT_TRUE(back.ok());
  const auto& y = back->channels[0];
  // The largest 24-bit code is 8388607 / 8388608, about 1.2e-7 below 1.0, so the tolerance lets a
  // clamped peak pass.
  EXPECT_NEAR(y[0], 1.0f, 1e-6);
  EXPECT_NEAR(y[1], -1.0f, 1e-6);
  EXPECT_EQ(y[2], 0.0f);
  EXPECT_NEAR(y[3], 0.25f, 1e-6);
  // The 32-bit path is checked separately, as a float format could carry NaN through to the
  // reader.
  ASSERT_FALSE(assets::write_wav(tmp / "nan.wav", ch, 44100, 32));
  EXPECT_EQ(assets::decode(tmp / "nan.wav")->channels[0][2], 0.0f);
}

TEST(WriteWav, FailuresNameTheFileAndLeaveTheOldOneAlone) {
  fixtures::TempDir tmp;
  auto path = tmp / "keep.wav";
  ASSERT_FALSE(assets::write_wav(path, {{0.5f, 0.5f}}, 48000, 16));
  // Snapshot of a good file; the refused writes below all aim at the same path, and one comparison
  // after them covers them all.
  const std::string before = fixtures::read_bytes(path);

  auto bad_bits = assets::write_wav(path, {{0.1f}}, 48000, 12);
  ASSERT_TRUE(bad_bits);
  EXPECT_EQ(*bad_bits, "cannot write " + path.string() + ": 12 bits per sample is not supported (16, 24 or 32)");
  auto no_channels = assets::write_wav(path, {}, 48000, 16);
  ASSERT_TRUE(no_channels);
  EXPECT_EQ(*no_channels, "cannot write " + path.string() + ": no channels");
  auto ragged = assets::write_wav(path, {{0.1f, 0.2f}, {0.1f}}, 48000, 16);
  ASSERT_TRUE(ragged);
  EXPECT_EQ(*ragged, "cannot write " + path.string() + ": the channels differ in length");

  // The temporary sibling cannot be written: the write fails, the old file stays and the sibling goes.
  std::optional<std::string> blocked;
  {
    // The inner scope ends the limit before write_bytes needs to create a file further down.
    FileSizeLimit limit(0);
    blocked = assets::write_wav(path, {{0.9f}}, 48000, 16);
  }
  ASSERT_TRUE(blocked);
  // rfind from position 0 is a prefix test; the reason after the colon is left open.
  EXPECT_EQ(blocked->rfind("cannot write " + path.string() + ": ", 0), 0u) << *blocked;
  EXPECT_EQ(fixtures::read_bytes(path), before);
  EXPECT_EQ(temporaries(path.parent_path()), 0);

  // A parent that is a file.
  fixtures::write_bytes(tmp / "file", "x");
  auto under_file = assets::write_wav(tmp / "file" / "a.wav", {{0.1f}}, 48000, 16);
  ASSERT_TRUE(under_file);
  EXPECT_EQ(under_file->rfind("cannot write " + (tmp / "file" / "a.wav").string() + ": ", 0), 0u);
}

}  // namespace
