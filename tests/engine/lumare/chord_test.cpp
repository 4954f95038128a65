// Chord symbols: the table of written chords with their tones and canonical names, the failing
// texts with their messages, suffixes and basses as written, spelling, pitch classes, the compact
// voicer chord, note names over a key, and no allocation in the audio-thread queries.
#include "engine/lumare/chord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/alloc_counter.h"

using namespace lumare::theory;

namespace {

// "1 b3 5 bb7 #11" for a tone list.
std::string tone_text(const std::vector<Tone>& tones) {
  std::string out;
  for (Tone t : tones) {
    // The space goes in front of each tone but the first, so the text has no trailing blank to
    // upset the exact string comparisons.
    if (!out.empty()) out += ' ';
    // The sign is flipped before the cast because a negative count turned into size_t would be
    // huge. An alteration of -2 on degree 7 gives "bb7", and 0 adds neither sign.
    if (t.alteration < 0) out.append(size_t(-t.alteration), 'b');
    if (t.alteration > 0) out.append(size_t(t.alteration), '#');
    out += std::to_string(t.degree);
  }
  return out;
}

// Parses a symbol the test expects to be readable. It uses EXPECT because gtest's ASSERT macros
// return without a value and so can't stand in a function returning ChordSym. On failure the test
// is marked failed and goes on with a default chord.
ChordSym C(const char* text) {
  auto c = ChordSym::parse(text);
  EXPECT_TRUE(c.ok()) << text << ": " << (c.ok() ? "" : c.error());
  return c.ok() ? *c : ChordSym{};
}

std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

}  // namespace

