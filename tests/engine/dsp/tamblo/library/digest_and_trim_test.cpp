// Digest text of known SHA-256 vectors, and the lead-in trim of saved samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dsp/tamblo/library/digest.h"
#include "engine/dsp/tamblo/library/lead_in.h"

namespace {

namespace lib = dsp::tamblo::library;

// The digest gets a view of the string's own bytes together with their count, so nothing depends
// on a terminating zero.
std::string hex_of(const std::string& s) {
  return lib::sha256_hex({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}

TEST(Sha256Hex, KnownVectors) {
  EXPECT_EQ(hex_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A channel of `n` frames, quiet (0.001, alternating sign) but for 0.5 from `loud` on.
std::vector<float> channel(size_t n, size_t loud) {
  std::vector<float> c(n);
  for (size_t i = 0; i < n; ++i) c[i] = i >= loud ? 0.5f : (i % 2 ? 0.001f : -0.001f);
  return c;
}

TEST(LeadInTrim, StartsFortyEightFramesBeforeTheFirstLoudFrame) {
  // No index reaches this value, so a channel built with it stays quiet to its end.
  const size_t kNever = SIZE_MAX;
  struct Case {
    const char* what;
    std::vector<size_t> lengths, loud;
    size_t start;
  };
  // All channels share one start, the earliest loud frame less 48, which keeps them aligned. Loud
  // frames at 500 and 200 give 200 - 48 = 152 for both; one at 48 or earlier gives 0.
  const Case cases[] = {
      {"loud at 30 keeps all", {2000}, {30}, 0},
      {"loud at 48 keeps all", {2000}, {48}, 0},
      {"loud at 49 drops one", {2000}, {49}, 1},
      {"loud at 1000 drops 952", {2000, 2000}, {1000, kNever}, 952},
      {"earliest channel decides", {2000, 2000}, {500, 200}, 152},
      {"silent keeps all", {2000, 2000}, {kNever, kNever}, 0},
      {"short channel empties", {2000, 100}, {1000, kNever}, 952},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> in;
    for (size_t i = 0; i < c.lengths.size(); ++i) in.push_back(channel(c.lengths[i], c.loud[i]));
    const auto out = lib::trim_lead_in(in);
    ASSERT_EQ(out.size(), in.size()) << c.what;
    for (size_t i = 0; i < in.size(); ++i) {
      // A channel of 100 frames cannot lose 952, so the count is capped at its length and an empty
      // channel is expected.
      const size_t drop = std::min(c.start, in[i].size());
      EXPECT_EQ(out[i], std::vector<float>(in[i].begin() + drop, in[i].end())) << c.what << " channel " << i;
    }
  }
}

TEST(LeadInTrim, ExactlyTheThresholdIsNotLoud) {
  std::vector<float> at(2000, 0.0f), over(2000, 0.0f);
  // If this sample counted as loud, the start would be 100 - 48 = 52. The sizes below show 952,
  // which comes from frame 1000 of the other channel.
  at[100] = -lib::kLeadInThreshold;
  over[1000] = 0.0031f;
  const auto out = lib::trim_lead_in({at, over});
  EXPECT_EQ(out[0].size(), 2000u - 952u);
  EXPECT_EQ(out[1].size(), 2000u - 952u);
  EXPECT_EQ(out[1][48], 0.0031f);
}

}  // namespace
