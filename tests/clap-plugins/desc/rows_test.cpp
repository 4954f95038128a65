/*
 * Checks the table of plug-in rows as a whole and a chosen set of rows field by field. Both tests
 * work on one merged list, built from the device records in the program and the "row" lines of a
 * text file in the source tree. A device moving from the file to the records must lose its line
 * there, or its id turns up twice and the count is off.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "clap-plugins/desc/def.h"
#include "tests/support/decided_devices.h"

namespace {

// One plug-in row as the device records or the decided-devices file give it.
struct Row {
  // Owned strings, so a row does not depend on the record or the parsed line it was copied from.
  std::string device_id, code, vst3_subcategory;
  desc::Kind kind = desc::Kind::AudioEffect;
  bool sidechain = false;
};


// The 45 decided plug-in rows: those of the devices that exist, then those kept for the devices
// not built yet.
std::vector<Row> decided_rows() {
  std::vector<Row> out;
  for (const desc::Def& d : desc::builtin_rows())
    out.push_back({std::string(d.device_id), d.code, std::string(d.vst3_subcategory), d.kind, d.sidechain});
  for (const auto& f : testsupport::decided_facts(KST_SOURCE_DIR "/engine/dsp/decided_devices.txt")) {
    // Other facts share the file, so only lines of seven fields that begin with "row" count; a row
    // with a field too many or too few is skipped and shows up as a wrong total.
    if (f.size() != 7 || f[0] != "row") continue;
    // A kind word other than these two falls through to an audio effect without an error.
    const desc::Kind kind = f[3] == "instrument"    ? desc::Kind::Instrument
                            : f[3] == "note-effect" ? desc::Kind::NoteEffect
                                                    : desc::Kind::AudioEffect;
    // A last field of "-" means no sidechain; any other text there sets the flag.
    out.push_back({f[1], f[2], f[4], kind, f[6] != "-"});
  }
  return out;
}

TEST(Rows, FortyFiveBuiltInRowsWithUniqueIdsAndCodesAndNoHalvo) {
  const auto rows = decided_rows();
  ASSERT_EQ(rows.size(), 45u);
  std::set<std::string> ids, codes;
  for (const auto& r : rows) {
    // insert reports false in its second member when the id is already present, which exposes a
    // duplicate.
    EXPECT_TRUE(ids.insert(std::string(r.device_id)).second) << r.device_id;
    EXPECT_EQ(r.code.size(), 4u) << r.device_id;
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
    const auto rows = decided_rows();
    // Points into the list above, so that list has to stay alive and unchanged until the checks
    // are done.
    const Row* found = nullptr;
    for (const auto& r : rows)
      if (r.device_id == w.id) found = &r;
    // Stops the test before a missing row is dereferenced.
    ASSERT_NE(found, nullptr) << w.id;
    EXPECT_EQ(found->code, w.code);
    EXPECT_EQ(found->vst3_subcategory, w.vst3);
    EXPECT_EQ(found->kind, w.kind) << w.id;
    EXPECT_EQ(found->sidechain, w.sidechain) << w.id;
  }
  EXPECT_STREQ(desc::kind_feature(desc::Kind::NoteEffect), "note-effect");
}

}  // namespace
