/*
 * Checks how stepped device parameters are brought to legal values at three depths: snap called
 * directly, sanitize on a parameter row, and a merge of edits into a whole parameter map. A table
 * drives the first part, with inputs between the legal values, beyond both ends and not-a-number.
 * The rest pins what callers lean on: results are exact 64-bit decimals, and a device and name
 * pair without a rule gets its input back unchanged.
 */
#include "engine/dsp/classic/snap.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/dsp/classic/family.h"
#include "engine/dsp/sanitize.h"

namespace {

using dsp::classic::snap;

struct SnapCase {
  std::string_view device, name;
  double in, out;
};

TEST(Snap, SteppedValuesGoToTheirNearestLegalValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Closeness goes by ratio, not by difference: 7.0 lies 3 from both 4 and 10, but 10/7 = 1.43 is
  // a smaller step than 7/4 = 1.75, so 10 wins. The boundary between 2 and 4 is therefore the
  // square root of 8, about 2.82843, bracketed by 2.8284 and 2.8285. An attack of zero, below zero
  // or not-a-number lands on the shortest value, while switches turn on from 0.5 up and read
  // not-a-number as off.
  const SnapCase cases[] = {
      {"buscomp", "ratio", 6.0, 4.0},       {"buscomp", "ratio", 7.0, 10.0},
      {"buscomp", "ratio", 2.5, 2.0},       {"buscomp", "ratio", 100.0, 10.0},
      {"buscomp", "ratio", 2.8284, 2.0},    {"buscomp", "ratio", 2.8285, 4.0},
      {"buscomp", "attack_ms", 0.2, 0.3},   {"buscomp", "attack_ms", 0.0, 0.1},
      {"buscomp", "attack_ms", -5.0, 0.1},  {"buscomp", "attack_ms", 12.0, 10.0},
      {"buscomp", "attack_ms", 25.0, 30.0}, {"buscomp", "attack_ms", nan, 0.1},
      {"buscomp", "release_s", 0.45, 0.6},  {"buscomp", "release_s", 0.4, 0.3},
      {"buscomp", "release_s", 5.0, 1.2},   {"buscomp", "auto_release", 0.7, 1.0},
      {"fet", "ratio", 5.0, 4.0},           {"fet", "ratio", 6.0, 8.0},
      {"fet", "ratio", 16.0, 20.0},         {"fet", "all", 0.5, 1.0},
      {"opto", "limit", 0.49, 0.0},         {"opto", "limit", 0.5, 1.0},
      {"opto", "limit", 3.0, 1.0},          {"opto", "limit", -1.0, 0.0},
      {"opto", "limit", nan, 0.0},          {"clipper", "delta", 0.2, 0.0},
      {"clipper", "delta", 0.9, 1.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(snap(c.device, c.name, c.in), c.out) << c.device << "." << c.name << " " << c.in;
}

TEST(Snap, CandidatesComeBackAsTheirDecimalValues) {
  // Exactly the 64-bit 0.6 and 0.1, not the 32-bit candidates widened.
  EXPECT_EQ(std::bit_cast<uint64_t>(snap("buscomp", "release_s", 0.45)), std::bit_cast<uint64_t>(0.6));
  EXPECT_EQ(std::bit_cast<uint64_t>(snap("buscomp", "attack_ms", 0.0)), std::bit_cast<uint64_t>(0.1));
}

TEST(Snap, PairsWithoutARulePassThroughBitForBit) {
  EXPECT_EQ(snap("buscomp", "threshold_db", -12.345), -12.345);
  EXPECT_EQ(snap("compressor", "ratio", 6.0), 6.0);
  EXPECT_EQ(snap("BusComp", "ratio", 6.0), 6.0);  // ids are case-sensitive
  EXPECT_EQ(snap("buscomp", "Ratio", 6.0), 6.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Compared as bits because not-a-number is unequal even to itself.
  EXPECT_EQ(std::bit_cast<uint64_t>(snap("gate", "hold_ms", nan)), std::bit_cast<uint64_t>(nan));
  EXPECT_EQ(snap("fet", "threshold_db", -1e300), -1e300);
}

TEST(Snap, NearestSearchTakesTheEarlierCandidateOnATie) {
  const float list[] = {2.0f, 4.0f, 10.0f};
  // An empty list also answers index 0, so a caller must know its list has entries before using
  // the result.
  EXPECT_EQ(dsp::classic::nearest({}, 5.0f), 0u);
  EXPECT_EQ(dsp::classic::nearest(list, 6.0f), 1u);
  EXPECT_EQ(dsp::classic::nearest(list, -3.0f), 0u);
  const float pair[] = {1.0f, 4.0f};
  EXPECT_EQ(dsp::classic::nearest(pair, 2.0f), 0u);  // |ln 2| on both sides
}

TEST(Snap, TheBusCompressorsRowsCarryItsSnapping) {
  const auto& rows = dsp::classic::buscomp_device().params;
  EXPECT_EQ(dsp::sanitize(rows[size_t(dsp::find_row(rows, "ratio"))], 6.0), 4.0);
  EXPECT_EQ(dsp::sanitize(rows[size_t(dsp::find_row(rows, "makeup_db"))], 3.3), 3.3);
}

}  // namespace

#include "engine/dsp/merge.h"
#include "engine/dsp/registry.h"

namespace {

TEST(Snap, TheEngineMergeWritesSnappedBusCompressorValues) {
  dsp::ParamMap map = dsp::defaults_of(dsp::builtin_info("buscomp")->params);
  dsp::ParamMap edits;
  edits["ratio"] = 6.0;
  edits["release_s"] = 0.45;
  edits["auto_release"] = 0.7;
  edits["threshold_db"] = -12.345;
  ASSERT_FALSE(dsp::merge_params("buscomp", map, edits).has_value());
  EXPECT_EQ(map["ratio"], 4.0);
  EXPECT_EQ(map["release_s"], 0.6);
  EXPECT_EQ(map["auto_release"], 1.0);
  EXPECT_EQ(map["threshold_db"], -12.345);
}

}  // namespace
