// Chord functions in a key, and making chords richer or simpler: the classified chords of C major
// and A minor with their display texts, the enrich table at every level, and the complexity
// levels.
#include "engine/lumare/enrich.h"
#include "engine/lumare/function.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumare::theory;

namespace {

Key K(const char* text) { return *Key::parse(text); }

ChordSym C(const char* text) {
  auto c = ChordSym::parse(text);
  EXPECT_TRUE(c.ok()) << text;
  return c.ok() ? *c : ChordSym{};
}

using Kind = Func::Kind;

}  // namespace

TEST(LumareFunction, ClassifiesChordsInMajorAndMinorKeys) {
  struct Case {
    const char* key;
    const char* chord;
    Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {"C", "C", Kind::Diatonic, ""},
      {"C", "Dm7", Kind::Diatonic, ""},
      {"C", "G7", Kind::Diatonic, ""},
      {"C", "Bm7b5", Kind::Diatonic, ""},
      {"C", "A7", Kind::Secondary, "V7/ii"},
      {"C", "D7", Kind::Secondary, "V7/V"},
      {"C", "E7", Kind::Secondary, "V7/vi"},
      {"C", "C7", Kind::Secondary, "V7/IV"},
      {"C", "Db7", Kind::Secondary, "subV7/I"},
      {"C", "F7", Kind::Secondary, "subV7/iii"},
      {"C", "C#dim7", Kind::Passing, "vii\u00B07/ii"},
      {"C", "G#dim7", Kind::Passing, "vii\u00B07/vi"},
      {"C", "E", Kind::Secondary, "V/vi"},
      {"C", "A#dim7", Kind::Chromatic, ""},
      {"C", "D", Kind::Borrowed, "Lydian"},
      {"C", "Fm", Kind::Borrowed, "Minor"},
      {"C", "Eb", Kind::Borrowed, "Minor"},
      {"C", "Ab", Kind::Borrowed, "Minor"},
      {"C", "Bb", Kind::Borrowed, "Mixolydian"},
      {"C", "Gm", Kind::Borrowed, "Mixolydian"},
      {"C", "Db", Kind::Borrowed, "Phrygian"},
      {"A minor", "E", Kind::Borrowed, "Harmonic minor"},
      {"A minor", "E7", Kind::Borrowed, "Harmonic minor"},
      {"A minor", "E9", Kind::Borrowed, "Melodic minor"},
      {"A minor", "E7#9", Kind::Secondary, "V7"},
      {"A minor", "D7", Kind::Secondary, "V7/bVII"},
      {"A minor", "Bb7", Kind::Secondary, "subV7/i"},
      {"A minor", "G#dim7", Kind::Passing, "vii\u00B07/i"},
      {"A minor pentatonic", "B7", Kind::Secondary, "V7/V"},  // every target passes in five-note scales
  };
  for (const Case& c : cases) {
    Func f = classify(C(c.chord), K(c.key));
    EXPECT_EQ(f.kind, c.kind) << c.key << " " << c.chord << " " << f.describe();
    EXPECT_EQ(f.text, c.text) << c.key << " " << c.chord;
  }
}

TEST(LumareFunction, DescribesEachFamilyInItsIndexOrder) {
  const Func funcs[] = {{Kind::Diatonic, ""},
                        {Kind::Borrowed, "Lydian"},
                        {Kind::Secondary, "V7/ii"},
                        {Kind::Passing, "vii\u00B07/ii"},
                        {Kind::Chromatic, ""}};
  const char* texts[] = {"in key", "borrowed from Lydian", "secondary dominant V7/ii", "passing diminished vii\u00B07/ii",
                         "chromatic colour"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(funcs[i].index(), i);
    EXPECT_EQ(funcs[i].describe(), texts[i]);
  }
}

