// The chord device's state text, parameter rows, key, voicer configuration, 24 slots and trigger
// maps.
#include "engine/lumare/setup.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/lumare/enrich.h"
#include "engine/lumare/params.h"

using namespace lumare;
using theory::Key;

namespace {

Key K(const char* text) { return *Key::parse(text); }

// Parameters not listed stay absent from the map, which is how the tests reach the defaults.
// Values go in as given, so out-of-range and fractional numbers reach the code under test. If a
// name is repeated, the later value wins.
dsp::ParamMap with(std::initializer_list<std::pair<const char*, double>> values) {
  dsp::ParamMap m;
  for (auto [k, v] : values) m[k] = v;
  return m;
}

}  // namespace

// A state is read from an object or from an array in the order set, tonic, custom. Encoding always
// gives the object form: the set is written even when null, a missing tonic or empty custom list
// is left out, and unknown members such as "other" are dropped. One wrong type, a repeated member
// or trailing text discards the whole state, not just the bad part.
TEST(LumareState, ReadsObjectsAndArraysAndRefusesTheRest) {
  EXPECT_EQ(default_state(), "{\"set\":\"deep-house\",\"tonic\":\"A\"}");
  // The default text must survive a round trip byte for byte, so its member order and spacing have
  // to match what encode writes.
  EXPECT_EQ(State::parse(default_state()).encode(), default_state());

  struct Case {
    const char* text;
    const char* encoded;  // "" for the empty state
  };
  const Case cases[] = {
      {"[\"jazz\", \"Bb\"]", "{\"set\":\"jazz\",\"tonic\":\"Bb\"}"},
      {" {\"tonic\":\"F#\",\"set\":\"pop\"} \n", "{\"set\":\"pop\",\"tonic\":\"F#\"}"},
      {"{\"custom\":[\"Cmaj7\",null],\"other\":{\"x\":[1,2]}}", "{\"set\":null,\"custom\":[\"Cmaj7\",null]}"},
      {"[null, null, [null, \"vi7\"]]", "{\"set\":null,\"custom\":[null,\"vi7\"]}"},
      {"{}", "{\"set\":null}"},
      {"[]", "{\"set\":null}"},
      {"{\"set\":\"pop\",\"set\":\"jazz\"}", ""},
      {"{\"set\":3}", ""},
      {"{\"set\":\"pop\"} x", ""},
      {"{\"custom\":[1]}", ""},
      {"[\"a\", \"b\", [], 4]", ""},
      {"not json", ""},
      {"", ""},
  };
  const std::string empty = State{}.encode();
  EXPECT_EQ(empty, "{\"set\":null}");
  for (const Case& c : cases) {
    const std::string want = *c.encoded ? c.encoded : empty;
    EXPECT_EQ(State::parse(c.text).encode(), want) << c.text;
  }
  EXPECT_EQ(State::parse(std::nullopt), State{});
  // state_of differs from State::parse in filling in a set when none was read, so a refused text
  // still ends up with a playable one.
  EXPECT_EQ(proc::state_of("{\"set\":3}").set, "deep-house");
  EXPECT_EQ(proc::state_of(std::nullopt).set, "deep-house");
  // Only the missing set is filled in; the tonic and custom chords that were read are kept.
  State kept = proc::state_of("{\"tonic\":\"Gb\",\"custom\":[\"C\"]}");
  EXPECT_EQ(kept.set, "deep-house");
  EXPECT_EQ(kept.tonic, "Gb");
  EXPECT_EQ(kept.custom.size(), 1u);
}

