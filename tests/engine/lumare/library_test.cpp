// The chord libraries: the built-in texts checked against every rule the library content must
// keep (counts, names, genres, rhythms, lengths, moods and the house genre moves), the lookups
// and browser filters, realising sets and progressions in keys, the parser errors, and the
// static tables.
#include "engine/lumare/library.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/lumare/library_texts.h"

using namespace lumare::library;
using lumare::theory::Key;

namespace {

// A genre and the titles expected under it. The pointers refer to string literals, which outlive
// the run, so nothing here is owned.
struct Group {
  const char* genre;
  std::vector<const char*> names;
};

// The progressions in file order, grouped by genre.
const std::vector<Group> kGroups = {
    {"house", {"Deep Stab Loop", "Dorian Lift", "Warehouse Walk", "Late Night Drift", "Piano House Anthem", "Chicago Organ", "Soulful House", "Rave Piano", "Nine to Eleven"}},
    {"garage", {"Two-Step Shuffle", "Organ Garage", "Speed Garage Bounce", "Late Bus Home", "Sweet Vocal Garage"}},
    {"r&b", {"Moody R&B", "Slow Jam", "Velvet ii-V", "Nineties R&B", "After Hours", "Bedroom Soul"}},
    {"neo-soul", {"Neo-Soul Turnaround", "Sunday Neo", "Passing Diminished", "Minor Neo Groove", "Slash Soul", "Backdoor Neo", "Neo ii-V Glide"}},
    {"gospel", {"Gospel One-Four-Five", "Seven-Three-Six", "Church Turnaround", "Shout Changes", "Minor Gospel", "Amen Plagal", "Sunday Walk-Up"}},
    {"pop", {"Axis of Pop", "Sensitive Pop", "Doo-Wop", "Canon", "Pop Punk Drive", "Sus Lift", "Borrowed Four", "Royal Road", "Chorus Lift", "Minor Pop", "Anthem Pulse"}},
    {"ballad", {"Piano Ballad", "Heartbreak", "Hopeful Ballad", "Sad Minor Line", "Wedding Song", "Minor Plagal", "Line Cliché"}},
    {"rock", {"Mixolydian Rock", "Power Ballad", "Aeolian Rock", "Stadium Climb", "Twelve-Bar Blues", "Garage Riff", "Major Third Drop"}},
    {"indie", {"Indie Maj7", "Lydian Float", "Bedroom Indie", "Indie Anthem", "Sus Shimmer"}},
    {"trap", {"Phrygian Trap", "Trap Lament", "Harmonic Menace", "Cold Bells", "Melodic Trap", "Diminished Creep"}},
    {"drill", {"Drill Shadows", "Sliding Drill", "Drill Strings", "Night Drill", "Eerie Drill"}},
    {"lo-fi", {"Lo-fi ii-V-I", "Lazy Sunday", "Rainy Window", "Tape Memory", "Study Loop", "Minor Lo-fi"}},
    {"jazz", {"Major ii-V-I", "Minor ii-V-i", "Turnaround", "Rhythm Bridge", "Tritone Sub", "Falling Leaves Cycle", "Ragtime Circle", "Backdoor ii-V", "Modal Vamp", "Circle of Fifths"}},
    {"latin", {"Bossa Romance", "Minor Bossa", "Bolero"}},
    {"afrobeats", {"Afro Love", "Lagos Night", "Highlife Bounce", "Afro Swing", "Sunset Afro"}},
    {"amapiano", {"Log Drum Keys", "Private School", "Jazzy Piano", "Deep Amapiano", "Sunday Amapiano"}},
    {"edm", {"Festival Anthem", "Drop Lift", "Big Room Major", "Trance Gate", "Trance Breakdown", "Pluck Bed"}},
    {"future bass", {"Future Bass Bloom", "Supersaw Swell", "Kawaii Changes", "Emotional Drop"}},
    {"cinematic", {"Epic Rise", "Victory Cadence", "Andalusian Cadence", "Neapolitan Doom", "Picardy Ending", "Chromatic Mediant", "Suspense Pulse", "Suspended Rise"}},
    {"country", {"Country Three", "Back Porch", "Country Heartache", "Nashville Lift", "Honky-Tonk"}},
    {"funk", {"One-Chord Funk", "Dorian Funk", "Dominant Vamp", "Disco Funk", "Slap Groove"}},
    {"synthwave", {"Night Drive", "Neon Sunset", "Retro Chase", "Arcade Hero", "Outrun Dream"}},
    {"ambient", {"Lydian Drift", "Still Water", "Glacier", "Quartal Haze", "Morning Light"}},
    {"techno", {"Phrygian Night", "Detroit Strings"}},
    {"city pop", {"Golden Hour Changes", "Tokyo Night"}},
};

// Chords are compared by their printed names, so a mismatch shows as readable text and a change of
// spelling counts as a failure.
std::vector<std::string> names_of(const std::vector<lumare::theory::ChordSym>& chords) {
  std::vector<std::string> out;
  for (const auto& c : chords) out.push_back(c.name());
  return out;
}

}  // namespace

