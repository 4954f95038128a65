// The choice-name pieces, the name suggestion passes and the wavetable slot names.
#include "engine/dsp/ondril/names.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/dsp/ondril/generated.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/recipes.h"

namespace {

namespace od = dsp::ondril;
using Names = std::vector<std::string_view>;

// An unknown name makes value() throw, which fails the test at once instead of carrying on with a
// wrong row.
uint32_t row(std::string_view name) { return od::index(name).value(); }

// The typed text and the names are compared with case and punctuation ignored, and a name matches
// when it contains the text anywhere. Text with no letters or digits matches nothing, though an
// empty string is contained in every name.
TEST(OndrilNames, PartialMatchesAndNamesOfIndices) {
  const auto types = od::value_names(row("filter1_type"));
  ASSERT_EQ(types.size(), 10u);
  const struct {
    std::string_view typed;
    std::vector<uint32_t> want;
  } cases[] = {
      {"", {}}, {"--", {}}, {"LP", {0, 1}}, {"lp2", {1}}, {"Comb", {8}}, {"p", {0, 1, 2, 3, 4, 6}}, {"zz", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(od::partial_matches(types, c.typed), c.want) << c.typed;
  const std::vector<uint32_t> picked = {8, 0};
  // The names come back in the order of the indices given, so 8 before 0 puts "comb" before
  // "lp12".
  EXPECT_EQ(od::names_of(types, picked), (Names{"comb", "lp12"}));
}

TEST(OndrilNames, DestinationNamesStartWithNone) {
  const Names d = od::dest_names();
  // One more than the 146 destinations: "none" takes index 0, so a slot's stored destination
  // number indexes this list directly.
  ASSERT_EQ(d.size(), 147u);
  EXPECT_EQ(d[0], "none");
  EXPECT_EQ(d[1], "osc1_pos");
  EXPECT_EQ(d[33], "filter1_cutoff");
  EXPECT_EQ(d[146], "fx_pump_mix");
}

TEST(OndrilNames, SuggestionPasses) {
  // First pass: key containment, in table order.
  const Names by_key = od::similar_by_key("Filter1-CUT");
  // "Filter1-CUT" reduces to "filter1cut", which is contained in "filter1cutoff" and in no other
  // row's key.
  EXPECT_EQ(by_key, (Names{"filter1_cutoff"}));
  EXPECT_TRUE(od::similar_by_key("_-").empty());
  const Names drive = od::similar_by_key("drive");
  // Asserted because front() on an empty vector is undefined.
  ASSERT_FALSE(drive.empty());
  EXPECT_EQ(drive.front(), "filter1_drive");
  // Second pass: the stem's rows without the LFO step rows.
  const Names lfo = od::similar_by_stem("lfo1_");
  EXPECT_FALSE(lfo.empty());
  for (std::string_view n : lfo) {
    EXPECT_TRUE(n.starts_with("lfo1_")) << n;
    // "_s1" covers the step rows 1 and 10 to 16, but not names such as lfo1_shape or lfo1_sync,
    // which may stay.
    EXPECT_EQ(n.find("_s1"), std::string_view::npos) << n;
  }
  const Names lfo_any = od::similar_by_stem("lfo1");
  EXPECT_EQ(lfo_any, lfo);  // "lfo1" and "lfo1_" name the same first word
  EXPECT_TRUE(od::similar_by_stem("lfo").empty());  // "lfo" is no row's first word
  for (std::string_view n : od::similar_by_stem("osc2_w")) EXPECT_TRUE(n.starts_with("osc2_w")) << n;
  // The loop above would also pass on an empty list, so this makes sure there was something to
  // check.
  EXPECT_FALSE(od::similar_by_stem("osc2_w").empty());
}

// Slots run through three sources in a row: 0 to 51 are the table definitions, 52 to 159 the
// recipes (slot 159 is recipe 159 - 52 = 107) and 160 to 162 the user slots. A higher number reads
// as the last user slot.
TEST(OndrilNames, WavetableSlotNames) {
  const struct {
    uint32_t slot;
    std::string_view name;
  } cases[] = {{0, od::tables::DEFS[0].name},         {51, od::tables::DEFS[51].name},  {52, od::recipes::RECIPES[0].name},
               {159, od::recipes::RECIPES[107].name}, {160, "User 1"}, {161, "User 2"},
               {162, "User 3"},               {170, "User 3"}};
  for (const auto& c : cases) EXPECT_EQ(od::tables::slot_name(c.slot), c.name) << c.slot;
  // The end is exclusive: 158 to 162 gives four names, crossing from the recipes into the user
  // slots, and 5 to 5 gives none.
  EXPECT_EQ(od::tables::names(158, 162),
            (Names{od::recipes::RECIPES[106].name, od::recipes::RECIPES[107].name, "User 1", "User 2"}));
  EXPECT_EQ(od::tables::names(5, 5).size(), 0u);
}

}  // namespace
