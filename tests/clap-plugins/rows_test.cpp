/*
 * Checks the table of built-in devices from two sides. The first test walks the whole table for
 * rules that hold for each row, and the second compares ten devices, found by id, with facts
 * written out here. A device added, removed or renamed on purpose therefore needs the matching
 * number or literal changed here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "clap-plugins/desc/def.h"

namespace {

TEST(Rows, FortyFiveBuiltInRowsWithUniqueIdsAndCodesAndNoHalvo) {
  const auto rows = desc::builtin_rows();
  ASSERT_EQ(rows.size(), 45u);
  std::set<std::string> ids, codes;
  for (const auto& r : rows) {
    // insert().second is false when the set already holds the value, so a duplicate is reported at
    // its second occurrence and the walk goes on.
    EXPECT_TRUE(ids.insert(std::string(r.device_id)).second) << r.device_id;
    EXPECT_EQ(std::string(r.code).size(), 4u) << r.device_id;
    EXPECT_TRUE(codes.insert(r.code).second) << r.code;
    EXPECT_FALSE(r.vst3_subcategory.empty()) << r.device_id;
  }
  EXPECT_FALSE(ids.count("halvo"));
  EXPECT_FALSE(ids.count("utility"));
  EXPECT_FALSE(ids.count("click"));
}

TEST(Rows, TheRowsTheDevicesNameCarryTheirGivenFacts) {
  struct Want {
    const char* id;
    const char* code;
    const char* vst3;
    desc::Kind kind;
    bool sidechain;
  } wants[] = {
      {"saturator", "Satu", "Fx|Distortion", desc::Kind::AudioEffect, false},
      {"tubeeq", "TbEQ", "Fx|EQ", desc::Kind::AudioEffect, false},
      {"synth", "Bsyn", "Instrument|Synth", desc::Kind::Instrument, false},
      {"drums", "Drum", "Instrument|Drum", desc::Kind::Instrument, false},
      {"tune", "Tune", "Fx|Pitch Shift", desc::Kind::AudioEffect, false},
      {"vocoder", "Ostr", "Fx|Modulation", desc::Kind::AudioEffect, true},
      {"lumare", "Lmre", "Fx|Tools", desc::Kind::NoteEffect, false},
      {"compressor", "Comp", "Fx|Dynamics", desc::Kind::AudioEffect, true},
      {"pump", "Pump", "Fx|Dynamics", desc::Kind::AudioEffect, true},
      {"halftime", "HTim", "Fx|Modulation", desc::Kind::AudioEffect, false},
  };
  for (const auto& w : wants) {
    const desc::Def* found = nullptr;
    // The pointer is read after the loop, so the rows must outlive the call that hands them out.
    for (const auto& r : desc::builtin_rows())
      if (r.device_id == w.id) found = &r;
    // Stops the test before a missing id is dereferenced below.
    ASSERT_NE(found, nullptr) << w.id;
    EXPECT_STREQ(found->code, w.code);
    EXPECT_EQ(found->vst3_subcategory, w.vst3);
    EXPECT_EQ(found->kind, w.kind) << w.id;
    EXPECT_EQ(found->sidechain, w.sidechain) << w.id;
  }
  EXPECT_STREQ(desc::kind_feature(desc::Kind::NoteEffect), "note-effect");
}

}  // namespace