// Checks reading and naming apart: the tones come straight from the parser, while the canonical
// name is rebuilt from those tones. A canonical name may lose detail, so "Cno5" has the tones 1 3
// but is named plain "C".
TEST(LumareChordSym, WrittenChordsReadToTheirTonesAndOneCanonicalName) {
  struct Case {
    std::vector<const char*> texts;
    const char* tones;
    const char* canonical;
  };
  const Case cases[] = {
      {{"C"}, "1 3 5", "C"},
      {{"Cm", "C-", "Cmi", "Cmin"}, "1 b3 5", "Cm"},
      {{"C7", "Cdom7"}, "1 3 5 b7", "C7"},
      {{"Cmaj7", "CM7", "C\u03947", "C^7"}, "1 3 5 7", "Cmaj7"},
      {{"Cm7", "C-7", "C\u22127", "Cmi7", "Cmin7"}, "1 b3 5 b7", "Cm7"},
      {{"CmM7", "Cm(maj7)", "CmMaj7"}, "1 b3 5 7", "CmMaj7"},
      {{"Cdim", "C\u00B0", "Co"}, "1 b3 b5", "C\u00B0"},
      {{"Cdim7", "C\u00B07", "Co7"}, "1 b3 b5 bb7", "C\u00B07"},
      {{"Cm7b5", "C\u00F8", "C\u00F87", "Cm7(b5)"}, "1 b3 b5 b7", "Cm7b5"},
      {{"Caug", "C+"}, "1 3 #5", "C+"},
      {{"C+7", "Caug7", "C7#5", "C7+5"}, "1 3 #5 b7", "C7#5"},
      {{"Csus", "Csus4", "C4"}, "1 4 5", "Csus4"},
      {{"Csus2", "C2"}, "1 2 5", "Csus2"},
      {{"C7sus", "C7sus4", "Csus47"}, "1 4 5 b7", "C7sus4"},
      {{"C9sus4"}, "1 4 5 b7 9", "C9sus4"},
      {{"C11sus4"}, "1 4 5 b7 9", "C9sus4"},
      {{"Cadd9", "Cadd2"}, "1 3 5 9", "Cadd9"},
      {{"Cadd4", "Cadd11"}, "1 3 5 11", "Cadd11"},
      {{"C6", "Cadd6", "Cadd13"}, "1 3 5 6", "C6"},
      {{"C7add13"}, "1 3 5 b7 13", "C13"},
      {{"C6/9", "C69"}, "1 3 5 6 9", "C6/9"},
      {{"C9"}, "1 3 5 b7 9", "C9"},
      {{"C11"}, "1 3 5 b7 9 11", "C9add11"},
      {{"Cm11"}, "1 b3 5 b7 9 11", "Cm11"},
      {{"C13"}, "1 3 5 b7 9 13", "C13"},
      {{"Cm13"}, "1 b3 5 b7 9 11 13", "Cm13"},
      {{"C7b9", "C7-9", "C7\u266D9"}, "1 3 5 b7 b9", "C7b9"},
      {{"C9b9"}, "1 3 5 b7 b9", "C7b9"},
      {{"C7(b9,#9)"}, "1 3 5 b7 b9 #9", "C7b9#9"},
      {{"C7alt", "Calt"}, "1 3 b7 b9 #9 b13", "C7alt"},
      {{"C7b9#9b13"}, "1 3 5 b7 b9 #9 b13", "C7alt"},
      {{"C13#11"}, "1 3 5 b7 9 #11 13", "C13#11"},
      {{"Cmaj9#11"}, "1 3 5 7 9 #11", "Cmaj9#11"},
      {{"C+9"}, "1 3 #5 b7 9", "C9#5"},
      {{"C5", "C(no3)", "C5no3"}, "1 5", "C5"},
      {{"C5add9", "C5add2"}, "1 5 9", "Cadd9"},
      {{"Cno5"}, "1 3", "C"},
      {{"Cmno5"}, "1 b3", "Cmno5"},
      {{"C7no5"}, "1 3 b7", "C7"},
      {{"Cdim9"}, "1 b3 b5 bb7 9", "C\u00B07add9"},
      {{"Cdimmaj7"}, "1 b3 b5 7", "CmMaj7"},
      {{"Calt9"}, "1 3 b7 b9 9 #9 b13", "C7alt"},
      {{"C7/E"}, "1 3 5 b7", "C7/E"},
      {{"C7omit5"}, "1 3 b7", "C7"},
      {{"Comit3"}, "1 5", "C5"},
  };
  size_t texts = 0;
  for (const Case& c : cases) {
    for (const char* text : c.texts) {
      ++texts;
      auto chord = ChordSym::parse(text);
      // Stops the test before chord-> is used on a failed result. The streamed error() is
      // evaluated only when the assertion fails.
      ASSERT_TRUE(chord.ok()) << text << ": " << chord.error();
      EXPECT_EQ(tone_text(chord->tones), c.tones) << text;
      // name() on the parsed chord would print the suffix as written, so with_tones is called with
      // the chord's own tones to get the canonical suffix instead.
      EXPECT_EQ(chord->with_tones(chord->tones).name(), c.canonical) << text;
    }
  }
  // Both totals are pinned so that a row or a spelling dropped from the table fails the test.
  // Adding one means raising these numbers too.
  EXPECT_EQ(std::size(cases), 45u);
  EXPECT_EQ(texts, 85u);
}

