/*
 * Ranks the chords of a set as successors to the current chord. suggest adds up hand-set weights
 * for each candidate: root motion first, then harmonic function, special resolutions, shared pitch
 * classes and the genre's habits from genre_moves. Most of these rest on degree, which counts
 * semitones above the tonic, and on function, which sorts chords into four classes. Scores are
 * comparable only within one call, since the best one sets the scale. chord_arg is separate and
 * turns typed text into a chord.
 */
#include "engine/lumare/suggest.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/lumare/roman.h"

namespace lumare::suggest {

namespace {

struct Motion {
  double score;
  const char* reason;
};

// By the root motion in semitones up from the current chord.
constexpr Motion kMotion[12] = {
    {0.25, "same root, new colour"}, {0.35, "root up a half step"},   {0.6, "root up a step"},
    {0.45, "root up a third"},       {0.45, "root up a third"},       {1.0, "root down a fifth"},
    {0.15, "tritone away"},          {0.5, "root up a fifth (plagal)"}, {0.7, "root down a third"},
    {0.7, "root down a third"},      {0.55, "root down a step"},      {0.4, "root down a half step"},
};

// [current function][candidate function]
constexpr double kFunctionBonus[4][4] = {
    {0.05, 0.3, 0.12, 0},
    {0.15, 0, 0.35, 0},
    {0.45, -0.1, 0, 0},
    {0, 0, 0, 0},
};

// Roots are compared by pitch class, so C#m7 and Dbm7 are the same chord, while a different suffix
// or bass makes a different one.
bool same_chord(const theory::ChordSym& a, const theory::ChordSym& b) {
  return a.root.pc() == b.root.pc() && a.suffix == b.suffix && a.bass == b.bass;
}

}  // namespace

// Adding 12 keeps the difference from going negative before the remainder: F in A minor is (5 + 12
// - 9) % 12 = 8.
uint8_t degree(const theory::ChordSym& chord, const theory::Key& key) {
  return uint8_t((chord.root.pc() + 12 - key.tonic.pc()) % 12);
}

// The diminished test must come before the degree, or a diminished chord on degree 2 would count
// as subdominant. Degrees 4 and 10 need more than the root: in C major E7 is dominant but Em
// tonic, and Bb is subdominant there but dominant in C minor. Degree 6 has no function and earns
// no bonus either way.
uint8_t function(const theory::ChordSym& chord, const theory::Key& key) {
  if (chord.is_diminished() && !chord.has(7, -1)) return DOMINANT;
  switch (degree(chord, key)) {
    case 0:
    case 3:
    case 9: return TONIC;
    case 1:
    case 2:
    case 5:
    case 8: return SUBDOMINANT;
    case 7:
    case 11: return DOMINANT;
    case 4: return chord.is_dominant() ? DOMINANT : TONIC;
    case 10: return key.is_minor() ? DOMINANT : SUBDOMINANT;
    default: return NO_FUNCTION;
  }
}

std::map<std::pair<uint8_t, uint8_t>, double> genre_moves(std::string_view genre) {
  const std::string g = library::norm(genre);
  std::map<std::pair<uint8_t, uint8_t>, double> count;
  double total[12] = {};
  for (const library::ProgDef& p : library::progressions()) {
    if (library::norm(p.genre) != g) continue;
    const auto chords = p.in_key();
    for (size_t i = 0; i < chords.size(); ++i) {
      const uint8_t from = degree(chords[i].first, p.key);
      const uint8_t to = degree(chords[(i + 1) % chords.size()].first, p.key);
      if (from == to) continue;
      count[{from, to}] += 1;
      total[from] += 1;
    }
  }
  // A move is in the map only if its total was raised too, so this never divides by zero. With 3
  // of 4 moves from degree 7 going to 0, {7, 0} becomes 0.75.
  for (auto& [move, n] : count) n /= total[move.first];
  return count;
}

std::vector<Suggestion> suggest(const library::SetDef& set, const theory::Key& key, const theory::ChordSym& current,
                                size_t limit) {
  const library::SetChords chords = set.chords(key);
  const auto moves = genre_moves(set.genre);
  const uint8_t from_degree = degree(current, key);
  const uint8_t from_function = function(current, key);
  const uint16_t current_pcs = current.pc_mask();

  std::vector<Suggestion> out;
  auto consider = [&](const theory::ChordSym& c, uint8_t slot) {
    if (same_chord(c, current)) return;
    const uint8_t m = uint8_t((c.root.pc() + 12 - current.root.pc()) % 12);
    double score = kMotion[m].score;
    std::string reason = kMotion[m].reason;
    const uint8_t to_degree = degree(c, key);
    score += kFunctionBonus[from_function][function(c, key)];
    // The comma keeps both the bonus and the reason under the if. Later rules overwrite the reason
    // but add to the score. G7 to C in C major: 1.0 for the motion, 0.45 for the function, 0.6
    // here and 0.05 for the shared G make 2.10 before any genre bonus.
    if (m == 5 && current.is_dominant()) score += 0.6, reason = "the dominant resolves";
    if (m == 1 && current.is_diminished()) score += 0.6, reason = "the diminished chord resolves up a half step";
    if (from_function == DOMINANT && to_degree == 9 && !key.is_minor()) score += 0.2, reason = "deceptive: V to vi";
    score += 0.05 * std::popcount(unsigned(current_pcs & c.pc_mask()));
    if (auto it = moves.find({from_degree, to_degree}); it != moves.end() && it->second > 0) {
      score += 0.8 * it->second;
      if (it->second >= 0.25) reason = "a genre staple";
    }
    // Slots from 7 on are colour chords; the small penalty lets a main chord win a near tie.
    if (slot >= 7) score -= 0.12;
    out.push_back({c, std::move(reason), slot, score});
  };
  for (size_t i = 0; i < chords.main.size(); ++i) consider(chords.main[i], uint8_t(i));
  for (size_t i = 0; i < chords.colour.size(); ++i) consider(chords.colour[i], uint8_t(7 + i));

  // A stable sort leaves equal scores in slot order, main chords first.
  std::stable_sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) { return a.score > b.score; });
  if (!out.empty()) {
    // Scaling comes after sorting, so rounding cannot change the order: with a top of 2.10, a
    // score of 1.25 becomes 0.6.
    const double top = std::max(out.front().score, 0.000001);
    for (Suggestion& s : out) s.score = std::round(s.score / top * 100) / 100;
  }
  out.resize(std::min(out.size(), std::max<size_t>(limit, 1)));
  return out;
}

// The chord symbol is tried first and wins if both readings work. The numeral's own error is
// dropped.
util::Result<theory::ChordSym> chord_arg(std::string_view text, const theory::Key& key) {
  auto chord = theory::ChordSym::parse(text);
  if (chord) return chord;
  auto numeral = theory::parse_roman(text, key);
  if (numeral) return numeral;
  return chord;
}

}  // namespace lumare::suggest