// Parses both texts afresh and checks that the shared sets() and progressions() hold as many
// entries. The ok() assertions come first because a failed result has no size to read, and they
// print the parser's own message.
TEST(LumareLibrary, BuiltInTextsParse) {
  auto s = parse_sets(sets_text());
  ASSERT_TRUE(s.ok()) << s.error();
  auto p = parse_progressions(progressions_text());
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(sets().size(), s->size());
  EXPECT_EQ(progressions().size(), p->size());
}

// The ids stand in library order. Other tests reach sets by position, such as sets()[8] for the
// Pop Ballad, so a set inserted anywhere but at the end means updating those indexes too.
TEST(LumareLibrary, SetsHoldTheThirtyOneCuratedSets) {
  const char* ids[] = {"deep-house", "classic-house", "uk-garage", "r-b", "neo-soul", "gospel", "pop", "sunny-pop",
                       "pop-ballad", "sad-piano", "rock", "indie", "dream-pop", "trap-dark", "drill", "lo-fi", "jazz",
                       "bossa-romance", "afrobeats", "amapiano", "edm-anthem", "uplifting-trance", "future-bass",
                       "cinematic", "suspense", "country", "funk", "synthwave", "ambient", "phrygian-night", "city-pop"};
  // Has to stop the test on a mismatch, because the loop would read past the end of a shorter
  // library.
  ASSERT_EQ(sets().size(), std::size(ids));
  for (size_t i = 0; i < std::size(ids); ++i) {
    const SetDef& s = sets()[i];
    EXPECT_EQ(s.id(), ids[i]);
    EXPECT_EQ(s.main.size(), 7u) << s.name;
    EXPECT_EQ(s.colour.size(), 5u) << s.name;
    // Rich chords are optional. Rock alone writes its seven; the others leave the list empty, and
    // chords() then derives one from the main chords.
    EXPECT_EQ(s.rich.size(), s.name == "Rock" ? 7u : 0u) << s.name;
    // One flag for each main chord, true where its numeral starts with "!". The built-in sets do
    // not use the mark, so seven false values are expected rather than an empty vector.
    EXPECT_EQ(s.chromatic, std::vector<bool>(7, false)) << s.name;
    ASSERT_NE(s.producer, nullptr);
  }
  const SetDef& deep = sets()[0];
  EXPECT_EQ(deep.name, "Deep House");
  EXPECT_EQ(deep.genre, "house");
  EXPECT_EQ(deep.moods, (std::vector<std::string>{"dark", "dreamy", "hypnotic"}));
  EXPECT_EQ(deep.key.name(), "A dorian");
  EXPECT_EQ(deep.producer->name, "stab");
  EXPECT_EQ(sets()[3].genre, "r&b");
  EXPECT_EQ(sets()[24].key.name(), "D harmonic minor");
  // Stored as the numerals were written, accidentals included; they become chord names when
  // chords() reads them in a key.
  EXPECT_EQ(sets()[10].rich, (std::vector<std::string>{"Iadd9", "bIII5", "IVadd9", "Vsus4", "vi7", "bVIadd9", "bVIIadd9"}));
  EXPECT_EQ(sets()[12].producer->name, "lush");
}