TEST(LumareChordSym, AnAlterationStraightAfterTheRootIsNamedWithAdd) {
  struct Case {
    std::vector<Tone> tones;
    Pitch root;
    const char* name;
    const char* reads_as;  // the tones of the name read back
  };
  // A Tone is degree and alteration, a Pitch is letter counted from C = 0 and accidental, so {6,
  // -1} is Bb and {3, 1} is F#. reads_as can differ from the tones given: Bb with 1 b5 is named
  // "Bbaddb5", which reads back with a 3, and the F# row's bb7 is left out of its name.
  const Case cases[] = {
      {{{1, 0}, {3, 0}, {5, 0}, {9, -1}}, {0, 0}, "Caddb9", "1 3 5 b9"},
      {{{1, 0}, {3, 0}, {5, 0}, {11, 1}}, {0, 0}, "Cadd#11", "1 3 5 #11"},
      {{{1, 0}, {3, 0}, {5, 0}, {9, 1}}, {0, 0}, "Cadd#9", "1 3 5 #9"},
      {{{1, 0}, {3, 0}, {5, 0}, {13, -1}}, {0, 0}, "Caddb13", "1 3 5 b13"},
      {{{1, 0}, {3, 0}, {5, -1}}, {0, 0}, "Caddb5", "1 3 b5"},
      {{{1, 0}, {5, -1}}, {6, -1}, "Bbaddb5", "1 3 b5"},
      {{{1, 0}, {3, 0}, {5, 1}, {7, -2}}, {3, 1}, "F#add#5", "1 3 #5"},
      {{{1, 0}, {3, 0}, {5, 0}, {9, -1}, {9, 1}, {11, 1}}, {1, -1}, "Dbaddb9#9#11", "1 3 5 b9 #9 #11"},
      // With anything before them the alterations follow as they always did.
      {{{1, 0}, {2, 0}, {5, 0}, {9, -1}}, {0, 0}, "Csus2b9", "1 2 5 b9"},
      {{{1, 0}, {3, -1}, {5, 0}, {9, -1}}, {0, 0}, "Cmb9", "1 b3 5 b9"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, -1}, {9, -1}}, {0, 0}, "C7b9", "1 3 5 b7 b9"},
  };
  for (const Case& c : cases) {
    ChordSym base;
    base.root = c.root;
    const ChordSym named = base.with_tones(c.tones);
    EXPECT_EQ(named.name(), c.name) << tone_text(named.tones);
    const ChordSym back = C(c.name);
    // Reading the name back is what catches a swallowed alteration: a name such as "Cb9" would
    // come back with the root {0, -1} instead of {0, 0}.
    EXPECT_EQ(back.root, c.root) << c.name;
    EXPECT_EQ(tone_text(back.tones), c.reads_as) << c.name;
  }
}

// Every tone list over one root that the reader's degrees and alterations make (any set of
// 2, 4, 6; of b3 and 3; of b5, 5 and #5; of bb7, b7 and 7; of b9, 9 and #9; of 11 and #11; of
// b13 and 13): its canonical name, shown over a root and a bass, reads back to that root and
// bass, whatever tones the name drops. An alteration right after the root would otherwise be
// read as the root's accidental ("Cb9" is C flat).
TEST(LumareChordSym, EveryCanonicalNameReadsBackToItsRootAndBass) {
  // Members of a group don't exclude each other, so lists holding both b3 and 3, or all three
  // fifths, are covered as well as ordinary chords.
  const std::vector<std::vector<Tone>> groups = {
      {{2, 0}}, {{3, -1}, {3, 0}}, {{4, 0}}, {{5, -1}, {5, 0}, {5, 1}}, {{6, 0}}, {{7, -2}, {7, -1}, {7, 0}},
      {{9, -1}, {9, 0}, {9, 1}}, {{11, 0}, {11, 1}}, {{13, -1}, {13, 0}},
  };
  // Each list is the root plus one subset per group, counted in mixed radix.
  size_t lists = 1;
  // A group of n tones has 2^n subsets, so each group shifts the count left by its size. The sizes
  // add up to 18, which makes 262144 lists.
  for (const auto& g : groups) lists <<= g.size();
  struct Over {
    Pitch root;
    std::optional<Pitch> bass;
  };
  // C alone, C# over E, Bb over Ab and F# alone. C must stay first, because index 0 is the one
  // that gets the whole enumeration.
  const Over overs[] = {{{0, 0}, {}}, {{0, 1}, Pitch{2, 0}}, {{6, -1}, Pitch{5, -1}}, {{3, 1}, {}}};
  size_t failures = 0;
  for (size_t code = 0; code < lists; ++code) {
    std::vector<Tone> tones{{1, 0}};
    // Each tone owns one bit of code, lowest bit first in group order. Code 5 is binary 101 and
    // takes 2 and 3 but skips b3, giving 1 2 3.
    size_t bits = code;
    for (const auto& g : groups) {
      for (Tone t : g) {
        if (bits & 1) tones.push_back(t);
        // The shift happens whether or not the tone was taken; otherwise the later tones would
        // read the wrong bits.
        bits >>= 1;
      }
    }
    // The whole enumeration over C alone, one list in 61 over the other roots and basses.
    for (size_t o = 0; o < std::size(overs) && (o == 0 || code % 61 == 0); ++o) {
      ChordSym base;
      base.root = overs[o].root;
      base.bass = overs[o].bass;
      const ChordSym named = base.with_tones(tones);
      const std::string name = named.name();
      const auto back = ChordSym::parse(name);
      // ok() comes first so that a failed result is never dereferenced. Tones are left out of the
      // comparison because a canonical name may drop some.
      const bool same = back.ok() && back->root == named.root && back->bass == named.bass;
      // The short circuit raises failures only on a mismatch. All mismatches are counted, but just
      // the first 20 are printed, which keeps a broad breakage readable.
      if (!same && ++failures <= 20)
        ADD_FAILURE() << tone_text(named.tones) << " named " << name << " reads "
                      << (back.ok() ? back->name() + " rooted on " + back->root.name() : back.error());
    }
  }
  EXPECT_EQ(failures, 0u);
}

