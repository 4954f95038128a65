// The chord voicer per call in each style for its heaviest case (a 7-tone chord in 6 voices led
// from a 12-note previous voicing), key parsing per call, chord symbols and Roman numerals per
// text, chord functions and enrichment per call, and the chord libraries: parsing both texts as
// on first use, and the browser filters over every set and progression; next-chord suggestions
// (with their genre table over the 146 progressions) and the device's slot layout per call.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/lumare/chord.h"
#include "engine/lumare/enrich.h"
#include "engine/lumare/function.h"
#include "engine/lumare/library.h"
#include "engine/lumare/library_texts.h"
#include "engine/lumare/roman.h"
#include "engine/lumare/setup.h"
#include "engine/lumare/state.h"
#include "engine/lumare/suggest.h"
#include "engine/lumare/theory.h"
#include "engine/lumare/voicing.h"

namespace {

using namespace lumare::voicing;

// Times one voicing call per iteration, with the style number taken from the benchmark argument.
// Chord, settings and previous voicing are fixed, so differences between the runs come from the
// style alone.
void voice_bench(benchmark::State& state) {
  Chord c;  // C13 with a sharp eleventh
  // The three arrays are parallel, one entry per chord tone. Entry 3 is the seventh lowered by
  // one, 11 - 1 = 10 semitones; entry 5 is the eleventh raised by one, 17 + 1 = 18. c.count has to
  // equal the number of entries filled.
  const uint8_t semis[] = {0, 4, 7, 10, 14, 18, 21}, degrees[] = {1, 3, 5, 7, 9, 11, 13};
  const int8_t alts[] = {0, 0, 0, -1, 0, 1, 0};
  for (int i = 0; i < 7; ++i) c.semitones[i] = semis[i], c.degree[i] = degrees[i], c.alteration[i] = alts[i];
  c.count = 7;
  VoiceCfg cfg;
  cfg.lead = 1;
  cfg.style = Style(state.range(0));
  cfg.voices = 6;
  cfg.range_lo = 48;
  cfg.range_hi = 84;
  cfg.register_ = 64;
  cfg.bass = 1;
  Voiced prev;
  // Twelve notes from 48 to 67, all inside the 48 to 84 range set above. The count doubles as the
  // write index, so it has to start at zero.
  for (uint8_t n : {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67}) prev.notes.notes[prev.notes.count++] = n;
  for (auto _ : state) {
    // Makes the compiler treat the chord as used here, so that it cannot work out the voicing once
    // and move the call out of the loop.
    benchmark::DoNotOptimize(c);
    Voiced v = voice(c, cfg, prev);
    benchmark::DoNotOptimize(v);
  }
}
// DenseRange includes both ends, so this registers seven runs, styles 0 to 6. The argument is cast
// to Style unchecked, so the bounds have to follow the enum.
BENCHMARK(voice_bench)->DenseRange(0, 6)->ArgName("style")->Unit(benchmark::kNanosecond);

// Rotates through five spellings, one per iteration, so the reported time is a mean over sharps,
// flats, doubled spaces, underscores and mixed case. The 5 in the modulo has to match the array
// length.
void key_parse_bench(benchmark::State& state) {
  const char* texts[] = {"F#  dorian", "Bb", "A minor", "C harmonic_minor", "Eb Mixolydian"};
  size_t i = 0;
  for (auto _ : state) {
    auto key = lumare::theory::Key::parse(texts[i++ % 5]);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(key_parse_bench)->Unit(benchmark::kNanosecond);

// One written form of every kind of chord the reader knows, from triads to altered dominants.
const char* const kSymbols[] = {
    "C",       "Cm",       "C7",     "Cmaj7",     "Cm7",      "CmM7",    "Cdim",   "Cdim7",    "Cm7b5",
    "Caug",    "C+7",      "Csus4",  "Csus2",     "C7sus4",   "C9sus4",  "C11sus4", "Cadd9",   "Cadd11",
    "C6",      "C7add13",  "C6/9",   "C9",        "C11",      "Cm11",    "C13",    "Cm13",     "C7b9",
    "C9b9",    "C7(b9,#9)", "C7alt", "C7b9#9b13", "C13#11",   "Cmaj9#11", "C+9",   "C5",       "C5add9",
    "Cno5",    "Cmno5",    "C7no5",  "Cdim9",     "Cdimmaj7", "Calt9",   "C7/E",   "C7omit5",  "Comit3",
};

// One iteration parses the whole table of 45 symbols, so the reported time is for the table, while
// the items rate is per symbol: 100 iterations count as 4500 items.
void chord_parse_bench(benchmark::State& state) {
  for (auto _ : state)
    for (const char* text : kSymbols) {
      auto chord = lumare::theory::ChordSym::parse(text);
      benchmark::DoNotOptimize(chord);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(std::size(kSymbols)));
}
BENCHMARK(chord_parse_bench)->Unit(benchmark::kMicrosecond);

// The main lines of the 31 built-in sets, each in its set's key.
void roman_parse_bench(benchmark::State& state) {
  // Fetched before the loop, so that loading the library is not part of the timing.
  const auto& sets = lumare::library::sets();
  size_t n = 0;
  for (auto _ : state)
    for (const auto& set : sets)
      for (const std::string& token : set.main) {
        auto chord = lumare::theory::parse_roman(token, set.key);
        benchmark::DoNotOptimize(chord);
        // Sets may differ in length, so tokens are counted as they are parsed. n already covers
        // all iterations and is not multiplied by them below.
        ++n;
      }
  state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(roman_parse_bench)->Unit(benchmark::kMicrosecond);

// Each parse result is dereferenced without a check, so only texts that ChordSym::parse accepts
// belong in the list.
std::vector<lumare::theory::ChordSym> chords_of(std::initializer_list<const char*> texts) {
  std::vector<lumare::theory::ChordSym> out;
  for (const char* t : texts) out.push_back(*lumare::theory::ChordSym::parse(t));
  return out;
}

void classify_bench(benchmark::State& state) {
  // Of these only Dm7 is built from the notes of C major; the other seven each contain a note
  // outside it, which keeps the mean from being dominated by plain diatonic chords.
  const auto chords = chords_of({"Dm7", "A7", "Db7", "C#dim7", "E", "Db", "A#dim7", "Gm"});
  const lumare::theory::Key key = *lumare::theory::Key::parse("C");
  size_t i = 0;
  for (auto _ : state) {
    auto f = lumare::theory::classify(chords[i++ % chords.size()], key);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(classify_bench)->Unit(benchmark::kNanosecond);

// Runs once for each level from 1 to 4. Within a run the eight chords take turns, so each time is
// a mean over triads, sevenths, a diminished and a suspended chord.
void enrich_bench(benchmark::State& state) {
  const auto chords = chords_of({"C", "Dm", "Em", "F", "G7", "Bdim", "Csus4", "E7"});
  const lumare::theory::Key key = *lumare::theory::Key::parse("C");
  size_t i = 0;
  for (auto _ : state) {
    auto c = lumare::theory::enrich(chords[i++ % chords.size()], key, unsigned(state.range(0)));
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(enrich_bench)->DenseRange(1, 4)->ArgName("level")->Unit(benchmark::kNanosecond);

}  // namespace

// Calls the parsers directly on the texts, because the sets() and progressions() accessors are not
// a way to repeat the parse. This function and those below are outside the unnamed namespace, so
// their names must stay unique in the linked program.
void library_parse_bench(benchmark::State& state) {
  for (auto _ : state) {
    auto s = lumare::library::parse_sets(lumare::library::sets_text());
    auto p = lumare::library::parse_progressions(lumare::library::progressions_text());
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(library_parse_bench)->Unit(benchmark::kMicrosecond);

// One iteration filters the whole library; the items rate is per set. Summing the matches into
// `hits` keeps each result in use, so the calls cannot be dropped.
void set_matches_bench(benchmark::State& state) {
  const auto& sets = lumare::library::sets();
  for (auto _ : state) {
    int hits = 0;
    for (const auto& s : sets) hits += s.matches("", "", "warm major");
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sets.size()));
}
BENCHMARK(set_matches_bench)->Unit(benchmark::kMicrosecond);

// Same scheme as set_matches_bench, but over the progressions and with the first argument filled
// in as well as the last.
void progression_matches_bench(benchmark::State& state) {
  const auto& progs = lumare::library::progressions();
  for (auto _ : state) {
    int hits = 0;
    for (const auto& p : progs) hits += p.matches("house", "", "minor");
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(progs.size()));
}
BENCHMARK(progression_matches_bench)->Unit(benchmark::kMicrosecond);

// Set, key and current chord are looked up once before the loop. All three lookups are
// dereferenced unchecked, so "classic-house" has to remain an id in the library.
void suggest_bench(benchmark::State& state) {
  const auto& set = *lumare::library::find_set("classic-house");
  const auto key = *lumare::theory::Key::parse("C");
  const auto current = *lumare::theory::ChordSym::parse("G7");
  for (auto _ : state) {
    auto list = lumare::suggest::suggest(set, key, current, 3);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(suggest_bench)->Unit(benchmark::kMicrosecond);

// The parameter map is empty and the default state text is converted before the loop, so only the
// layout call is timed, not the reading of the state.
void setup_bench(benchmark::State& state) {
  const dsp::ParamMap map;
  const lumare::State st = lumare::proc::state_of(lumare::default_state());
  for (auto _ : state) {
    auto s = lumare::setup(map, st);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(setup_bench)->Unit(benchmark::kMicrosecond);