// Walks kGroups and the library in step, which pins titles, genres and order together. Adding a
// progression means editing kGroups, the total and the rhythm counts below.
TEST(LumareLibrary, ProgressionsKeepTheLibraryRules) {
  const auto& all = progressions();
  size_t i = 0;
  std::set<std::string> seen;
  for (const Group& g : kGroups)
    for (const char* name : g.names) {
      // Keeps all[i] in range when the library is shorter than kGroups; a longer one is caught
      // after the loop, where i must equal all.size().
      ASSERT_LT(i, all.size());
      EXPECT_EQ(all[i].name, name);
      EXPECT_EQ(all[i].genre, g.genre) << name;
      // insert() answers false in second when the title was already there. find_progression
      // returns one row for a name, so two rows with the same title could not both be reached by
      // it.
      EXPECT_TRUE(seen.insert(all[i].name).second) << name;
      ++i;
    }
  EXPECT_EQ(all.size(), 146u);
  EXPECT_EQ(i, all.size());

  // Every row sits under the comment line of its genre.
  std::string group;
  size_t row = 0;
  for (size_t pos = 0; pos < progressions_text().size();) {
    size_t end = progressions_text().find('\n', pos);
    // If the last line has no newline, end is npos and the length passed is larger than what is
    // left; substr cuts it to the remainder.
    std::string_view line = progressions_text().substr(pos, end - pos);
    // npos + 1 would wrap to 0 and start the walk again without end, so a last line without a
    // newline moves pos to the end of the text instead.
    pos = end == std::string_view::npos ? progressions_text().size() : end + 1;
    // The header mark is 7 characters long, so "# ---- house" leaves "house". This has to run
    // before the skip below, because a header is itself a comment line.
    if (line.starts_with("# ---- ")) group = std::string(line.substr(7));
    if (line.empty() || line[0] == '#') continue;
    ASSERT_LT(row, all.size());
    EXPECT_EQ(all[row++].genre, group) << line;
  }

  // The closed list of moods, in lower case as the parser stores them. Both libraries are held to
  // it, so a new mood has to be added here as well.
  const std::set<std::string> moods = {"happy", "sad", "dark", "dreamy", "tense", "uplifting",
                                       "romantic", "nostalgic", "smooth", "warm", "euphoric", "hypnotic"};
  std::map<std::string, int> rhythms;
  for (const ProgDef& p : all) {
    ++rhythms[std::string(p.rhythm->id)];
    EXPECT_FALSE(p.moods.empty()) << p.name;
    for (const std::string& m : p.moods) EXPECT_TRUE(moods.count(m)) << p.name << ": " << m;
    EXPECT_FALSE(p.chords.empty()) << p.name;
    // A rule for the built-in content, not for the format: the parser takes other lengths, such as
    // I:1.5. A chord without a suffix lasts 4 beats.
    for (const ProgChord& c : p.chords) EXPECT_TRUE(c.beats == 2 || c.beats == 4) << p.name << " " << c.numeral;
    EXPECT_FALSE(p.about.empty()) << p.name;
  }
  for (const SetDef& s : sets())
    for (const std::string& m : s.moods) EXPECT_TRUE(moods.count(m)) << s.name << ": " << m;
  // The counts add up to the 146 progressions and cover all twenty rhythms of the table, so no
  // pattern is unused. Map equality also fails on an id that is not listed.
  const std::map<std::string, int> want = {{"whole", 56}, {"half", 14},   {"pulse", 11},  {"eighths", 10}, {"comp", 7},
                                           {"stab", 6},   {"lazy", 6},    {"afro", 5},    {"piano", 5},    {"funk", 5},
                                           {"offbeat", 4}, {"garage", 4}, {"twofour", 4}, {"quarters", 2}, {"bossa", 2},
                                           {"push", 1},   {"neo", 1},     {"gospel", 1},  {"church", 1},   {"anthem", 1}};
  EXPECT_EQ(rhythms, want);

  const char* verbatim[] = {
      "Deep Stab Loop | house | dark hypnotic | A dorian | stab | i9 iv9 i9 iv9 | Two minor 9 stabs trading places: the deep house engine.",
      "Neo ii-V Glide | neo-soul | smooth warm romantic | Eb major | neo | ii9:2 V13:2 Imaj9 ii9:2 V13:2 Imaj9:2 #i\u00B07:2 | ii-V-I in ninths and thirteenths, with a passing diminished walking the bass back up to the ii.",
      "Twelve-Bar Blues | rock | happy | A major | quarters | I7 I7 I7 I7 IV7 IV7 I7 I7 V7 IV7 I7 V7 | The twelve bars that started it all.",
      "Ragtime Circle | jazz | happy nostalgic | C major | half | III7 VI7 II7 V7 I:4 | Secondary dominants falling around the circle of fifths to home.",
  };
  // The added newline makes the match reach the end of the line, so extra text after a description
  // would fail.
  for (const char* row_text : verbatim)
    EXPECT_NE(progressions_text().find(std::string(row_text) + "\n"), std::string_view::npos) << row_text;

  const ProgDef* glide = find_progression("Neo ii-V Glide");
  ASSERT_NE(glide, nullptr);
  // Of the seven chords in this row, the third alone has no suffix and so gets the default 4, the
  // others being marked ":2". Together they last 16 beats.
  std::vector<double> beats;
  for (const ProgChord& c : glide->chords) beats.push_back(c.beats);
  EXPECT_EQ(beats, (std::vector<double>{2, 2, 4, 2, 2, 2, 2}));
  const ProgDef* ragtime = find_progression("Ragtime Circle");
  ASSERT_NE(ragtime, nullptr);
  // The row ends in "I:4". The suffix is split off into beats, which leaves the bare numeral.
  EXPECT_EQ(ragtime->chords.back().numeral, "I");
  EXPECT_EQ(ragtime->chords.back().beats, 4);
  EXPECT_EQ(find_progression("Major ii-V-I")->numerals(), "ii9 V13 Imaj9 Imaj9");
}

