// The chord voicer: the worked voicings, tone choice edge cases, ties, range widening, voice
// leading, the slash bass, clamped counts of broken inputs, and no allocation.
#include "engine/lumare/voicing.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/support/alloc_counter.h"

using namespace lumare::voicing;

namespace {

// One chord tone: semitones above the root, the degree it is named by and the alteration of that
// degree. A minor seventh is {10, 7, -1}, a diminished one {9, 7, -2}.
struct T {
  uint8_t semitones, degree;
  int8_t alteration;
};

// A negative bass means the root. The slash flag comes from a comparison, so only a bass that
// differs sets it, as 10 does over root 0. The tones are written without a bounds check, so the
// list must fit the arrays of Chord.
Chord make(uint8_t root, std::initializer_list<T> tones, int bass = -1) {
  Chord c;
  c.root = root;
  c.bass = bass < 0 ? root : uint8_t(bass);
  c.slash = c.bass != root;
  for (const T& t : tones) {
    c.semitones[c.count] = t.semitones;
    c.degree[c.count] = t.degree;
    c.alteration[c.count] = t.alteration;
    ++c.count;
  }
  return c;
}

const Chord kC = make(0, {{0, 1, 0}, {4, 3, 0}, {7, 5, 0}});
const Chord kCmaj7 = make(0, {{0, 1, 0}, {4, 3, 0}, {7, 5, 0}, {11, 7, 0}});
const Chord kC7 = make(0, {{0, 1, 0}, {4, 3, 0}, {7, 5, 0}, {10, 7, -1}});
const Chord kC9 = make(0, {{0, 1, 0}, {4, 3, 0}, {7, 5, 0}, {10, 7, -1}, {14, 9, 0}});
const Chord kCmaj9 = make(0, {{0, 1, 0}, {4, 3, 0}, {7, 5, 0}, {11, 7, 0}, {14, 9, 0}});
const Chord kCdim7 = make(0, {{0, 1, 0}, {3, 3, -1}, {6, 5, -1}, {9, 7, -2}});
const Chord kC11 = make(0, {{0, 1, 0}, {4, 3, 0}, {7, 5, 0}, {10, 7, -1}, {14, 9, 0}, {17, 11, 0}});
const Chord kCm11 = make(0, {{0, 1, 0}, {3, 3, -1}, {7, 5, 0}, {10, 7, -1}, {14, 9, 0}, {17, 11, 0}});
const Chord kC13 = make(0, {{0, 1, 0}, {4, 3, 0}, {7, 5, 0}, {10, 7, -1}, {14, 9, 0}, {17, 11, 1}, {21, 13, 0}});
const Chord kC6 = make(0, {{0, 1, 0}, {4, 3, 0}, {7, 5, 0}, {9, 6, 0}});
const Chord kCsus4 = make(0, {{0, 1, 0}, {5, 4, 0}, {7, 5, 0}});
const Chord kE5 = make(4, {{0, 1, 0}, {7, 5, 0}});
const Chord kCoverBb = make(0, {{0, 1, 0}, {4, 3, 0}, {7, 5, 0}}, 10);
const Chord kAm9 = make(9, {{0, 1, 0}, {3, 3, -1}, {7, 5, 0}, {10, 7, -1}, {14, 9, 0}});
const Chord kNone = make(0, {});

// Voice leading is on in what this returns; a test that wants it off clears the field afterwards.
VoiceCfg cfg(Style style, uint8_t voices, uint8_t lo, uint8_t hi, uint8_t reg, uint8_t bass, uint8_t rootless = 0,
             uint8_t top = 0) {
  VoiceCfg c;
  c.rootless = rootless;
  c.lead = 1;
  c.style = style;
  c.voices = voices;
  c.range_lo = lo;
  c.range_hi = hi;
  c.register_ = reg;
  c.bass = bass;
  c.top = top;
  return c;
}

// Widens the notes to int, which gtest prints as numbers rather than characters. The bass is not
// among them.
std::vector<int> upper(const Voiced& v) {
  auto s = v.notes.as_slice();
  return std::vector<int>(s.begin(), s.end());
}

Voiced notes_of(std::initializer_list<uint8_t> notes) {
  Voiced v;
  for (uint8_t n : notes) v.notes.notes[v.notes.count++] = n;
  return v;
}

}  // namespace