TEST(LumareParams, TheTwentySevenRows) {
  // This has to be an ASSERT, because the loop below indexes all 27 rows.
  ASSERT_EQ(PARAMS.size(), 27u);
  EXPECT_EQ(DEVICE_NAME, "Lumare");
  EXPECT_TRUE(DEVICE_DESCRIPTION.starts_with("Signature chord instrument (a MIDI effect"));
  EXPECT_TRUE(DEVICE_DESCRIPTION.ends_with("write progressions to clips with lumare_write."));
  // The order matters as well as the names, since the P_ constants are used as indices into
  // PARAMS. Inserting or moving a row means changing both together.
  const char* names[] = {"key",        "scale",      "voicing",  "voices",      "bass",         "top",     "register",
                         "range_lo",   "range_hi",   "lead",     "complexity",  "base_note",    "layout",  "outside",
                         "mode",       "velocity",   "accent",   "strum_ms",    "strum_dir",    "humanize_ms",
                         "humanize_vel", "latch",    "arp",      "arp_rate",    "arp_octaves",  "arp_gate", "arp_pattern"};
  for (size_t i = 0; i < 27; ++i) EXPECT_EQ(PARAMS[i].name, names[i]);
  // Key 9 with scale 4 is A dorian, the same tonic as in the default state text.
  EXPECT_EQ(PARAMS[P_KEY].def, 9);
  EXPECT_EQ(PARAMS[P_SCALE].def, 4);
  EXPECT_EQ(PARAMS[P_BASS].min, -1);
  EXPECT_EQ(PARAMS[P_ARP_RATE].min, 0.0625);
  EXPECT_EQ(PARAMS[P_ARP_RATE].unit, "beats");
  EXPECT_EQ(PARAMS[P_ARP_GATE].def, 0.6);
  EXPECT_EQ(PARAMS[P_ARP_PATTERN].def, 6);
  EXPECT_EQ(PARAMS[P_ARP_PATTERN].labels.size(), 20u);
  EXPECT_EQ(PARAMS[P_ARP_PATTERN].labels[19], "church triplets");
  EXPECT_EQ(PARAMS[P_SCALE].labels[4], "dorian");
  EXPECT_EQ(PARAMS[P_LEAD].kind, dsp::RowKind::Toggle);
  EXPECT_EQ(PARAMS[P_STRUM_MS].unit, "ms");
  EXPECT_EQ(PARAMS[P_VELOCITY].unit, "");

  // A parameter missing from the map reads as its row's default.
  EXPECT_EQ(param({}, P_BASE_NOTE), 48);
  EXPECT_EQ(param(with({{"base_note", 60}}), P_BASE_NOTE), 60);
  for (const dsp::ParamSpec& r : PARAMS) EXPECT_TRUE(r.min <= r.def && r.def <= r.max) << r.name;
}

// The key parameter decides the pitch class, and the state's tonic only decides how it is spelled.
// "Gb" is used while key is 6, the pitch class it names; at key 7 it is ignored and the result is
// G.
TEST(LumareDeviceKey, FromParametersAndTheStatesTonic) {
  const State none{};
  // Pitch holds a letter index counted from C and an accidental, so {5, 0} is a plain A.
  EXPECT_EQ(key_of({}, proc::state_of(default_state())), (Key{theory::Pitch{5, 0}, 4}));
  const State gb{std::string("deep-house"), std::string("Gb"), {}};
  EXPECT_EQ(key_of(with({{"key", 6}, {"scale", 0}}), gb).name(), "Gb major");
  EXPECT_EQ(key_of(with({{"key", 6}, {"scale", 1}}), gb).name(), "Gb minor");  // the spelling is kept
  EXPECT_EQ(key_of(with({{"key", 6}, {"scale", 1}}), none).name(), "F# minor");
  EXPECT_EQ(key_of(with({{"key", 7}, {"scale", 0}}), gb).name(), "G major");
  // Spaces around the stored tonic are accepted, but text left after the note name makes the whole
  // tonic unusable, and the spelling falls back to F#.
  const State padded{std::nullopt, std::string(" Gb "), {}};
  EXPECT_EQ(key_of(with({{"key", 6}, {"scale", 0}}), padded).name(), "Gb major");
  const State trailing{std::nullopt, std::string("Gbx"), {}};
  EXPECT_EQ(key_of(with({{"key", 6}, {"scale", 4}}), trailing).name(), "F# dorian");
  // Fractions are rounded, with a half going up: 10.4 becomes 10, which is Bb, and scale 0.5
  // becomes 1, which is minor. A key below the range is raised to 0, which is C.
  EXPECT_EQ(key_of(with({{"key", 10.4}, {"scale", 13}}), none).name(), "Bb locrian");
  EXPECT_EQ(key_of(with({{"key", -3}, {"scale", 0.5}}), none).name(), "C minor");

  // The first argument is a scale index. A scale with the same kind of third keeps the tonic, so
  // mixolydian on C major stays on C. Otherwise the tonic moves to the relative key: three
  // semitones up from a minor key (G minor to Bb lydian), or three down from a major one (C major
  // to A dorian).
  EXPECT_EQ(fit_key(0, K("A minor")).name(), "C major");
  EXPECT_EQ(fit_key(4, K("C major")).name(), "A dorian");
  EXPECT_EQ(fit_key(7, K("C major")).name(), "C mixolydian");
  EXPECT_EQ(fit_key(1, K("Eb major")).name(), "C minor");
  EXPECT_EQ(fit_key(6, K("G minor")).name(), "Bb lydian");
}