// The house rows' root motions, each in its own key, the last chord back to the first, moves
// between equal degrees skipped: the suggestion engine weighs genre staples by these.
TEST(LumareLibrary, HouseProgressionsGiveTheGenreMoves) {
  // count holds moves by start and target, total holds them by start, so one over the other is the
  // share of a degree's moves that go to a given target.
  std::map<std::pair<int, int>, int> count;
  std::map<int, int> total;
  int rows = 0;
  for (const ProgDef& p : progressions()) {
    if (norm(p.genre) != "house") continue;
    ++rows;
    auto chords = p.in_key();
    for (size_t i = 0; i < chords.size(); ++i) {
      // Semitones above the tonic. The difference can be negative, so 12 is added before the
      // remainder: with C as 0, D over an A tonic is (2 - 9 + 12) % 12 = 5.
      int from = (chords[i].first.root.pc() - p.key.tonic.pc() + 12) % 12;
      int to = (chords[(i + 1) % chords.size()].first.root.pc() - p.key.tonic.pc() + 12) % 12;
      // Deep Stab Loop, i9 iv9 i9 iv9, gives 0 to 5, 5 to 0, 0 to 5 and, across the repeat, 5 to
      // 0, so that row alone adds two to count[{5, 0}]. A repeated root adds nothing, not even to
      // total.
      if (from == to) continue;
      ++count[{from, to}];
      ++total[from];
    }
  }
  EXPECT_EQ(rows, 9);
  EXPECT_EQ(total[5], 8);
  // The extra parentheses stop the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((count[{5, 0}]), 6);
  EXPECT_EQ(total[7], 5);
  EXPECT_EQ((count[{7, 0}]), 3);
  EXPECT_EQ((count[{7, 9}]), 1);
  // Without the casts this would be integer division and give 0. The shares are 6 of 8, 3 of 5 and
  // 1 of 5.
  EXPECT_DOUBLE_EQ(double(count[{5, 0}]) / total[5], 0.75);
  EXPECT_DOUBLE_EQ(double(count[{7, 0}]) / total[7], 0.6);
  EXPECT_DOUBLE_EQ(double(count[{7, 9}]) / total[7], 0.2);
}

// Sorted, with each genre once. These are the same twenty-five that head kGroups, so the sets
// bring in no genre that the progressions lack.
TEST(LumareLibrary, GenresOfBothLibraries) {
  EXPECT_EQ(genres(), (std::vector<std::string>{"afrobeats", "amapiano", "ambient", "ballad", "cinematic", "city pop",
                                                "country", "drill", "edm", "funk", "future bass", "garage", "gospel",
                                                "house", "indie", "jazz", "latin", "lo-fi", "neo-soul", "pop", "r&b",
                                                "rock", "synthwave", "techno", "trap"}));
}

