// Next-chord suggestions over the built-in library: the worked Classic House ranking after G7,
// the equal-chord skip, limits, the diminished resolution, the function classes and the chord
// argument reader.
#include "engine/lumare/suggest.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumare;
using theory::ChordSym;
using theory::Key;

namespace {

ChordSym C(const char* text) { return *ChordSym::parse(text); }
Key K(const char* text) { return *Key::parse(text); }

const suggest::Suggestion* find(const std::vector<suggest::Suggestion>& list, uint8_t slot) {
  for (const auto& s : list)
    if (s.slot == slot) return &s;
  return nullptr;
}

}  // namespace

TEST(LumareSuggest, ClassicHouseAfterTheDominant) {
  const library::SetDef& set = *library::find_set("classic-house");
  const auto all = suggest::suggest(set, K("C"), C("G7"), 12);
  ASSERT_EQ(all.size(), 11u);  // the set's colour V7 is the current chord itself
  EXPECT_EQ(all[0].slot, 0);
  EXPECT_EQ(all[0].chord.name(), "Cmaj7");
  EXPECT_EQ(all[0].score, 1.0);
  EXPECT_EQ(all[0].reason, "a genre staple");
  const auto* am7 = find(all, 5);
  ASSERT_NE(am7, nullptr);
  EXPECT_EQ(am7->chord.name(), "Am7");
  EXPECT_EQ(am7->reason, "deceptive: V to vi");
  EXPECT_EQ(am7->score, 0.56);  // 1.46 / 2.63
  for (const auto& s : all) EXPECT_NE(s.slot, 10) << "the current chord is suggested";
  for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].score, all[i].score);

  // The raw scores behind the ranking: 2.63 for Cmaj7 from its five parts.
  const auto moves = suggest::genre_moves("House");
  EXPECT_DOUBLE_EQ(moves.at({5, 0}), 0.75);
  EXPECT_DOUBLE_EQ(moves.at({7, 0}), 0.6);
  EXPECT_DOUBLE_EQ(moves.at({7, 9}), 0.2);
  EXPECT_TRUE(suggest::genre_moves("polka").empty());

  EXPECT_EQ(suggest::suggest(set, K("C"), C("G7"), 0).size(), 1u);
  EXPECT_EQ(suggest::suggest(set, K("C"), C("G7"), 13).size(), 11u);
  EXPECT_EQ(suggest::suggest(set, K("C"), C("G7"), 3).size(), 3u);
}

TEST(LumareSuggest, TheSameRootWithAnotherColourIsSuggested) {
  const library::SetDef& set = *library::find_set("classic-house");
  // Cmaj7 itself is skipped; C major with another suffix is not.
  const auto after_cmaj7 = suggest::suggest(set, K("C"), C("Cmaj7"), 12);
  EXPECT_EQ(find(after_cmaj7, 0), nullptr);
  const auto after_c = suggest::suggest(set, K("C"), C("C"), 12);
  const auto* same_root = find(after_c, 0);
  ASSERT_NE(same_root, nullptr);
  EXPECT_EQ(same_root->reason, "same root, new colour");
  // A bass makes another chord: the slash chord IV/V is suggested after F, and after F/G it is not.
  EXPECT_NE(find(suggest::suggest(set, K("C"), C("F"), 12), 7), nullptr);
  EXPECT_EQ(find(suggest::suggest(set, K("C"), C("F/G"), 12), 7), nullptr);
}

TEST(LumareSuggest, ADiminishedChordResolvesUpAHalfStep) {
  // Jazz in Bb major: after A°7 the Bbmaj9 a half step up resolves it, unless the jazz rows make
  // the move from degree 11 to the tonic a staple.
  const library::SetDef& jazz = *library::find_set("jazz");
  const auto list = suggest::suggest(jazz, K("Bb"), C("A\u00B07"), 12);
  const auto* tonic = find(list, 0);
  ASSERT_NE(tonic, nullptr);
  const auto moves = suggest::genre_moves("jazz");
  auto it = moves.find({11, 0});
  const bool staple = it != moves.end() && it->second >= 0.25;
  EXPECT_EQ(tonic->reason, staple ? "a genre staple" : "the diminished chord resolves up a half step");
  // Without a genre table the reason always shows.
  library::SetDef no_genre = jazz;
  no_genre.genre = "polka";
  const auto plain = suggest::suggest(no_genre, K("Bb"), C("A\u00B07"), 12);
  EXPECT_EQ(find(plain, 0)->reason, "the diminished chord resolves up a half step");
  // 0.35 (up a half step) + 0.45 (dominant to tonic) + 0.6 + 0.1 (A and C shared) against the
  // best, Dm7: 1.0 (down a fifth) + 0.45 + 0.1.
  EXPECT_EQ(plain[0].chord.name(), "Dm7");
  EXPECT_EQ(find(plain, 0)->score, 0.97);
}

TEST(LumareSuggest, FunctionClasses) {
  struct Case {
    const char* key;
    const char* chord;
    uint8_t function;
  };
  const Case cases[] = {
      {"C", "C", suggest::TONIC},          {"C", "Em", suggest::TONIC},          {"C", "Am7", suggest::TONIC},
      {"C", "Eb", suggest::TONIC},         {"C", "Dm7", suggest::SUBDOMINANT},   {"C", "F", suggest::SUBDOMINANT},
      {"C", "Db", suggest::SUBDOMINANT},   {"C", "Ab", suggest::SUBDOMINANT},    {"C", "G7", suggest::DOMINANT},
      {"C", "Bm7b5", suggest::DOMINANT},   {"C", "E7", suggest::DOMINANT},       {"C", "F#", suggest::NO_FUNCTION},
      {"C", "C#dim7", suggest::DOMINANT},  {"C", "Ddim", suggest::DOMINANT},     {"C", "Dm7b5", suggest::SUBDOMINANT},
      {"C", "Bb", suggest::SUBDOMINANT},   {"A minor", "G", suggest::DOMINANT},  {"C", "Fdim7", suggest::DOMINANT},
  };
  for (const Case& c : cases) EXPECT_EQ(suggest::function(C(c.chord), K(c.key)), c.function) << c.key << " " << c.chord;
}

TEST(LumareSuggest, ChordArgumentsReadSymbolsThenNumerals) {
  EXPECT_EQ(suggest::chord_arg("vi7", K("C"))->name(), "Am7");
  EXPECT_EQ(suggest::chord_arg("Am7", K("C"))->name(), "Am7");
  EXPECT_EQ(suggest::chord_arg("bVIImaj9", K("C"))->name(), "Bbmaj9");
  EXPECT_EQ(suggest::chord_arg("Bb", K("C"))->name(), "Bb");  // a symbol first: B flat, not a numeral
  auto bad = suggest::chord_arg("H9", K("C"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "'H9' does not start with a note name (A-G)");
}
