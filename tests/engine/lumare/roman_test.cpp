// Roman numeral chords: reading numerals with their qualities and basses in several keys, the
// failing texts with their messages, the head reader's case rules and unbounded accidentals,
// and writing a chord's numeral.
#include "engine/lumare/roman.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumare::theory;

namespace {

// The parse result is dereferenced with no check, so every key text in the tables below has to be
// one that Key::parse can read.
Key K(const char* text) { return *Key::parse(text); }

// Expected tones come from the chord symbol parser, so the numeral tests check that the two
// readers agree rather than repeating tone lists by hand. The text must be readable here too.
ChordSym C(const char* text) { return *ChordSym::parse(text); }

}  // namespace

// Numerals count on the major scale of the tonic even in a minor key: III in A minor is C#, and
// only bIII gives C. What follows a slash names a bass and no secondary function, so V7/V in C is
// G7 over G. That bass can be a degree number, a numeral or a note letter: I/3 is C/E, I/vi is C/A
// and I/b is C/B.
TEST(LumareRoman, NumeralsReadToChordsInTheKey) {
  struct Case {
    const char* key;
    const char* numeral;
    const char* name;    // root + stored suffix + bass
    // A lower-case numeral puts "m" before the written suffix, so ii7 stores "m7" and iv6/9 stores
    // "m6/9". Suffixes such as "sus4", "5" and the diminished signs stay as written.
    const char* suffix;
    // This is given without a bass, because the bass must leave the chord's tones unchanged: C/F#
    // still has the tones of C.
    const char* same_as;  // a chord symbol with the same tones
  };
  const Case cases[] = {
      {"C", "I", "C", "", "C"},
      {"C", "ii", "Dm", "m", "Dm"},
      {"C", "vii\u00B0", "B\u00B0", "\u00B0", "Bdim"},
      {"C", "vii\u00F87", "B\u00F87", "\u00F87", "Bm7b5"},
      {"C", "imaj7", "CmMaj7", "mMaj7", "CmMaj7"},
      {"C", "bVIImaj9", "Bbmaj9", "maj9", "Bbmaj9"},
      {"C", "#iv\u00B07", "F#\u00B07", "\u00B07", "F#dim7"},
      {"C", "isus4", "Csus4", "sus4", "Csus4"},
      {"C", "i5", "C5", "5", "C5"},
      {"C", "IV6/9", "F6/9", "6/9", "F69"},
      {"C", "iv6/9", "Fm6/9", "m6/9", "Fm69"},
      {"C", "ii7", "Dm7", "m7", "Dm7"},
      {"C", "iadd9", "Cmadd9", "madd9", "Cmadd9"},
      {"C", "iM7", "CmM7", "mM7", "CmMaj7"},
      {"C", "V7/V", "G7/G", "7", "G7"},
      {"C", "IV/V", "F/G", "", "F"},
      {"C", "I/3", "C/E", "", "C"},
      {"C", "I/b3", "C/Eb", "", "C"},
      {"C", "I/#4", "C/F#", "", "C"},
      {"C", "I/+5", "C/G", "", "C"},
      {"C", "I/bVII", "C/Bb", "", "C"},
      {"C", "I/b", "C/B", "", "C"},
      {"C", "I/ 3", "C/E", "", "C"},
      {"C", "I/vi", "C/A", "", "C"},
      {"C", "IV add9", "F add9", " add9", "Fadd9"},
      {"C", "  V7  ", "G7", "7", "G7"},
      {"A minor", "III", "C#", "", "C#"},
      {"A minor", "bIII", "C", "", "C"},
      {"A minor", "i", "Am", "m", "Am"},
      {"G# major", "vii\u00B0", "F##\u00B0", "\u00B0", "F##dim"},
      {"Bb major", "V/b2", "F/Cb", "", "F"},
      {"C", "\u266DVI", "Ab", "", "Ab"},
      {"C", "bbbbbbbbbbbbbVI", "Ab", "", "Ab"},  // thirteen flats: a whole octave and one semitone down
  };
  for (const Case& c : cases) {
    auto chord = parse_roman(c.numeral, K(c.key));
    // ASSERT ends the whole test at the first unreadable row, which keeps the lines below from
    // dereferencing a failed result.
    ASSERT_TRUE(chord.ok()) << c.key << " " << c.numeral << ": " << chord.error();
    EXPECT_EQ(chord->name(), c.name) << c.numeral;
    EXPECT_EQ(chord->suffix, c.suffix) << c.numeral;
    EXPECT_EQ(chord->tones, C(c.same_as).tones) << c.numeral;
  }
}