// The lookups differ in how they answer a miss: find_set, find_progression and rhythm return null,
// while producer falls back to piano and so needs no null check.
TEST(LumareLibrary, LookupsBySlugGenreAndLabel) {
  struct SetCase {
    const char* query;
    const char* name;  // empty: none
  };
  // Full names, slugs, parts of names and aliases are accepted, whatever their case. An empty
  // query gives the first set, not null.
  const SetCase set_cases[] = {{"Deep House", "Deep House"}, {"deep-house", "Deep House"}, {"deep", "Deep House"},
                               {"rnb", "R&B"},               {"R & B", "R&B"},             {"lofi", "Lo-fi"},
                               {"", "Deep House"},           {"zzz", ""},                  {"Garage", "UK Garage"},
                               {"POP", "Pop"}};
  for (const SetCase& c : set_cases) {
    const SetDef* s = find_set(c.query);
    if (!*c.name) {
      EXPECT_EQ(s, nullptr) << c.query;
    } else {
      ASSERT_NE(s, nullptr) << c.query;
      EXPECT_EQ(s->name, c.name) << c.query;
    }
  }
  EXPECT_EQ(find_progression("canon")->name, "Canon");
  // Later titles contain ii-V too, such as Neo ii-V Glide and Major ii-V-I. The first in library
  // order wins, so moving rows can change what a partial name finds.
  EXPECT_EQ(find_progression("ii-v")->name, "Velvet ii-V");
  EXPECT_EQ(find_progression("afrobeats"), nullptr);  // genres are not consulted
  EXPECT_EQ(find_progression("Soulful")->name, "Soulful House");

  // Compared by address, since the lookup returns a pointer into RHYTHMS, found by id or by label.
  // Parsed progressions hold such pointers too.
  EXPECT_EQ(rhythm("stab"), &RHYTHMS[6]);
  EXPECT_EQ(rhythm("Deep stab"), &RHYTHMS[6]);
  EXPECT_EQ(rhythm("Half notes"), &RHYTHMS[1]);
  EXPECT_EQ(rhythm("waltz"), nullptr);
  EXPECT_EQ(rhythm("Afro 3-3-2"), &RHYTHMS[11]);
  // Case matters here, unlike in the other lookups: "Strings" misses and gets piano, while
  // "strings" is found.
  EXPECT_EQ(producer("Strings").name, "piano");
  EXPECT_EQ(producer("strings").name, "strings");
  EXPECT_EQ(producer("").name, "piano");

  // norm() gives the spellings of one genre the same form: trimmed, lower case, hyphens and
  // underscores as spaces, aliases folded. "Lo-fi" and "lofi" both end as "lo fi".
  EXPECT_EQ(norm(" R & B "), "r&b");
  EXPECT_EQ(norm("rnb"), "r&b");
  EXPECT_EQ(norm("Neo-Soul"), "neo soul");
  EXPECT_EQ(norm("Lo-fi"), "lo fi");
  EXPECT_EQ(norm("lofi"), "lo fi");
  EXPECT_EQ(norm("  City_Pop\t"), "city pop");
  EXPECT_EQ(slug("Lo-fi ii-V-I"), "lo-fi-ii-v-i");
  // A slug turns whatever lies between letters or digits into one hyphen and leaves none at the
  // ends, so a text with neither letters nor digits gives an empty slug.
  EXPECT_EQ(slug("&&"), "");
  EXPECT_EQ(slug("R&B"), "r-b");
  EXPECT_EQ(slug("  Caf\u00C9 \u00DCber  "), "caf\u00E9-\u00FCber");
  EXPECT_EQ(sets()[3].id(), "r-b");
}