TEST(LumareEnrich, AddsSeventhsAndTensionsTheKeyAllows) {
  struct Case {
    const char* chord;
    const char* levels[4];  // names at levels 1 to 4
  };
  const Case cases[] = {
      {"C", {"Cmaj7", "Cmaj9", "Cmaj13", "Cmaj13"}},
      {"Dm", {"Dm7", "Dm9", "Dm11", "Dm13"}},
      {"Em", {"Em7", "Em11", "Em11", "Em11"}},
      {"F", {"Fmaj7", "Fmaj9", "Fmaj9#11", "Fmaj13#11"}},
      {"G", {"G7", "G9", "G13", "G13"}},
      {"Bdim", {"Bm7b5", "Bm11b5", "Bm11b5", "Bm11b5"}},
      {"G7", {"G9", "G13", "G13", "G13"}},
      {"C6", {"C6/9", "C6/9", "C6/9", "C6/9"}},
      {"Csus4", {"Cmaj7sus4", "Cmaj9sus4", "Cmaj13sus4", "Cmaj13sus4"}},
      {"Caug", {"Caug", "Caug", "Caug", "Caug"}},
      {"Cdim7", {"Cdim7", "Cdim7", "Cdim7", "Cdim7"}},
      {"C5", {"C", "C", "C", "C"}},
      {"E7", {"E9", "E13", "E13", "E13"}},  // outside the key: tensions from E mixolydian
  };
  const Key c_major = K("C");
  for (const Case& c : cases) {
    const ChordSym chord = C(c.chord);
    for (unsigned level = 1; level <= 4; ++level)
      EXPECT_EQ(enrich(chord, c_major, level).name(), c.levels[level - 1]) << c.chord << " level " << level;
    // Level 0 adds nothing but a power chord's third.
    EXPECT_EQ(enrich(chord, c_major, 0).name(), std::string(c.chord) == "C5" ? "C" : c.chord);
  }
  // The sixth of C6 gets its 9 first and then its 13, which the six-nine name does not show.
  EXPECT_EQ(enrich(C("C6"), c_major, 2).tones, C("C6/9").with_tones({{1, 0}, {3, 0}, {5, 0}, {6, 0}, {9, 0}, {13, 0}}).tones);
  // A dominant whose context lacks the natural tensions takes the flat ones: E7 in A minor reads
  // from A harmonic minor.
  EXPECT_EQ(enrich(C("E7"), K("A minor"), 1).name(), "E7b9");
  EXPECT_EQ(enrich(C("E7"), K("A minor"), 2).name(), "E7b9b13");
  // A power chord's third follows the key.
  EXPECT_EQ(enrich(C("A5"), c_major, 0).name(), "Am");
  EXPECT_EQ(enrich(C("A5"), K("A major"), 0).name(), "A");
}

TEST(LumareComplexity, SimplerKeptOrRicherByLevel) {
  struct Case {
    const char* chord;
    const char* levels[5];  // names at levels 0 to 4
  };
  const Case cases[] = {
      {"C13", {"C", "C7", "C13", "C13", "C13"}},
      {"C6/9", {"C", "C6", "C69", "C6/9", "C6/9"}},
      {"C6maj7", {"C", "Cmaj7", "C6maj7", "Cmaj9", "Cmaj13"}},
      {"C5", {"C5", "C5", "C5", "C", "C"}},
      {"Cm7b5", {"C\u00B0", "Cm7b5", "Cm7b5", "Cm11b5", "Cm11b5"}},  // tensions from C locrian
      {"Cadd9", {"C", "C", "Cadd9", "Cmaj9", "Cmaj13"}},
      {"Csus2", {"Csus2", "Csus2", "Csus2", "Cmaj7sus2", "Cmaj11sus2"}},
  };
  const Key c_major = K("C");
  for (const Case& c : cases) {
    const ChordSym chord = C(c.chord);
    for (uint8_t level = 0; level <= 4; ++level)
      EXPECT_EQ(complexity(chord, c_major, level).name(), c.levels[level]) << c.chord << " level " << int(level);
  }
  EXPECT_EQ(complexity(C("Cm7b5"), c_major, 200).name(), "Cm11b5");
}
