// Spelled pitches, keys in the twelve scales, tonic spellings and MIDI note names.
#include "engine/lumare/theory.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using lumare::theory::Key;
using lumare::theory::Pitch;

namespace {

// The parsed optional is dereferenced unchecked, so the text must be one that Pitch::parse accepts
// whole, such as "Dbb"; "C###" would not do.
Pitch P(const char* text) { return *Pitch::parse(text); }

}  // namespace

TEST(LumareKey, ParsesKeyTextsAndExplainsFailures) {
  struct Case {
    const char* text;
    const char* name;  // Key::name, or empty when the text fails
    const char* error;
  };
  const std::string scales =
      "major, minor, harmonic minor, melodic minor, dorian, phrygian, lydian, mixolydian, major pentatonic, "
      "minor pentatonic, blues, locrian";
  // Scale words match without regard to case, so "CM" is C minor just like "Am", while "C maj" is
  // major. An underscore stands for a space, a missing scale means major, and outer blanks are
  // dropped, U+3000 among them, which is why two spaces fail with '' in the message.
  const Case cases[] = {
      {"F#  dorian", "F# dorian", ""},
      {" Bb ", "Bb major", ""},
      {"Eb", "Eb major", ""},
      {"A minor", "A minor", ""},
      {"Am", "A minor", ""},
      {"A-", "A minor", ""},
      {"Amin", "A minor", ""},
      {"C harmonic_minor", "C harmonic minor", ""},
      {"D Melodic", "D melodic minor", ""},
      {"CM", "C minor", ""},
      {"g DORIAN", "G dorian", ""},
      {"E\u266D Harmonic_Minor", "Eb harmonic minor", ""},
      {"C ionian", "C major", ""},
      {"C aeolian", "C minor", ""},
      {"C natural_minor", "C minor", ""},
      {"C pentatonic", "C major pentatonic", ""},
      {"C minor pent", "C minor pentatonic", ""},
      {"C maj", "C major", ""},
      {"\u3000F\u266F lydian\u3000", "F# lydian", ""},
      {"C mi", "", "unknown scale 'mi'. Scales: "},
      {"H minor", "", "'H minor' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")"},
      {"", "", "'' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")"},
      {"  ", "", "'' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")"},
  };
  for (const Case& c : cases) {
    auto key = Key::parse(c.text);
    if (*c.name) {
      ASSERT_TRUE(key.ok()) << c.text << ": " << key.error();
      EXPECT_EQ(key->name(), c.name) << c.text;
    } else {
      ASSERT_FALSE(key.ok()) << c.text;
      std::string want = c.error;
      if (want.starts_with("unknown scale")) want += scales;
      EXPECT_EQ(key.error(), want) << c.text;
    }
  }
  // Letters count from C as 0, so A is 5; minor is scale 1.
  EXPECT_EQ(*Key::parse("A minor"), (Key{Pitch{5, 0}, 1}));
  EXPECT_EQ(lumare::theory::scale_index("Harmonic_Minor"), 2);
  EXPECT_EQ(lumare::theory::scale_index("DORIAN"), 4);
  // The whole name must match: a known name with one more letter finds nothing.
  EXPECT_EQ(lumare::theory::scale_index("dorians"), std::nullopt);
}