// The arguments are genre, mood and search text. An empty one filters nothing out, and an entry
// has to pass all three.
TEST(LumareLibrary, BrowserFilters) {
  const SetDef& deep = sets()[0];
  const SetDef& classic = sets()[1];
  EXPECT_TRUE(deep.matches("house", "", ""));
  EXPECT_TRUE(classic.matches("house", "", ""));
  EXPECT_FALSE(sets()[2].matches("house", "", ""));
  EXPECT_TRUE(deep.matches("", "Dark ", ""));
  EXPECT_FALSE(deep.matches("", "happy", ""));
  // The search text is split at spaces and each word must be found, whatever the case; "warehouse
  // major" fails on its second word although the first is there.
  EXPECT_TRUE(deep.matches("", "", "warehouse MINOR"));
  EXPECT_TRUE(deep.matches("", "", "dorian  stabs"));  // the key's name is searched too
  EXPECT_FALSE(deep.matches("", "", "warehouse major"));
  EXPECT_TRUE(deep.matches("House", "hypnotic", "late-night"));
  // A genre found in the set's name: the genre "pop" also finds Sunny Pop and the Pop Ballad.
  EXPECT_TRUE(sets()[8].matches("pop", "", ""));
  EXPECT_TRUE(find_set("r-b")->matches("rnb", "", ""));

  const ProgDef& stab = *find_progression("Deep Stab Loop");
  EXPECT_TRUE(stab.matches("House", "", ""));
  EXPECT_FALSE(find_progression("Sensitive Pop")->matches("pop punk", "", ""));
  EXPECT_FALSE(find_progression("Pop Punk Drive")->matches("punk", "", ""));  // genres must be equal
  EXPECT_TRUE(stab.matches("", "", "iv9 engine"));  // numerals are searched
  EXPECT_FALSE(stab.matches("", "", "dorian"));       // the key is not

  // Oversized filters match nothing rather than walking any length of text.
  const std::string huge(MAX_QUERY_BYTES + 1, 'a');
  // Each filter is measured on its own, so a single one that is a byte over the limit fails the
  // match while the other two are empty.
  EXPECT_FALSE(deep.matches(huge, "", ""));
  EXPECT_FALSE(deep.matches("", huge, ""));
  EXPECT_FALSE(deep.matches("", "", huge));
  EXPECT_FALSE(stab.matches("", "", huge));
  EXPECT_EQ(find_set(huge), nullptr);
  EXPECT_EQ(find_progression(huge), nullptr);
  EXPECT_EQ(rhythm(huge), nullptr);
  // The limit itself is still accepted. Spaces hold no words, so this text filters nothing out.
  EXPECT_TRUE(deep.matches("", "", std::string(MAX_QUERY_BYTES, ' ')));
}

TEST(LumareLibrary, RealisesSetsAndProgressionsInKeys) {
  const SetDef& deep = sets()[0];
  SetChords own = deep.chords();
  EXPECT_EQ(own.key.name(), "A dorian");
  EXPECT_EQ(names_of(own.main), (std::vector<std::string>{"Am9", "Bm7", "Cmaj9", "Dm9", "Em9", "Fmaj7", "Gmaj9"}));
  EXPECT_EQ(names_of(own.colour), (std::vector<std::string>{"D9", "Am11", "Em11", "Fmaj9", "G6/9"}));
  ASSERT_EQ(own.rich.size(), 7u);
  EXPECT_EQ(own.rich[0].name(), "Am11");
  // Deep House writes no rich chords, so chords() builds them with richer() from the main chord at
  // the same position, and the two lists line up by index. Am9 becomes Am11.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(own.rich[i].name(), richer(own.main[i], own.key).name());

  // The numerals stay and the tonic moves from A to C, three semitones up, so Am9 becomes Cm9 and
  // Cmaj9 becomes Ebmaj9, spelled with a flat rather than as D#.
  SetChords in_c = deep.chords(*Key::parse("C minor"));
  EXPECT_EQ(in_c.main[0].name(), "Cm9");
  EXPECT_EQ(in_c.main[2].name(), "Ebmaj9");

  const SetDef& rock = *find_set("rock");
  // A written rich list is used as it stands instead of being derived. With E as the tonic, bIII5
  // gives G5 and bVIIadd9 gives Dadd9.
  EXPECT_EQ(names_of(rock.chords().rich), (std::vector<std::string>{"Eadd9", "G5", "Aadd9", "Bsus4", "C#m7", "Cadd9", "Dadd9"}));

  // A token that does not read in the requested key plays as C.
  SetDef odd = deep;
  odd.main[1] = "ii%";
  // The key is F, so a C here is the fallback chord and not the tonic. A bad token costs one
  // chord; the call itself does not fail.
  EXPECT_EQ(odd.chords(*Key::parse("F")).main[1].name(), "C");
  ProgDef broken = *find_progression("Canon");
  broken.chords[0].numeral = "Q";
  EXPECT_EQ(broken.in_key()[0].first.name(), "C");

  auto canon = find_progression("canon")->in_key(*Key::parse("G"));
  ASSERT_EQ(canon.size(), 8u);
  EXPECT_EQ(canon[0].first.name(), "G");
  EXPECT_EQ(canon[1].first.name(), "D");
  EXPECT_EQ(canon[3].first.name(), "Bm");
  EXPECT_EQ(canon[3].second, 4);

  // The numeral names the degree and the function explains it: D7 in C stands on the second
  // degree, hence II7, and leads to G, the dominant, hence V7/V.
  auto [numeral, func] = func_json(*lumare::theory::ChordSym::parse("D7"), *Key::parse("C"));
  EXPECT_EQ(numeral, "II7");
  EXPECT_EQ(func.describe(), "secondary dominant V7/V");
}