TEST(LumareChordSym, UnreadableTextsSayWhatFailed) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The messages quote the trimmed text, so " Cq " is reported as 'Cq'. After a slash, "b9" counts
  // as a bad bass because b is a note letter, while "9" is reported as an unreadable '/9'. In
  // "C79" the whole 79 is quoted, not a 9 left after a 7. The 21-digit number is too big for 64
  // bits yet within the length limit, so it has to fail as unreadable text.
  const Case cases[] = {
      {"", "empty chord symbol"},
      {" \t ", "empty chord symbol"},
      {"H7", "'H7' does not start with a note name (A-G)"},
      {"C/Gsus", "can't read the bass note 'Gsus'"},
      {"C7/b9", "can't read the bass note 'b9'"},
      {"C7/9", "can't read '/9' in 'C7/9'"},
      {"C/9", "can't read '/9' in 'C/9'"},
      {"CMaj7", "can't read 'aj7' in 'CMaj7'"},
      {"C79", "can't read '79' in 'C79'"},
      {"Cma7", "can't read 'a7' in 'Cma7'"},
      {"C5add13", "can't read 'add13' in 'C5add13'"},
      {"C/Bb/E", "can't read '/Bb' in 'C/Bb/E'"},
      {" Cq ", "can't read 'q' in 'Cq'"},
      {"C123456789012345678901", "can't read '123456789012345678901' in 'C123456789012345678901'"},
  };
  for (const Case& c : cases) {
    auto chord = ChordSym::parse(c.text);
    ASSERT_FALSE(chord.ok()) << c.text;
    EXPECT_EQ(chord.error(), c.error) << c.text;
  }
}

TEST(LumareChordSym, LongTextsAreRefusedBeforeAnyWork) {
  // Blanks around the symbol are trimmed before the length counts; blanks inside count.
  EXPECT_TRUE(ChordSym::parse(std::string(100, ' ').append("C7").append(100, ' ')).ok());
  // C, 62 blanks and 7 make exactly 64 bytes, the longest text accepted. One more blank gives 65,
  // the shortest one refused.
  const std::string at_limit = std::string("C").append(MAX_SYMBOL_BYTES - 2, ' ').append("7");
  ASSERT_EQ(at_limit.size(), MAX_SYMBOL_BYTES);
  EXPECT_EQ(ChordSym::parse(at_limit)->name(), "C7");
  const std::string longest = std::string("C").append(MAX_SYMBOL_BYTES - 1, ' ').append("7");
  for (const std::string& text : {longest, std::string("C").append(100000, '7'), std::string("C/").append(5000, 'E')}) {
    auto chord = ChordSym::parse(text);
    ASSERT_FALSE(chord.ok());
    EXPECT_EQ(chord.error(), "a chord symbol is at most 64 bytes long");
  }
  // parse_suffix is called here without a root in front, so it has to apply the limit itself.
  EXPECT_FALSE(parse_suffix(std::string(65, '7')).ok());
}