TEST(LumareVoiceCfg, TheProducerRowChangedByTheParameters) {
  const library::SetDef& neo = *library::find_set("neo-soul");  // neo: drop2, rootless
  const library::SetDef& cine = *library::find_set("cinematic");  // strings: centre 60, 45..84
  const library::SetDef& trap = *library::find_set("trap-dark");  // trap: 50..76, no bass

  // With no parameters the result is the set's own producer row, which the cases below then change
  // one value at a time.
  voicing::VoiceCfg base = voice_cfg({}, neo);
  EXPECT_EQ(base.style, voicing::Style::drop2);
  EXPECT_EQ(base.rootless, 1);
  EXPECT_EQ(base.voices, 5);
  EXPECT_EQ(base.lead, 1);
  // Choosing a voicing can also change the rootless flag: shell keeps the row's 1, while open
  // clears it to 0.
  EXPECT_EQ(voice_cfg(with({{"voicing", 4}}), neo).rootless, 1);
  EXPECT_EQ(voice_cfg(with({{"voicing", 6}}), neo).style, voicing::Style::shell);
  EXPECT_EQ(voice_cfg(with({{"voicing", 6}}), neo).rootless, 1);
  EXPECT_EQ(voice_cfg(with({{"voicing", 2}}), neo).rootless, 0);
  EXPECT_EQ(voice_cfg(with({{"voicing", 2}}), neo).style, voicing::Style::open);
  EXPECT_EQ(voice_cfg(with({{"voicing", 9}}), neo).style, voicing::Style::drop2);

  // Moving the register shifts the range by the same distance: 72 - 60 = 12, so 45..84 becomes
  // 57..96. A register of 30 leaves the row's centre and range as they were.
  voicing::VoiceCfg up = voice_cfg(with({{"register", 72}}), cine);
  EXPECT_EQ(up.register_, 72);
  EXPECT_EQ(up.range_lo, 57);
  EXPECT_EQ(up.range_hi, 96);
  voicing::VoiceCfg low = voice_cfg(with({{"register", 30}}), cine);
  EXPECT_EQ(low.register_, 60);
  EXPECT_EQ(low.range_lo, 45);
  EXPECT_EQ(low.range_hi, 84);

  // The top is pushed up to stay an octave above the bottom: 72 + 12 = 84, above the row's 76.
  voicing::VoiceCfg pushed = voice_cfg(with({{"range_lo", 72}}), trap);
  EXPECT_EQ(pushed.range_lo, 72);
  EXPECT_EQ(pushed.range_hi, 84);
  EXPECT_EQ(pushed.register_, 72);  // the row's centre 60 clamped into the new range

  // Too many voices are cut to 6, but 2 does not become the nearest usable count, 3; it gives 4.
  EXPECT_EQ(voice_cfg(with({{"voices", 9}}), trap).voices, 6);
  EXPECT_EQ(voice_cfg(with({{"voices", 2}}), trap).voices, 4);
  EXPECT_EQ(voice_cfg(with({{"voices", 3}}), trap).voices, 3);
  // -1 means that the row's own bass setting is used, which for this set is none.
  EXPECT_EQ(voice_cfg(with({{"bass", -1}}), trap).bass, 0);
  EXPECT_EQ(voice_cfg(with({{"bass", 2}}), trap).bass, 2);
  EXPECT_EQ(voice_cfg(with({{"top", 7}}), trap).top, 7);
  EXPECT_EQ(voice_cfg(with({{"lead", 0}}), trap).lead, 0);
  EXPECT_EQ(voice_cfg(with({{"range_hi", 40}}), trap).range_hi, 62);  // at least an octave over 50
}