TEST(LumareLibrary, ParserErrorsNameTheLine) {
  struct Case {
    bool sets;
    const char* text;
    const char* error;
  };
  // Line numbers start at 1 and count comments and blank lines. Where a line has two faults, the
  // first one found is reported: "bass: I Q" complains of Q, so chords are read before the label
  // is judged. A wrong chord count names the set instead of a line. Lengths have to be positive,
  // finite and not huge, which rules out 0, -2, inf and 1e9.
  const Case cases[] = {
      {true, "@ A | pop | happy | C | pop\n", "sets.txt line 1: a set header has 6 fields"},
      {true, "# comment\n\nmain: I ii iii IV V vi vii\u00B0\n", "sets.txt line 3: chords before a set header"},
      {true, "@ X | pop | happy | C | pop | about\r\nmain I ii\r\n", "sets.txt line 2: expected main:, colour: or rich:"},
      {true, "@ X | pop | happy | C | pop | about\nbass: I ii\n", "sets.txt line 2: unknown line 'bass'"},
      {true, "@ X | pop | happy | C | pop | about\nbass: I Q\n", "sets.txt line 2: 'Q' is not a Roman numeral chord"},
      {true, "@ X | pop | happy | H | pop | about\n",
       "sets.txt line 1: 'H' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")"},
      {true, "@ X | pop | happy | C | pop | about\nmain: I ii iii IV V vi vii\u00B0\ncolour: I I I I I\nrich: I I I I I I\n",
       "set 'X' needs 7 main and 5 colour chords"},
      {true, "@ X | pop | happy | C | pop | about\nmain: I ii iii IV V vi\ncolour: I I I I I\n",
       "set 'X' needs 7 main and 5 colour chords"},
      {true, "@ X | pop | happy | C | pop | about\nmain: I ii iii IV V vi I7/8\n",
       "sets.txt line 2: can't read the bass '/8' in 'I7/8'"},
      {false, "A | pop | happy | C | whole | I\n", "progressions.txt line 1: 6 fields, expected 7"},
      {false, "\n# x\nA | pop | happy | C | waltz | I | about\n", "progressions.txt line 3: unknown rhythm 'waltz'"},
      {false, "A | pop | happy | C | whole | I:x | about\n", "progressions.txt line 1: bad length in 'I:x'"},
      {false, "A | pop | happy | C | whole | I:0 | about\n", "progressions.txt line 1: bad length in 'I:0'"},
      {false, "A | pop | happy | C | whole | I:inf | about\n", "progressions.txt line 1: bad length in 'I:inf'"},
      {false, "A | pop | happy | C | whole | I:-2 | about\n", "progressions.txt line 1: bad length in 'I:-2'"},
      {false, "A | pop | happy | C | whole | I:1e9 | about\n", "progressions.txt line 1: bad length in 'I:1e9'"},
      {false, "A | pop | happy | C | whole | I X | about\n", "progressions.txt line 1: 'X' is not a Roman numeral chord"},
      {false, "A | pop | happy | Cq | whole | I | about\n", "progressions.txt line 1: unknown scale 'q'. Scales: major, minor, "
                                                            "harmonic minor, melodic minor, dorian, phrygian, lydian, "
                                                            "mixolydian, major pentatonic, minor pentatonic, blues, locrian"},
  };
  for (const Case& c : cases) {
    if (c.sets) {
      auto r = parse_sets(c.text);
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error);
    } else {
      auto r = parse_progressions(c.text);
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error);
    }
  }

  // What parses: a repeated label replaces the earlier list, "color" is "colour", "!" marks a
  // chromatic chord, lengths may be fractional, and a row's fields are trimmed.
  auto s = parse_sets("@ X | Pop | Happy  Warm | G | nosuch | about\nmain: I I I I I I I\nmain: I ii iii IV V vi !bVII\ncolor: I I I I I\n");
  ASSERT_TRUE(s.ok()) << s.error();
  // Genres and moods are stored in lower case, and moods are split at runs of spaces, so "Happy
  // Warm" gives two entries with no empty one between.
  EXPECT_EQ(s->at(0).genre, "pop");
  EXPECT_EQ(s->at(0).moods, (std::vector<std::string>{"happy", "warm"}));
  // An unknown producer is not an error: "nosuch" becomes piano, whereas an unknown rhythm fails
  // its row.
  EXPECT_EQ(s->at(0).producer->name, "piano");
  // The mark stays in the stored numeral as well as setting the flag, and chords() passes over it:
  // bVII in G is F.
  EXPECT_EQ(s->at(0).main.back(), "!bVII");
  EXPECT_EQ(s->at(0).chromatic, (std::vector<bool>{false, false, false, false, false, false, true}));
  EXPECT_EQ(s->at(0).chords().main.back().name(), "F");
  auto p = parse_progressions("  A  |  Pop | happy | D | Half notes | I:1.5 IV | about  \n");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->at(0).name, "A");
  EXPECT_EQ(p->at(0).rhythm, &RHYTHMS[1]);
  EXPECT_EQ(p->at(0).chords[0].beats, 1.5);
  EXPECT_EQ(p->at(0).about, "about");
  // Empty text is a valid library without sets, not an error.
  EXPECT_TRUE(parse_sets("").ok());
}