TEST(LumareChordSym, KeepsTheWrittenSuffixAndReadsAnyBassSpelling) {
  // The suffix keeps the written brackets but loses the blank, so name() gives "C(add9)" rather
  // than the canonical "Cadd9".
  ChordSym add9 = C("C (add9)");
  EXPECT_EQ(add9.suffix, "(add9)");
  EXPECT_EQ(add9.name(), "C(add9)");
  EXPECT_EQ(tone_text(add9.tones), "1 3 5 9");

  // The first slash belongs to 6/9 and the second starts the bass. Storing the suffix as "69"
  // leaves a single slash in the name, the one before E.
  ChordSym six_nine = C("C6/9/E");
  EXPECT_EQ(six_nine.suffix, "69");
  EXPECT_EQ(six_nine.bass, (Pitch{2, 0}));
  EXPECT_EQ(six_nine.name(), "C69/E");

  EXPECT_EQ(C("C/e").bass, (Pitch{2, 0}));
  EXPECT_EQ(C("C/ E").bass, (Pitch{2, 0}));
  EXPECT_EQ(C("C/E\u266D").bass, (Pitch{2, -1}));
  EXPECT_EQ(C("C/E\u266D").name(), "C/Eb");
  EXPECT_EQ(C("Cm7b5/Gb").name(), "Cm7b5/Gb");
  EXPECT_EQ(C("F#\u00F87").root, (Pitch{3, 1}));
  EXPECT_EQ(C("Bb13(#11)").with_tones(C("Bb13(#11)").tones).name(), "Bb13#11");
}

TEST(LumareChordSym, SpellsTonesByDegreeAndListsPitchClassesBassFirst) {
  auto names = [](const char* text) {
    std::vector<std::string> out;
    for (Pitch p : C(text).spelled()) out.push_back(p.name());
    return join(out);
  };
  EXPECT_EQ(names("Cm7b5"), "C Eb Gb Bb");
  // The letter follows from the degree, so the seventh of C stays a B and bb7 is written Bbb,
  // although it sounds like A.
  EXPECT_EQ(names("Cdim7"), "C Eb Gb Bbb");
  EXPECT_EQ(names("C7#5"), "C E G# Bb");
  EXPECT_EQ(names("C13#11"), "C E G Bb D F# A");
  EXPECT_EQ(names("C7b9"), "C E G Bb Db");
  EXPECT_EQ(names("F#7"), "F# A# C# E");

  // A bass that is already a chord tone leaves the order alone, while D, which is foreign to C, is
  // put in front. pcs() below differs: it moves the chord tone Bb to the front and doesn't repeat
  // it.
  EXPECT_EQ(join(C("C/E").note_names()), "C E G");
  EXPECT_EQ(join(C("C/D").note_names()), "D C E G");

  EXPECT_EQ(C("C7/Bb").pcs(), (std::vector<uint8_t>{10, 0, 4, 7}));
  EXPECT_EQ(C("Cmaj7").pc_mask(), uint16_t((1u << 0) | (1u << 4) | (1u << 7) | (1u << 11)));
  // Pitch classes wrap around the octave: Cb is 11, then Eb 3, Gb 6 and Bbb 9, with the bass Fb as
  // 4.
  EXPECT_EQ(C("Cb7/Fb").pc_mask(), uint16_t((1u << 11) | (1u << 3) | (1u << 6) | (1u << 9) | (1u << 4)));

  EXPECT_TRUE(C("C7").is_dominant());
  EXPECT_FALSE(C("Cmaj7").is_dominant());
  EXPECT_TRUE(C("Cm7b5").is_diminished());
  EXPECT_FALSE(C("Cm7").is_diminished());
  EXPECT_TRUE(C("Cm7").has(3, -1));
  EXPECT_FALSE(C("Cm7").has(3, 0));
}