TEST(LumarePitch, NoteNamesAndByteCounts) {
  struct Case {
    const char* text;
    std::optional<Pitch> prefix;
    // Bytes of UTF-8 taken, not characters: E with the flat sign is 1 + 3 = 4.
    size_t bytes;
    std::optional<Pitch> whole;
  };
  // Signs are summed from left to right, and reading stops before one that would go past two:
  // "C#b#" goes +1, 0, +1 over 4 bytes, while "C###" stops at +2 after 3 bytes and so fails as a
  // whole. A leading blank stops the prefix reader, but parse accepts " C".
  const Case cases[] = {
      {"C#x", Pitch{0, 1}, 2, std::nullopt},
      {"E\u266D", Pitch{2, -1}, 4, Pitch{2, -1}},
      {"F\u266F", Pitch{3, 1}, 4, Pitch{3, 1}},
      {"C##", Pitch{0, 2}, 3, Pitch{0, 2}},
      {"C###", Pitch{0, 2}, 3, std::nullopt},
      {"C#b#", Pitch{0, 1}, 4, Pitch{0, 1}},
      {"Bb", Pitch{6, -1}, 2, Pitch{6, -1}},
      {"bb", Pitch{6, -1}, 2, Pitch{6, -1}},
      {"Ab7", Pitch{5, -1}, 2, std::nullopt},
      {"D\u266D\u266D\u266D", Pitch{1, -2}, 7, std::nullopt},
      {"g\u266Fb", Pitch{4, 0}, 5, Pitch{4, 0}},
      {"H", std::nullopt, 0, std::nullopt},
      {" C", std::nullopt, 0, Pitch{0, 0}},
      {"", std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    auto p = Pitch::parse_prefix(c.text);
    // Must stop the case on a mismatch, as c.prefix is dereferenced below.
    ASSERT_EQ(p.has_value(), c.prefix.has_value()) << c.text;
    if (p) {
      EXPECT_EQ(p->first, *c.prefix) << c.text;
      EXPECT_EQ(p->second, c.bytes) << c.text;
    }
    EXPECT_EQ(Pitch::parse(c.text), c.whole) << c.text;
  }
  EXPECT_EQ(P("C##").name(), "C##");
  EXPECT_EQ(P("Ebb").name(), "Ebb");
  EXPECT_EQ(P("f\u266F").name(), "F#");
}

TEST(LumarePitch, ClassesAndTransposition) {
  struct Case {
    Pitch from;
    // The letters choose the note name, the semitones the sound, and the accidental makes up the
    // difference: E up 2 letters is G at 7, E up 4 semitones is 8, so the result is G#.
    int32_t letters, semitones;
    Pitch to;
  };
  const Case cases[] = {
      {P("E"), 2, 4, P("G#")},
      {P("B"), 1, 1, P("C")},
      {P("C"), 1, 0, P("Dbb")},
      {P("C"), -1, -1, P("B")},
      {P("F#"), 4, 7, P("C#")},
      {P("Bb"), 2, 3, P("Db")},
      {P("C"), 7, 12, P("C")},
      {P("G"), 3, 6, Pitch{0, 1}},                 // an augmented fourth up: C#
      {P("C"), 0, 6, Pitch{0, 6}},                 // the largest accidental kept
      {P("C"), 0, 7, Pitch{0, -5}},                // above +6 wraps down
      {Pitch{0, 127}, 0, 0, Pitch{0, -5}},         // an extreme accidental reduces without overflow
      {Pitch{0, -128}, 0, 0, Pitch{0, 4}},
      {P("C"), INT32_MAX, INT32_MAX, Pitch{1, 5}},  // 64-bit sums: letter 1, class 7 above C -> D+5
      {P("C"), INT32_MIN, INT32_MIN, Pitch{5, -5}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.from.up(c.letters, c.semitones), c.to)
        << c.from.name() << " +" << c.letters << "/" << c.semitones << " gave " << c.from.up(c.letters, c.semitones).name();
  EXPECT_EQ(P("Cb").pc(), 11);
  EXPECT_EQ(P("B#").pc(), 0);
  EXPECT_EQ(P("Fbb").pc(), 3);
  EXPECT_EQ((Pitch{6, 127}).pc(), (11 + 127) % 12);
  // -128 + 132 = 4: the class stays within 0 to 11, where the plain C++ remainder would be -8.
  EXPECT_EQ((Pitch{0, -128}).pc(), 4);
}

TEST(LumareKey, MasksModesAndSpellings) {
  // Bit n stands for pitch class n counted from C, not from the tonic, so A dorian sets bit 9 for
  // its tonic.
  EXPECT_EQ(Key::parse("A dorian")->mask(), (1 << 9) | (1 << 11) | (1 << 0) | (1 << 2) | (1 << 4) | (1 << 6) | (1 << 7));
  EXPECT_EQ(Key::parse("C")->mask(), 0b101010110101);
  EXPECT_EQ(Key::parse("Cb major pentatonic")->mask(), (1 << 11) | (1 << 1) | (1 << 3) | (1 << 6) | (1 << 8));
  // True for the scales with a minor third, false for major, lydian, mixolydian and major
  // pentatonic (0, 6, 7, 8).
  const bool minor[12] = {false, true, true, true, true, true, false, false, false, true, true, true};
  for (uint8_t s = 0; s < 12; ++s) EXPECT_EQ((Key{Pitch{}, s}).is_minor(), minor[s]) << int(s);

  using lumare::theory::spell_tonic;
  struct Case {
    uint8_t pc, scale;
    const char* name;
  };
  // The scale decides between two names of one sound: class 6 is Gb in major and F# in minor.
  // Scale 99 is none of the twelve and still gets a name.
  const Case spellings[] = {
      {6, 0, "Gb"}, {6, 1, "F#"}, {0, 1, "C"}, {10, 4, "Bb"}, {7, 1, "G"}, {1, 0, "Db"}, {1, 1, "C#"},
      {3, 1, "Eb"}, {8, 0, "Ab"}, {8, 1, "G#"}, {11, 0, "B"}, {5, 6, "F"}, {4, 99, "E"},
  };
  for (const Case& c : spellings) EXPECT_EQ(spell_tonic(c.pc, c.scale).name(), c.name) << int(c.pc) << "/" << int(c.scale);
}

TEST(LumareMidi, NamesAndSpelledOctaves) {
  using lumare::theory::midi_name;
  using lumare::theory::spelled_midi;
  struct Case {
    uint8_t note;
    const char* name;
  };
  // The octave is note / 12 - 1, so 60 gives 4 and 0 gives -1.
  const Case names[] = {{60, "C4"}, {0, "C-1"}, {70, "Bb4"}, {127, "G9"}, {61, "C#4"}, {63, "Eb4"}, {11, "B-1"}, {12, "C0"}};
  for (const Case& c : names) EXPECT_EQ(midi_name(c.note), c.name);
  // The octave belongs to the letter, not to the sound: 60 is B3 (59) raised by one, so B#3, and
  // 59 is C4 lowered by one, so Cb4.
  EXPECT_EQ(spelled_midi(60, P("B#")), "B#3");
  EXPECT_EQ(spelled_midi(59, P("Cb")), "Cb4");
  EXPECT_EQ(spelled_midi(61, P("Db")), "Db4");
  EXPECT_EQ(spelled_midi(0, P("C")), "C-1");
  EXPECT_EQ(spelled_midi(0, P("B#")), "B#-2");
  EXPECT_EQ(spelled_midi(127, P("G")), "G9");
}