TEST(LumareLibrary, StaticTables) {
  ASSERT_EQ(RHYTHMS.size(), 20u);
  // Positions matter as well as ids, since other tests point at RHYTHMS[1], RHYTHMS[6] and
  // RHYTHMS[11]; a pattern inserted before them would shift those.
  const char* ids[] = {"whole", "half",  "quarters", "eighths", "pulse", "offbeat", "stab",    "garage", "gospel", "lazy",
                       "comp",  "afro",  "piano",    "funk",    "twofour", "bossa", "anthem",  "neo",    "push",   "church"};
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(RHYTHMS[i].id, ids[i]);
    EXPECT_FALSE(RHYTHMS[i].hits.empty());
    for (const Hit& h : RHYTHMS[i].hits) {
      EXPECT_GE(h.start, 0.f);
      // Hits have to end within four beats. The small margin lets one end exactly on 4, which the
      // strict comparison would otherwise refuse, and absorbs float rounding.
      EXPECT_LT(h.start + h.length, 4.f + 1e-6f) << ids[i];
      EXPECT_GT(h.velocity, 0.f);
      EXPECT_LE(h.velocity, 1.f);
    }
  }
  EXPECT_EQ(RHYTHMS[19].hits[1].start, 0.667f);
  EXPECT_EQ(RHYTHMS[19].hits.size(), 8u);
  EXPECT_EQ(RHYTHMS[3].hits[7].start, 3.5f);
  EXPECT_EQ(RHYTHMS[9].hits[0].start, 0.06f);
  EXPECT_EQ(RHYTHMS[6].label, "Deep stab");

  ASSERT_EQ(PRODUCER_VOICINGS.size(), 16u);
  const ProducerVoicing& trap = producer("trap");
  EXPECT_EQ(trap.bass, 0);
  EXPECT_EQ(trap.high, 76);
  EXPECT_EQ(producer("neo").style, 3);
  EXPECT_EQ(producer("neo").rootless, 1);
  EXPECT_EQ(producer("quartal").style, 6);
  EXPECT_EQ(producer("lush").style, 2);
  EXPECT_EQ(producer("stab").centre, 67);
  EXPECT_EQ(STYLE_NAMES[0], "producer");
  // The names begin with "producer", so "quartal" stands at 7 while the style number in the
  // quartal voicing is 6. A voicing's style is therefore not a direct index into this list.
  EXPECT_EQ(STYLE_NAMES[7], "quartal");
}
