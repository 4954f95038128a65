// The scale table, scale names, and the key and scale a panel shows and a processor uses.
#include "engine/dsp/tune/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

namespace {

using dsp::ParamMap;
using dsp::tune::KeyScale;
using dsp::tune::Mask;

// Builds a mask by pitch class rather than by interval: each listed entry, 0 to 11, becomes 1 and
// the rest stay 0 from the value initialisation. The index is not checked here, so callers must
// stay within the twelve entries.
Mask mask_of_bits(std::initializer_list<int> set) {
  Mask m{};
  for (int k : set) m[size_t(k)] = 1;
  return m;
}

TEST(ScaleTable, RowsInPanelOrder) {
  const auto t = dsp::tune::scales();
  const std::string_view labels[] = {"Major", "Minor", "Chromatic", "Dorian", "Phrygian", "Lydian",
                                     "Mixolydian", "Locrian", "Major pentatonic", "Minor pentatonic",
                                     "Blues", "Harmonic minor", "Melodic minor", "Custom"};
  // Has to stop the test on failure, because the loop below uses the table's size to index the 14
  // labels.
  ASSERT_EQ(t.size(), 14u);
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].label, labels[i]);
    // A row's position is the number stored in the "scale" parameter, so looking up its id must
    // lead back to the same position. Reordering rows would change the meaning of stored values.
    EXPECT_EQ(dsp::tune::scale_index(t[i].id), int(i)) << t[i].id;
    // Starting at 1 compares neighbours without an underflow, and lets the empty Custom row pass
    // with no comparison.
    for (size_t k = 1; k < t[i].intervals.size(); ++k) EXPECT_LT(t[i].intervals[k - 1], t[i].intervals[k]);
  }
  EXPECT_EQ(t[2].intervals.size(), 12u);
  EXPECT_TRUE(t[13].intervals.empty());
}

TEST(ScaleIndex, NamesAndAliases) {
  const struct {
    std::string_view name;
    std::optional<int> index;
  } cases[] = {{" Harmonic-Minor ", 11}, {"natural minor", 1}, {"pentatonic", 8}, {"custom", 13},
               {"", {}},                 {"Ionian", 0},        {"aeolian", 1},    {"Pentatonic Minor", 9},
               {"pentatonic-major", 8},  {"minor blues", 10},  {"MAJOR", 0},      {"majors", {}}};
  // Lookup ignores case and outer spaces and accepts a hyphen for a space, but needs the whole
  // name: "majors" and the empty string give no index instead of a nearest match.
  for (const auto& c : cases) EXPECT_EQ(dsp::tune::scale_index(c.name), c.index) << "'" << c.name << "'";
}

TEST(ResolveKey, PanelRule) {
  // Own key and scale with following off.
  const ParamMap own = {{"follow_project", 0.0}, {"key", 9.0}, {"scale", 1.0}};
  EXPECT_EQ(dsp::tune::resolve_key(own, "F#", "lydian"), (KeyScale{9, 1}));
  // A minor is 9 plus {0, 2, 3, 5, 7, 8, 10}, wrapped at 12, which gives the same seven pitch
  // classes as C major.
  EXPECT_EQ(dsp::tune::resolve_mask(own, "F#", "lydian"), mask_of_bits({0, 2, 4, 5, 7, 9, 11}));
  // Following missing counts as on.
  EXPECT_EQ(dsp::tune::resolve_key({{"key", 3.0}}, "F#", "lydian"), (KeyScale{6, 5}));
  EXPECT_EQ(dsp::tune::resolve_mask({}, "F#", "lydian"), mask_of_bits({6, 8, 10, 0, 1, 3, 5}));
  // A project key that does not parse keeps the own key; the scale is the project's or chromatic.
  const ParamMap on = {{"follow_project", 1.0}, {"key", 4.0}, {"scale", 0.0}};
  // The own scale 0 is not kept along with the own key: while following, the scale comes from the
  // project even when its key is unusable.
  EXPECT_EQ(dsp::tune::resolve_key(on, "H", "dorian"), (KeyScale{4, 3}));
  EXPECT_EQ(dsp::tune::resolve_key(on, "", "nonsense"), (KeyScale{4, 2}));
  // Whole numbers round half away from zero and clamp.
  EXPECT_EQ(dsp::tune::resolve_key({{"follow_project", 0.0}, {"key", 2.5}, {"scale", 40.0}}, "", ""), (KeyScale{3, 13}));
  EXPECT_EQ(dsp::tune::resolve_key({{"follow_project", 0.0}, {"key", -3.0}, {"scale", -1.0}}, "", ""), (KeyScale{0, 0}));
}