TEST(LumareVoicing, WorkedVoicings) {
  struct Case {
    const char* what;
    Chord chord;
    VoiceCfg cfg;
    std::vector<int> notes;
    int bass;  // -1: not checked
  };
  // A close triad gives three upper notes though four voices are asked for, while open and spread
  // repeat a tone. Bass setting 2 lies an octave below 1 (36 against 48). With 0 v.bass stays 0,
  // and a slash bass goes into the upper notes: 58 in "C over Bb spread". Where the range is too
  // tight the notes may leave it: 70 to 72 gives 67, 72, 76.
  const Case cases[] = {
      {"C close", kC, cfg(Style::close, 4, 57, 86, 67, 1), {64, 67, 72}, 48},
      {"C close, bass 2", kC, cfg(Style::close, 4, 57, 86, 67, 2), {64, 67, 72}, 36},
      {"C nothing fits", kC, cfg(Style::close, 4, 120, 125, 123, 1), {103, 108, 112}, -1},
      {"Cmaj7 piano", kCmaj7, cfg(Style::close, 4, 52, 84, 64, 1), {59, 64, 67}, 48},
      {"C9 drop2 rootless", kC9, cfg(Style::drop2, 5, 52, 86, 64, 1, 1), {55, 62, 64, 70}, 48},
      {"Cmaj9 quartal", kCmaj9, cfg(Style::quartal, 4, 52, 88, 64, 1), {55, 59, 64, 74}, -1},
      {"C spread", kC, cfg(Style::spread, 4, 48, 88, 62, 1), {52, 60, 64, 67}, 36},
      {"C open", kC, cfg(Style::open, 4, 50, 84, 62, 1), {52, 60, 64, 67}, 36},
      {"E power chord", kE5, cfg(Style::close, 3, 47, 74, 57, 1), {52, 59}, 40},
      {"C over Bb spread", kCoverBb, cfg(Style::spread, 4, 57, 86, 67, 0), {58, 60, 67, 72, 76}, 0},
      {"no tones", kNone, cfg(Style::close, 4, 57, 86, 67, 1), {72}, 48},
      {"Am9 stab", kAm9, cfg(Style::close, 4, 57, 86, 67, 1, 1), {60, 64, 67, 71}, 45},
      {"narrow range", kC, cfg(Style::close, 3, 70, 72, 71, 0), {67, 72, 76}, 0},
      {"C7 in 2 voices", kC7, cfg(Style::close, 2, 57, 86, 67, 0), {64, 72}, 0},
      // Equal costs (60 and 72 both 6 from the register): the lower octave wins.
      {"octave tie", kNone, cfg(Style::close, 4, 57, 86, 66, 0), {60}, 0},
  };
  for (const Case& c : cases) {
    // An empty previous chord leaves nothing to lead from, so the register settles the octave: the
    // lone root of "no tones" goes to 72, 5 away from register 67, and not to 60, 7 away.
    Voiced v = voice(c.chord, c.cfg, Voiced{});
    EXPECT_EQ(upper(v), c.notes) << c.what;
    if (c.bass >= 0) EXPECT_EQ(v.bass, c.bass) << c.what;
  }
}

TEST(LumareVoicing, ToneChoiceEdgeCases) {
  const Style styles[] = {Style::close, Style::open, Style::spread, Style::drop2,
                          Style::drop3, Style::shell, Style::quartal};
  // Looks at the upper notes only, so a root in the bass does not count.
  auto has_pc = [](const Voiced& v, int pc) {
    for (uint8_t n : v.notes.as_slice())
      if (n % 12 == pc) return true;
    return false;
  };
  for (Style s : styles) {
    for (uint8_t voices : {0, 1, 2})
      EXPECT_LE(voice(kC13, cfg(s, voices, 48, 84, 64, 0), Voiced{}).notes.count, 2) << int(s) << "/" << int(voices);
    // Counts above six act as six, up to the largest uint8_t.
    for (uint8_t voices : {7, 8, 255})
      EXPECT_EQ(upper(voice(kC13, cfg(s, voices, 48, 84, 64, 1), Voiced{})),
                upper(voice(kC13, cfg(s, 6, 48, 84, 64, 1), Voiced{})))
          << int(s);
    // Pitch class 4 is E, the major third, a semitone from the eleventh's F. It is left out even
    // with six voices, whereas the minor third Eb of Cm11 stays.
    EXPECT_FALSE(has_pc(voice(kC11, cfg(s, 6, 48, 84, 64, 1), Voiced{}), 4)) << int(s);
    EXPECT_FALSE(has_pc(voice(kC11, cfg(s, 4, 48, 84, 64, 0), Voiced{}), 4)) << int(s);
    EXPECT_TRUE(has_pc(voice(kCm11, cfg(s, 4, 48, 84, 64, 1), Voiced{}), 3)) << int(s);
  }
  // The root stays with a diminished seventh over a bass, and leaves a major seventh.
  EXPECT_TRUE(has_pc(voice(kCdim7, cfg(Style::close, 4, 52, 84, 64, 1), Voiced{}), 0));
  EXPECT_FALSE(has_pc(voice(kCmaj7, cfg(Style::close, 4, 52, 84, 64, 1), Voiced{}), 0));
  EXPECT_TRUE(has_pc(voice(kCmaj7, cfg(Style::close, 4, 52, 84, 64, 0), Voiced{}), 0));

  // A sixth meets a wanted seventh on top, a suspension a wanted third.
  Voiced six = voice(kC6, cfg(Style::close, 4, 57, 86, 67, 1, 0, 7), Voiced{});
  EXPECT_EQ(six.notes.notes[six.notes.count - 1] % 12, 9);
  Voiced sus = voice(kCsus4, cfg(Style::close, 3, 57, 86, 67, 1, 0, 3), Voiced{});
  EXPECT_EQ(sus.notes.notes[sus.notes.count - 1] % 12, 5);
  Voiced root_top = voice(kC, cfg(Style::close, 3, 57, 86, 67, 1, 0, 1), Voiced{});
  EXPECT_EQ(root_top.notes.notes[root_top.notes.count - 1] % 12, 0);
}