TEST(LumareRoman, UnreadableNumeralsSayWhatFailed) {
  struct Case {
    const char* numeral;
    const char* error;
  };
  // Messages quote the text with its outer spaces trimmed, so " /3" is reported as '/3', while a
  // space inside, as in '/ 33', stays. The unread part may be shown normalised: the Unicode minus
  // comes back as '-7', but the full text keeps its own sign. A flat sign is accepted before a
  // numeral but not before a bass digit, where only the ASCII form is read.
  const Case cases[] = {
      {"X7", "'X7' is not a Roman numeral chord"},
      {"", "'' is not a Roman numeral chord"},
      {" /3", "'/3' is not a Roman numeral chord"},
      {"I/8", "can't read the bass '/8' in 'I/8'"},
      {"I/0", "can't read the bass '/0' in 'I/0'"},
      {"I/", "can't read the bass '/' in 'I/'"},
      {"I/-", "can't read the bass '/-' in 'I/-'"},
      {"I/-3", "can't read the bass '/-3' in 'I/-3'"},
      {"I/+", "can't read the bass '/+' in 'I/+'"},
      {"I/\u266D3", "can't read the bass '/\u266D3' in 'I/\u266D3'"},
      {"I/H", "can't read the bass '/H' in 'I/H'"},
      {"I/ 33", "can't read the bass '/ 33' in 'I/ 33'"},
      {"I/9", "can't read '/9' in 'I/9'"},
      {"Ib", "can't read 'b' in 'Ib'"},
      {"i\u22127", "can't read '-7' in 'i\u22127'"},
      {"V7/b9", "can't read the bass '/b9' in 'V7/b9'"},
  };
  for (const Case& c : cases) {
    auto chord = parse_roman(c.numeral, K("C"));
    ASSERT_FALSE(chord.ok()) << c.numeral;
    EXPECT_EQ(chord.error(), c.error) << c.numeral;
  }
  // Longer texts are refused before any work, accidental runs included.
  for (const std::string& text : {std::string(100000, 'b') + "I", "I" + std::string(65, '7')}) {
    auto chord = parse_roman(text, K("C"));
    ASSERT_FALSE(chord.ok());
    EXPECT_EQ(chord.error(), "a Roman numeral chord is at most 64 bytes long");
  }
}

// The first letter fixes the case and the numeral ends where the case changes, so "Iv" is degree 1
// with "v" left over. Within one case the longest valid numeral wins: "IIV" gives II and leaves
// "V". Mixed accidentals add up, so "b#b" is -1 + 1 - 1 = -1.
TEST(LumareRoman, HeadTakesOneLetterCasePerNumeral) {
  struct Case {
    const char* text;
    int degree;  // 0: no numeral
    int accidental;
    bool lower;
    const char* rest;
  };
  const Case cases[] = {
      {"VII7", 7, 0, false, "7"}, {"vii", 7, 0, true, ""},   {"Iv", 1, 0, false, "v"},
      {"vI", 5, 0, true, "I"},    {"IIV", 2, 0, false, "V"}, {"b#bIII", 3, -1, false, ""},
      {"\u266F\u266Fiv", 4, 2, true, ""}, {"viI", 6, 0, true, "I"}, {"X", 0, 0, false, ""},
      {"b", 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    auto h = roman_head(c.text);
    // Accidentals with no numeral after them give no head at all, so there are no fields to
    // compare in these rows.
    if (c.degree == 0) {
      EXPECT_FALSE(h) << c.text;
      continue;
    }
    ASSERT_TRUE(h) << c.text;
    EXPECT_EQ(h->degree, c.degree) << c.text;
    EXPECT_EQ(h->accidental, c.accidental) << c.text;
    EXPECT_EQ(h->lower, c.lower) << c.text;
    EXPECT_EQ(h->rest, c.rest) << c.text;
  }
  // An accidental run of any length stays a small count: a million sharps are a whole number of
  // octaves plus four semitones.
  std::string sharps(1000004, '#');
  auto h = roman_head(sharps + "I");
  ASSERT_TRUE(h);
  // 83333 octaves use up 999996 of the 1000004 sharps, which leaves 8.
  EXPECT_EQ(h->accidental, 1000004 % 12);
}

// The note letter picks the degree and the accidental is measured from the major scale, so in F#
// major E# is VII and E is bVII, and in C Bbb is bbVII rather than VI. Lower case already says
// minor, so the minor mark is dropped: Cmin7, Cmi7 and C-7 all become i7. A bass is written as an
// upper-case numeral, as in i/bIII.
TEST(LumareRoman, ChordsWriteTheirNumeralInTheKey) {
  struct Case {
    const char* key;
    const char* chord;
    const char* numeral;
  };
  const Case cases[] = {
      {"C", "Dm7", "ii7"},         {"C", "Bm7b5", "vii\u00F87"}, {"C", "B\u00B07", "vii\u00B07"},
      {"C", "Bb", "bVII"},         {"C", "F#m", "#iv"},          {"C", "C/E", "I/III"},
      {"C", "D7/F#", "II7/#IV"},   {"C", "CmMaj7", "iMaj7"},     {"C", "Cm(maj7)", "i(maj7)"},
      {"C", "Bbb", "bbVII"},       {"C", "F##", "##IV"},         {"C", "Cb", "bI"},
      {"C", "E#", "#III"},         {"C", "Cmin7", "i7"},         {"C", "Cmi7", "i7"},
      {"C", "C-7", "i7"},          {"A minor", "C", "bIII"},     {"A minor", "E7", "V7"},
      {"A minor", "Bm7b5", "ii\u00F87"}, {"A minor", "Am/C", "i/bIII"}, {"F# major", "E#", "VII"},
      {"F# major", "E", "bVII"},
  };
  for (const Case& c : cases) EXPECT_EQ(roman_of(C(c.chord), K(c.key)), c.numeral) << c.key << " " << c.chord;
}