TEST(ResolveMask, CustomSwitches) {
  // The custom switches are absolute pitch classes, so key 5 does not rotate them: F# stays at
  // index 6 and G at 7. Switches left out count as 1.
  const ParamMap custom = {{"follow_project", 0.0}, {"key", 5.0}, {"scale", 13.0}, {"note_fs", 0.0}, {"note_g", 2.0}};
  const Mask want = {1, 1, 1, 1, 1, 1, 0, 2, 1, 1, 1, 1};
  EXPECT_EQ(dsp::tune::resolve_mask(custom, "", ""), want);
  EXPECT_EQ(dsp::tune::processor_tuning(custom).mask, want);
  // Switch values clamp to 0..2.
  ParamMap wild = custom;
  wild["note_c"] = 7.0;
  wild["note_d"] = -1.0;
  EXPECT_EQ(dsp::tune::resolve_mask(wild, "", "")[0], 2);
  EXPECT_EQ(dsp::tune::resolve_mask(wild, "", "")[2], 0);
}

TEST(WithProject, AddsHiddenEntriesOnly) {
  const ParamMap params = {{"key", 4.0}, {"retune", 0.3}, {"_pkey", 7.0}};
  const ParamMap none = dsp::tune::with_project(params, "", "");
  // Three entries go in and four come out: the stale "_pkey" is overwritten and "_pscale" is
  // added. Empty project texts become -1, meaning no key, and 2, chromatic.
  EXPECT_EQ(none.size(), 4u);
  EXPECT_EQ(none.at("_pkey"), -1.0);
  EXPECT_EQ(none.at("_pscale"), 2.0);
  EXPECT_EQ(none.at("key"), 4.0);
  EXPECT_EQ(none.at("retune"), 0.3);
  const ParamMap set = dsp::tune::with_project(params, " Eb", "Minor");
  EXPECT_EQ(set.at("_pkey"), 3.0);
  EXPECT_EQ(set.at("_pscale"), 1.0);
}

TEST(ProcessorTuning, HiddenEntries) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A "_pkey" that is missing, negative or not finite selects the own key and scale, and "_pscale"
  // is then ignored even if valid. Otherwise both hidden values are truncated and clamped, the key
  // to 11 and the scale to 12, so Custom (13) cannot arrive from the project.
  const struct {
    const char* what;
    ParamMap params;
    KeyScale want;
  } cases[] = {
      {"empty map is C major", {}, {0, 0}},
      {"no project key: own key and scale", {{"key", 9.0}, {"scale", 1.0}, {"_pkey", -1.0}, {"_pscale", 2.0}}, {9, 1}},
      {"project key and scale", {{"key", 9.0}, {"scale", 1.0}, {"_pkey", 6.0}, {"_pscale", 5.0}}, {6, 5}},
      {"key capped, scale missing is chromatic", {{"follow_project", 1.0}, {"_pkey", 14.0}}, {11, 2}},
      {"truncated, not rounded", {{"_pkey", 6.9}, {"_pscale", 3.9}}, {6, 3}},
      {"scale capped at 12", {{"_pkey", 0.0}, {"_pscale", 13.0}}, {0, 12}},
      {"negative scale clamps to 0", {{"_pkey", 2.0}, {"_pscale", -5.0}}, {2, 0}},
      {"following off", {{"follow_project", 0.0}, {"key", 1.0}, {"scale", 4.0}, {"_pkey", 6.0}}, {1, 4}},
      {"NaN key is absent", {{"key", 5.0}, {"scale", 3.0}, {"_pkey", nan}, {"_pscale", 1.0}}, {5, 3}},
      {"infinite key is absent", {{"key", 5.0}, {"_pkey", inf}, {"_pscale", 1.0}}, {5, 0}},
      {"NaN scale is absent", {{"_pkey", 4.0}, {"_pscale", nan}}, {4, 2}},
      {"-inf scale is absent", {{"_pkey", 4.0}, {"_pscale", -inf}}, {4, 2}},
  };
  for (const auto& c : cases) {
    const auto t = dsp::tune::processor_tuning(c.params);
    EXPECT_EQ(t.key_scale, c.want) << c.what;
  }
  const auto am = dsp::tune::processor_tuning({{"key", 9.0}, {"scale", 1.0}});
  EXPECT_EQ(am.mask, mask_of_bits({0, 2, 4, 5, 7, 9, 11}));
  // The chromatic mask is the same for every root, so capping the key from 14 to 11 leaves no
  // trace in it.
  const auto chrom = dsp::tune::processor_tuning({{"_pkey", 14.0}});
  EXPECT_EQ(chrom.mask, (Mask{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

}  // namespace