TEST(LumareVoicing, VoiceLeadingAndTheMergedList) {
  // The same count moves note by note; another count uses the nearest-note distance both ways.
  EXPECT_EQ(upper(voice(kC, cfg(Style::close, 3, 57, 86, 67, 1), notes_of({67, 71, 74}))),
            (std::vector<int>{67, 72, 76}));
  // Summed plainly, both ways, {64, 67, 72} costs 4 + 12 = 16 against 3 + 15 = 18 for {67, 72,
  // 76}. In the three-note case above, {67, 72, 76} moves only 0 + 1 + 2 = 3 against 3 + 4 + 2 =
  // 9.
  EXPECT_EQ(upper(voice(kC, cfg(Style::close, 3, 57, 86, 67, 1), notes_of({55, 67, 71, 74}))),
            (std::vector<int>{64, 67, 72}));
  VoiceCfg no_lead = cfg(Style::close, 3, 57, 86, 67, 1);
  no_lead.lead = 0;
  EXPECT_EQ(upper(voice(kC, no_lead, notes_of({67, 71, 74}))), (std::vector<int>{64, 67, 72}));

  Voiced v = voice(kC, cfg(Style::close, 4, 57, 86, 67, 1), Voiced{});
  Notes all = v.all();
  EXPECT_EQ(std::vector<int>(all.as_slice().begin(), all.as_slice().end()), (std::vector<int>{48, 64, 67, 72}));
  // The bass set next equals the lowest note, so the merged list must hold 60 once.
  Voiced dup = notes_of({60, 64, 67});
  dup.bass = 60;
  Notes merged = dup.all();
  EXPECT_EQ(std::vector<int>(merged.as_slice().begin(), merged.as_slice().end()), (std::vector<int>{60, 64, 67}));
}

#ifdef NDEBUG
TEST(LumareVoicing, BrokenCountsAreClampedInRelease) {
  // Release builds read at most 8 tones and 12 previous notes (debug builds assert instead).
  Chord many = kC13;
  Chord eight = kC13;
  many.count = 200;
  eight.count = 8;
  // C13 has seven tones, so both copies get the same eighth slot; a count of 200 cut to 8 must
  // then read just what the other copy reads.
  for (int i = 7; i < 8; ++i) eight.semitones[i] = many.semitones[i] = 0, eight.degree[i] = many.degree[i] = 0;
  EXPECT_EQ(upper(voice(many, cfg(Style::close, 6, 48, 84, 64, 1), Voiced{})),
            upper(voice(eight, cfg(Style::close, 6, 48, 84, 64, 1), Voiced{})));
  Voiced prev = notes_of({48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67});
  Voiced claims = prev;
  claims.notes.count = 250;
  EXPECT_EQ(upper(voice(kC9, cfg(Style::close, 4, 48, 84, 64, 1), claims)),
            upper(voice(kC9, cfg(Style::close, 4, 48, 84, 64, 1), prev)));
  EXPECT_EQ(claims.notes.as_slice().size(), 12u);
}
#endif

TEST(LumareVoicing, AllocatesNothing) {
  const Style styles[] = {Style::close, Style::open, Style::spread, Style::drop2,
                          Style::drop3, Style::shell, Style::quartal};
  const Chord chords[] = {kC, kC9, kC13, kCoverBb, kNone, kE5};
  const Voiced prev = notes_of({48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67});
  unsigned sum = 0;
  // Counting starts after the chords and the previous notes are built, so the loop alone is
  // measured.
  testing_support::AllocCounter counter;
  for (int i = 0; i < 10000; ++i) {
    // 7 and 6 share no factor, so all 42 pairs of style and chord come up within 42 rounds. The
    // other terms give 2 to 6 voices, registers 55 to 74 and bass settings 0 to 2; the previous
    // notes switch in and out every 7 rounds.
    const Style s = styles[i % 7];
    const Chord& c = chords[i % 6];
    Voiced v = voice(c, cfg(s, uint8_t(2 + i % 5), 48, 84, uint8_t(55 + i % 20), uint8_t(i % 3)),
                     (i / 7) % 2 ? prev : Voiced{});
    sum += v.notes.count + v.bass + v.all().count;
  }
  EXPECT_EQ(counter.allocations(), 0u);
  // Using the results keeps the optimizer from dropping the calls.
  EXPECT_GT(sum, 0u);
}