// The 24 slots are seven main chords (0-6), their seven rich versions (7-13), five colours (14-18)
// and their rich versions (19-23). The index runs through all of them, while the number starts
// again at 1 in each group, so slot 23 is number 5.
TEST(LumareSetup, SlotsOfTheDefaultStateAndTheUsersChords) {
  const lumare::Setup s = setup({}, proc::state_of(default_state()));
  EXPECT_EQ(s.set->id(), "deep-house");
  EXPECT_EQ(s.key.name(), "A dorian");
  const char* main[] = {"Am9", "Bm7", "Cmaj9", "Dm9", "Em9", "Fmaj7", "Gmaj9"};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(s.slots[i].chord.name(), main[i]);
    EXPECT_EQ(s.slots[i].kind, "main");
    EXPECT_EQ(s.slots[i].number, i + 1);
  }
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(s.slots[i].index, i);
  EXPECT_EQ(s.slots[7].kind, "rich");
  EXPECT_EQ(s.slots[7].chord.name(), "Am11");
  EXPECT_EQ(s.slots[14].kind, "colour");
  EXPECT_EQ(s.slots[14].chord.name(), "D9");
  EXPECT_EQ(s.slots[19].kind, "rich colour");
  // A rich slot is built from the finished chord of its plain partner, here slot 14 for slot 19,
  // so it follows any change to that chord.
  EXPECT_EQ(s.slots[19].chord.name(), theory::enrich(s.slots[14].chord, s.key, 1).name());
  EXPECT_EQ(s.slots[23].number, 5);
  EXPECT_EQ(s.cfg.style, voicing::Style::close);  // the stab row
  EXPECT_EQ(s.cfg.rootless, 1);
  EXPECT_EQ(s.slots[0].style, voicing::Style::close);

  // Custom chords: a readable chord, null and an unreadable text; entries 12 and 13 ignored.
  State custom = proc::state_of(default_state());
  // Custom entries 0-6 stand for the main slots and 7-11 for the colours, so entry 7 lands in slot
  // 14. A null or unreadable entry leaves the set's own chord in place.
  custom.custom = {std::string("Cmaj7"), std::nullopt, std::string("H7")};
  for (int i = 3; i < 7; ++i) custom.custom.push_back(std::nullopt);
  custom.custom.push_back(std::string("bVII"));  // colour 1
  for (int i = 8; i < 12; ++i) custom.custom.push_back(std::nullopt);
  custom.custom.push_back(std::string("E7"));  // entry 12
  custom.custom.push_back(std::string("F7"));  // entry 13
  const lumare::Setup c = setup({}, custom);
  EXPECT_EQ(c.slots[0].chord.name(), "Cmaj7");
  EXPECT_EQ(c.slots[7].chord.name(), theory::enrich(*theory::ChordSym::parse("Cmaj7"), c.key, 1).name());
  EXPECT_EQ(c.slots[1].chord.name(), "Bm7");
  EXPECT_EQ(c.slots[2].chord.name(), "Cmaj9");
  // Custom texts can be numerals, read in the device key: with tonic A, VII is G# and the flat
  // lowers it to G.
  EXPECT_EQ(c.slots[14].chord.name(), "G");
  for (size_t i = 0; i < 24; ++i) {
    // The two replaced chords and the rich slots built from them are the only ones allowed to
    // differ from the default setup.
    if (i == 0 || i == 7 || i == 14 || i == 19) continue;
    EXPECT_EQ(c.slots[i].chord.name(), s.slots[i].chord.name()) << i;
  }

  // Complexity 0: triads; a rich chord with its main chord's pitch classes is voiced differently.
  const lumare::Setup triads = setup(with({{"complexity", 0}, {"voicing", 1}}), proc::state_of(default_state()));
  EXPECT_EQ(triads.slots[0].chord.name(), "Am");
  EXPECT_EQ(triads.slots[7].chord.name(), "Am");
  EXPECT_EQ(triads.slots[0].style, voicing::Style::close);
  EXPECT_EQ(triads.slots[7].style, voicing::Style::open);
  // The style given to a rich slot depends on the chosen voicing: 1 leads to open, while 3 leads
  // to spread.
  const lumare::Setup spread = setup(with({{"complexity", 0}, {"voicing", 3}}), proc::state_of(default_state()));
  EXPECT_EQ(spread.slots[7].style, voicing::Style::spread);
  const lumare::Setup quartal = setup(with({{"complexity", 0}, {"voicing", 7}}), proc::state_of(default_state()));
  EXPECT_EQ(quartal.slots[21].style, voicing::Style::quartal);

  // An unknown set plays the first set; the set name is found as find_set finds it.
  EXPECT_EQ(setup({}, State{std::string("zzz"), std::nullopt, {}}).set->id(), "deep-house");
  EXPECT_EQ(setup({}, State{std::string("Jazz"), std::nullopt, {}}).set->id(), "jazz");
  EXPECT_EQ(setup({}, State{}).set->id(), "deep-house");
  // The set's chords follow the key: key 10 with scale 0 is Bb major, so the first jazz chord
  // starts on Bb.
  EXPECT_EQ(setup(with({{"key", 10}, {"scale", 0}}), State{std::string("jazz"), std::nullopt, {}}).slots[0].chord.name(),
            "Bbmaj9");
}

