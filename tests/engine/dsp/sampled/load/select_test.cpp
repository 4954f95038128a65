// The selection rules of a loaded instrument: articulation by text, zone by note, string and
// previous note, the nearest zone, and the layer of a velocity.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dsp/sampled/load/inst.h"

namespace {

namespace load = dsp::sampled::load;

// A `from` of -1 ties the zone to no previous note. In the table below such a zone pays nothing
// for the note played before, while one with `from` 50 pays 4 * 7 = 28 when that note was 57.
load::Zone zone(uint8_t root, uint8_t lo, uint8_t hi, uint8_t string = 255, int16_t from = -1) {
  load::Zone z;
  z.root = root;
  z.lo = lo;
  z.hi = hi;
  z.string = string;
  z.from = from;
  z.layers.resize(1);
  return z;
}

load::Inst with_zones(std::vector<load::Zone> zones) {
  load::Inst inst;
  inst.arts.resize(1);
  inst.arts[0].zones = std::move(zones);
  return inst;
}

// The lowest score wins. A range outweighs a string: for note 60 on string 3, the zone at root 62
// holds the note, is 2 semitones off and pays 300 for its other string, 302 in total, and still
// beats a zone on string 3 whose range is just 61. For the previous note 57, `from` 55 costs 8 and
// `from` 58 costs 4.
TEST(ZoneFor, ScoresRangeDistanceStringAndPreviousNote) {
  struct Case {
    const char* what;
    std::vector<load::Zone> zones;
    int note;
    uint8_t string;
    int16_t from;
    std::optional<size_t> want;
  };
  const std::vector<Case> cases = {
      {"13 semitones from every root, outside every range", {zone(40, 40, 40), zone(80, 80, 80)}, 53, 255, -1,
       std::nullopt},
      {"12 semitones away is a candidate", {zone(40, 40, 40), zone(65, 65, 65), zone(30, 30, 30)}, 53, 255, -1, 1},
      {"outside every range: the nearest root", {zone(65, 65, 65), zone(42, 42, 42), zone(63, 63, 63)}, 53, 255, -1,
       2},
      {"inside a range beats a nearer root outside", {zone(48, 40, 56), zone(55, 55, 55)}, 54, 255, -1, 0},
      {"equal scores keep the earlier zone", {zone(58, 50, 60), zone(62, 61, 70)}, 60, 255, -1, 0},
      {"another string in range (302) beats the asked one out of range (1011)", {zone(61, 61, 61, 3),
        zone(62, 58, 64, 2)}, 60, 3, -1, 1},
      {"no string asked: strings do not count", {zone(61, 61, 61, 3), zone(62, 58, 64, 2)}, 60, 200, -1, 1},
      {"the previous note: 4 per semitone", {zone(60, 60, 60, 255, 55), zone(60, 60, 60, 255, 58)}, 60, 255, 57, 1},
      {"a zone without from pays nothing", {zone(60, 60, 60, 255, 50), zone(61, 55, 65)}, 60, 255, 57, 1},
      {"no zones", {}, 60, 255, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const load::Inst inst = with_zones(c.zones);
    EXPECT_EQ(inst.zone_for(0, c.note, c.string, c.from), c.want);
  }
  // Articulation 1 does not exist here, and the answer is nullopt instead of a read past the end
  // of `arts`.
  EXPECT_EQ(with_zones({zone(60, 60, 60)}).zone_for(1, 60, 255, -1), std::nullopt);
}

TEST(ZoneNear, IgnoresRangesAndPrefersTheString) {
  // The first zone spans the whole keyboard, yet it loses for note 60 because its root is 10
  // semitones away and ranges do not count here.
  const load::Inst inst = with_zones({zone(50, 0, 127, 1), zone(58, 58, 58, 2), zone(62, 62, 62, 1)});
  // Roots 58 and 62 are both 2 semitones away, and the tie goes to the earlier zone.
  EXPECT_EQ(inst.zone_near(0, 60, 255), 1u);
  // String 1 costs zone 1 its 200 (2 + 200), so zone 2 wins with 2.
  EXPECT_EQ(inst.zone_near(0, 60, 1), 2u);
  EXPECT_EQ(inst.zone_near(0, 0, 2), 1u);  // 58 + 0 beats 50 + 200
  EXPECT_EQ(inst.zone_near(0, 60, 9), 1u);  // a string no zone has: every zone pays 200
  EXPECT_EQ(inst.zone_near(1, 60, 255), std::nullopt);
  EXPECT_EQ(with_zones({}).zone_near(0, 60, 255), std::nullopt);
}

TEST(LayerFor, RangesThenBelowOrAbove) {
  auto z = [](std::vector<std::pair<uint8_t, uint8_t>> ranges) {
    load::Zone zone;
    for (auto [lo, hi] : ranges) {
      load::Layer l;
      l.vel_lo = lo;
      l.vel_hi = hi;
      zone.layers.push_back(l);
    }
    return zone;
  };
  const load::Zone three = z({{1, 40}, {41, 90}, {91, 127}});
  EXPECT_EQ(three.layer_for(0), 0u);
  EXPECT_EQ(three.layer_for(41), 1u);
  EXPECT_EQ(three.layer_for(127), 2u);
  // Velocities outside the outer ranges still get a layer: 110 lies above 100 and takes the last,
  // 5 lies below 20 and takes the first.
  const load::Zone gap = z({{20, 60}, {61, 100}});
  EXPECT_EQ(gap.layer_for(110), 1u);
  EXPECT_EQ(gap.layer_for(5), 0u);
  // With no layers the result is still 0, so a caller must check that the zone has a layer before
  // indexing with it.
  EXPECT_EQ(z({}).layer_for(64), 0u);
}

TEST(ArtIndex, IdOrNameIgnoringAsciiCase) {
  load::Inst inst;
  inst.arts.resize(3);
  inst.arts[0].id = "sus";
  inst.arts[0].name = "Sustain";
  inst.arts[1].id = "pizz";
  inst.arts[1].name = "SUS";
  inst.arts[2].id = "Über";
  inst.arts[2].name = "Über";
  // "SUS" is the exact name of articulation 1, but the folded id of articulation 0 matches too.
  // The earlier articulation wins, whether the match is on id or name.
  EXPECT_EQ(inst.art_index("SUS"), 0u);
  EXPECT_EQ(inst.art_index("sustain"), 0u);
  EXPECT_EQ(inst.art_index("Pizz"), 1u);
  EXPECT_EQ(inst.art_index("über"), std::nullopt);  // only ASCII letters fold
  EXPECT_EQ(inst.art_index("Über"), 2u);
  EXPECT_EQ(inst.art_index("arco"), std::nullopt);
}

}  // namespace
