// The chord panel's derived view: built once per model text, the trigger keys of both layouts,
// the tonic of spelled keys and the default model's first slot.
#include <gtest/gtest.h>

#include "panels/lumare/derived.h"
#include "tests/panels/lumare/lm_host.h"

namespace {

using lumare::Derived;
using lumare_test::default_model;

TEST(LumareDerive, AnUnchangedModelIsNotReadAgainAndAnyParameterRebuildsIt) {
  model::Plugin m = default_model();
  Derived d;
  lumare::derive(d, m);
  ASSERT_EQ(d.slots.size(), 24u);
  const uint64_t fp = d.fingerprint;
  // Marks only a rebuild would overwrite.
  d.name = "marked";
  d.slots[3].name = "marked";
  lumare::derive(d, m);
  EXPECT_EQ(d.name, "marked");
  EXPECT_EQ(d.slots[3].name, "marked");
  EXPECT_EQ(d.fingerprint, fp);

  m.params["strum_ms"] = 40;
  lumare::derive(d, m);
  EXPECT_NE(d.fingerprint, fp);
  EXPECT_EQ(d.name, "Deep House");
  EXPECT_NE(d.slots[3].name, "marked");

  // The state text counts, and an absent text differs from an empty one.
  const uint64_t with_strum = d.fingerprint;
  m.state = "";
  EXPECT_NE(lumare::fingerprint(m), with_strum);
  const uint64_t empty = lumare::fingerprint(m);
  m.state.reset();
  EXPECT_NE(lumare::fingerprint(m), empty);

  // Empty slots are rebuilt even under the same fingerprint.
  Derived e;
  e.fingerprint = lumare::fingerprint(m);
  lumare::derive(e, m);
  EXPECT_EQ(e.slots.size(), 24u);
}

TEST(LumareDerive, TheDefaultModelsFirstSlot) {
  Derived d;
  lumare::derive(d, default_model());
  const lumare::Slot& s = d.slots[0];
  EXPECT_EQ(s.name, "Am9");
  EXPECT_EQ(s.roman, "i9");
  EXPECT_EQ(s.about, "in key");
  EXPECT_EQ(s.func, "diatonic");
  EXPECT_EQ(s.notes, (std::vector<uint8_t>{45, 60, 64, 67, 71}));
  EXPECT_EQ(s.note_names, (std::vector<std::string>{"A2", "C4", "E4", "G4", "B4"}));
  EXPECT_EQ(d.slug, "deep-house");
  EXPECT_EQ(d.genre, "house");
  EXPECT_NE(d.moods.find(" \xC2\xB7 "), std::string::npos);
  EXPECT_EQ(d.tonic, 9);
  EXPECT_EQ(d.scale, 4u);  // dorian, the row default
}

TEST(LumareDerive, BaseNoteAndLayout) {
  struct Case {
    std::optional<double> base, layout;
    uint8_t want_base;
    bool want_pads;
  };
  const Case cases[] = {{std::nullopt, std::nullopt, 48, false}, {47.5, 0.0, 48, false}, {47.4, 0.5, 47, false},
                        {60, 0.51, 60, true},                    {0, 1.0, 0, true}};
  for (const Case& c : cases) {
    model::Plugin m = default_model();
    m.params.erase("base_note");
    m.params.erase("layout");
    if (c.base) m.params["base_note"] = *c.base;
    if (c.layout) m.params["layout"] = *c.layout;
    Derived d;
    lumare::derive(d, m);
    EXPECT_EQ(d.base_note, c.want_base);
    EXPECT_EQ(d.pads, c.want_pads);
  }
}

TEST(LumareDerive, TriggerKeysOfBothLayouts) {
  struct Case {
    uint8_t slot;
    bool pads;
    uint8_t key;
  };
  const Case cases[] = {{0, false, 48},  {7, false, 60},  {14, false, 49}, {18, false, 58}, {19, false, 61},
                        {23, false, 70}, {0, true, 36},   {14, true, 43},  {7, true, 48},   {10, true, 51},
                        {13, true, 51},  {19, true, 51},  {6, true, 42},   {18, true, 47},  {9, true, 50}};
  for (const Case& c : cases) EXPECT_EQ(lumare::trigger_key(c.slot, c.pads, 48), c.key) << int(c.slot) << c.pads;
  EXPECT_EQ(lumare::trigger_key(23, false, 250), 255);  // saturates
  EXPECT_EQ(lumare::trigger_key(0, true, 250), 36);     // pads ignore the base note

  model::Plugin m = default_model();
  m.params["layout"] = 1;
  Derived d;
  lumare::derive(d, m);
  EXPECT_EQ(d.slots[14].key, 43);
  EXPECT_EQ(d.slots[20].key, 51);
}

TEST(LumareDerive, TonicOfSpelledKeys) {
  EXPECT_EQ(lumare::pitch_class(6, -1), 10);  // B flat
  EXPECT_EQ(lumare::pitch_class(0, -1), 11);  // C flat
  EXPECT_EQ(lumare::pitch_class(6, 1), 0);    // B sharp
  EXPECT_EQ(lumare::pitch_class(3, 1), 6);    // F sharp
  model::Plugin m = default_model();
  m.params["key"] = 10;
  m.state = R"({"set":"deep-house"})";
  Derived d;
  lumare::derive(d, m);
  EXPECT_EQ(d.tonic, 10);
}

}  // namespace