// On the keyboard the white keys of two octaves play slots 0-13 and the black keys play 14-23, so
// from base 48 note 49 is slot 14 and note 61 is slot 19. Pads fill 16 notes in a row: with base
// 48, notes 36-42 are the main chords, 43-47 the colours and 48-51 the first four rich chords.
TEST(LumareSetup, TriggerMaps) {
  struct Case {
    bool pads;
    double base;
    int note;
    int slot;  // -1 outside
  };
  // The base is rounded and then held to 0..104, because the keyboard covers 24 notes and 104 + 23
  // = 127 is the highest MIDI note. A base of 200 therefore acts as 104.
  const Case cases[] = {
      {false, 48, 48, 0},  {false, 48, 49, 14}, {false, 48, 50, 1},  {false, 48, 59, 6},  {false, 48, 58, 18},
      {false, 48, 60, 7},  {false, 48, 61, 19}, {false, 48, 70, 23}, {false, 48, 71, 13}, {false, 48, 72, -1},
      {false, 48, 47, -1}, {false, 104, 127, 13}, {false, 104, 104, 0}, {false, 200, 104, 0}, {false, -5, 0, 0},
      {false, 48.4, 48, 0}, {false, 48.5, 49, 0},
      {true, 48, 36, 0},   {true, 48, 42, 6},   {true, 48, 43, 14},  {true, 48, 47, 18},  {true, 48, 48, 7},
      {true, 48, 51, 10},  {true, 48, 35, -1},  {true, 48, 52, -1},
  };
  for (const Case& c : cases) {
    const auto slot = trigger_slot(with({{"layout", c.pads ? 1.0 : 0.0}, {"base_note", c.base}}), uint8_t(c.note));
    if (c.slot < 0) {
      EXPECT_FALSE(slot) << c.pads << " " << c.base << " " << c.note;
    } else {
      ASSERT_TRUE(slot) << c.pads << " " << c.base << " " << c.note;
      EXPECT_EQ(*slot, c.slot) << c.pads << " " << c.base << " " << c.note;
    }
  }
  EXPECT_EQ(trigger_slot({}, 49), 14);  // keyboard from 48 by default
  // The layout changes to pads only above 0.5, unlike the base note, where 48.5 already rounds up
  // to 49.
  EXPECT_EQ(trigger_slot(with({{"layout", 0.5}}), 49), 14);
  EXPECT_EQ(trigger_slot(with({{"layout", 0.51}}), 49), 7 + 1);
}
