// The analog synth's legacy upgrades: preset renames, the old type word, the footage rows old
// user presets lack, and the sound ids of the browser.
#include "engine/dsp/zorvik/legacy.h"

#include <gtest/gtest.h>

namespace {

namespace legacy = dsp::zorvik::legacy;

// Matching ignores letter case and whitespace at the ends, but spacing inside the name counts:
// "Clavinet  Bite" with two spaces is not the old name. A name without a rename comes back exactly
// as given, so " Rubber Funk " keeps its padding.
TEST(ZorvikLegacy, PresetNamesAndTypeWord) {
  const std::pair<const char*, const char*> names[] = {
      {"  zorvik organ ", "Hearth Organ"}, {"Zorvik Organ", "Hearth Organ"}, {"CLAVINET BITE\t", "Clav Bite"},
      {"Clavinet  Bite", "Clavinet  Bite"}, {" Rubber Funk ", " Rubber Funk "}, {"Zorvik Organs", "Zorvik Organs"},
      {"", ""},
  };
  for (const auto& [in, want] : names) EXPECT_EQ(legacy::preset_name(in), want) << in;
  // The type word also matches in any letter case, yet it is not trimmed, so " quarrow" stays as
  // it is.
  EXPECT_EQ(legacy::canonical_ty("QuArRoW"), "zorvik");
  EXPECT_EQ(legacy::canonical_ty("quarrow2"), "quarrow2");
  EXPECT_EQ(legacy::canonical_ty("zorvik"), "zorvik");
  EXPECT_EQ(legacy::canonical_ty(" quarrow"), " quarrow");
}

// The upgrade writes 1 only into footage rows the map lacks. A stored value such as osc2_octave 3
// survives, and so does the unrelated cutoff.
TEST(ZorvikLegacy, MissingFootageRowsAreAdded) {
  dsp::ParamMap a = {{"cutoff", 500}};
  legacy::upgrade_user_params(a);
  EXPECT_EQ(a, (dsp::ParamMap{{"cutoff", 500}, {"osc1_octave", 1}, {"osc2_octave", 1}, {"osc3_octave", 1}}));
  dsp::ParamMap b = {{"osc2_octave", 3}};
  legacy::upgrade_user_params(b);
  EXPECT_EQ(b, (dsp::ParamMap{{"osc1_octave", 1}, {"osc2_octave", 3}, {"osc3_octave", 1}}));
}

// Unlike canonical_ty, an id must spell its prefix and type word in exact lower case, so
// "preset:Quarrow:Clavinet Bite" is left whole, name included. Once the type is known, the part
// after the second colon goes through that synth's own renames; an empty name still gets its type
// word replaced.
TEST(ZorvikLegacy, SoundIds) {
  const std::pair<const char*, const char*> ids[] = {
      {"inst:quarrow", "inst:zorvik"},
      {"Inst:quarrow", "Inst:quarrow"},
      {"inst:quarrow2", "inst:quarrow2"},
      {"preset:quarrow:Acid Wire", "preset:zorvik:Acid Wire"},
      {"preset:quarrow:Clavinet Bite", "preset:zorvik:Clav Bite"},
      {"preset:zorvik:Zorvik Organ", "preset:zorvik:Hearth Organ"},
      {"preset:zorvik:Acid Wire", "preset:zorvik:Acid Wire"},
      {"preset:zorvik: Acid Wire ", "preset:zorvik: Acid Wire "},
      {"preset:Quarrow:Clavinet Bite", "preset:Quarrow:Clavinet Bite"},
      {"preset:ondril:Glass Keys", "preset:ondril:Glass Keys"},
      {"preset:ondril:Zorvik Organ", "preset:ondril:Zorvik Organ"},  // another synth's renames
      {"preset:ondril: wurli ", "preset:ondril:Reed Piano"},        // the wavetable synth's own
      {"preset:zorvik:Wurli", "preset:zorvik:Wurli"},
      {"inst:tamblo", "inst:tamblo"},
      {"preset:quarrow:", "preset:zorvik:"},
      {"", ""},
  };
  for (const auto& [in, want] : ids) EXPECT_EQ(legacy::sound_id(in), want) << in;
}

}  // namespace