TEST(LumareChordSym, CompactChordForTheVoicer) {
  lumare::voicing::Chord c = C("C13#11/E").rt();
  EXPECT_EQ(c.root, 0);
  EXPECT_EQ(c.bass, 4);
  EXPECT_EQ(c.slash, 1);
  ASSERT_EQ(c.count, 7);
  // Semitones are counted from the root and not folded into one octave: 9 is 14, #11 is 18 and 13
  // is 21.
  const uint8_t semis[] = {0, 4, 7, 10, 14, 18, 21};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(c.semitones[i], semis[i]) << i;
  EXPECT_EQ(c.degree[6], 13);
  EXPECT_EQ(c.alteration[5], 1);

  // A written bass equal to the root doesn't count as a slash chord. With no bass written, as in
  // Bb below, the bass field still holds the root's pitch class.
  lumare::voicing::Chord same_bass = C("G7/G").rt();
  EXPECT_EQ(same_bass.slash, 0);
  EXPECT_EQ(same_bass.bass, 7);
  EXPECT_EQ(C("Bb").rt().bass, 10);

  // Nine tones: the first eight in tone order are kept.
  ChordSym big = C("C").with_tones({{1, 0}, {3, 0}, {5, 0}, {7, -1}, {9, -1}, {9, 1}, {11, 1}, {13, -1}, {13, 0}});
  ASSERT_EQ(big.tones.size(), 9u);
  lumare::voicing::Chord r = big.rt();
  // The last tone kept is b13 at 20 semitones; the natural 13 at 21 is the ninth and is dropped.
  EXPECT_EQ(r.count, 8);
  EXPECT_EQ(r.semitones[7], 20);
  EXPECT_EQ(r.degree[7], 13);
  EXPECT_EQ(r.alteration[7], -1);
  // Out-of-range tones a hand-made list might hold are clamped, never wrapped.
  ChordSym odd{"", {{1, -2}, {13, 1}, {13, 9}}, Pitch{}, std::nullopt};
  lumare::voicing::Chord o = odd.rt();
  // Degree 1 with two flats would be -2 and is held at 0. The other two are plain sums on 13's 21
  // semitones: 21 + 1 and 21 + 9.
  EXPECT_EQ(o.semitones[0], 0);
  EXPECT_EQ(o.semitones[1], 22);
  EXPECT_EQ(o.semitones[2], 30);
}

TEST(LumareChordSym, AudioThreadQueriesAllocateNothing) {
  // Parsed before the counter exists, so that allocations made while building the chord aren't
  // counted.
  const ChordSym chord = C("C13#11/E");
  testing_support::AllocCounter counter;
  int hits = 0;
  for (int i = 0; i < 100; ++i) {
    hits += chord.has(3, 0) + chord.is_dominant() + chord.is_diminished();
    lumare::voicing::Chord c = chord.rt();
    hits += c.count;
  }
  EXPECT_EQ(counter.allocations(), 0u);
  // Each round adds 2 for the major third and the dominant test, 0 for the diminished test and 7
  // for the tone count, 900 in all. This shows the queries gave real answers while being counted.
  EXPECT_EQ(hits, 100 * (2 + 7));
}

TEST(LumareChordSym, VoicedNamesFollowTheChordThenTheKey) {
  const uint8_t c7[] = {60, 64, 67, 70};
  const Key c_major = *Key::parse("C");
  EXPECT_EQ(join(voiced_names(c7, C("C7"), c_major)), "C4 E4 G4 Bb4");
  // Note 61 isn't in C7, so the key decides its spelling: C# in the sharp keys below, Db in the
  // flat ones.
  const uint8_t cs[] = {61};
  EXPECT_EQ(join(voiced_names(cs, C("C7"), *Key::parse("A major"))), "C#4");
  EXPECT_EQ(join(voiced_names(cs, C("C7"), *Key::parse("F major"))), "Db4");
  EXPECT_EQ(join(voiced_names(cs, C("C7"), *Key::parse("D minor"))), "Db4");  // relative F major
  EXPECT_EQ(join(voiced_names(cs, C("C7"), *Key::parse("Eb major"))), "Db4");
  EXPECT_EQ(join(voiced_names(cs, C("C7"), *Key::parse("F# minor"))), "C#4");
  // The bass spelling counts, and a chord's own spelling keeps its letter's octave.
  const uint8_t bass[] = {46, 59};
  EXPECT_EQ(join(voiced_names(bass, C("Ab/Bb"), c_major)), "Bb2 B3");
  // Note 60 is the third of G#, spelled B#. The octave number goes with the letter B, which lies
  // just below C4, hence B#3. The names also keep the order of the notes given, not their pitch
  // order.
  const uint8_t b_sharp[] = {60, 56};
  EXPECT_EQ(join(voiced_names(b_sharp, C("G#"), c_major)), "B#3 G#3");
}
