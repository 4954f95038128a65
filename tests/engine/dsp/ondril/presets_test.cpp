// Baked tables: exact-key lookup in the embedded map, and an unreadable text giving none.
#include "engine/dsp/ondril/presets.h"

#include <gtest/gtest.h>

namespace {

namespace presets = dsp::ondril::presets;

TEST(OndrilBaked, ExactKeyLookup) {
  // The key is written with an underscore and matching case; neither the display name with its
  // blank nor a lower-case key finds the table.
  EXPECT_FALSE(presets::baked_table("Rivet Gun"));
  EXPECT_FALSE(presets::baked_table("rivet_gun"));
  EXPECT_FALSE(presets::baked_table(""));
  const auto t = presets::baked_table("Rivet_Gun");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "Rivet Gun");
  EXPECT_EQ(t->about, "resampled for the Rivet Gun preset");
  // The decoded table has one spectrum for each frame that its entry declares.
  EXPECT_EQ(t->spectra().size(), t->frames);
  const auto g = presets::baked_table("Gnash");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "Gnash");
  EXPECT_EQ(g->about, "resampled for the Gnash preset");
}

TEST(OndrilBaked, UnreadableTextGivesNoTables) {
  // A minimal entry with the five fields present is accepted, so the rejections below come from
  // what differs in each text.
  const std::string ok = R"({"A_B":{"name":"A B","about":"","frames":1,"harm":1,"data":""}})";
  EXPECT_EQ(presets::parse_baked(ok).size(), 1u);
  // The failures include a list instead of an object, cut-off text, missing fields, an entry that
  // is a number and a repeated field.
  for (const char* bad : {"", "[]", "{", R"({"A":{"name":"A"}})", R"({"A":5})",
                          R"({"A":{"name":"A","name":"B","about":"","frames":1,"harm":1,"data":""}})"})
    EXPECT_TRUE(presets::parse_baked(bad).empty()) << bad;
}

}  // namespace
