// The shipped factory content: the 332 presets in their listed order and categories, the
// stretches the library is known by, every preset loading through "synth_patch", the macros,
// and the 15 baked tables the resampled presets install.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/ondril.h"
#include "engine/dsp/ondril/embedded.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch.h"
#include "engine/dsp/ondril/patch_text.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/ondril/tables.h"
#include "engine/util/base64.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/env_guard.h"

namespace {

namespace od = dsp::ondril;
namespace presets = dsp::ondril::presets;

// Checks the factory presets by comparing the loaded library with a hand-written copy of its
// names, then loading and decoding what it holds. The tests share one order: a run's names sit
// next to each other in presets::all(), so position alone ties a name to its category. The last
// run has 15 names, and the tests for baked tables find their presets by counting 15 back from the
// end of the list. Adding a preset after that run would therefore shift what they look at.
struct CategoryRun {
  const char* category;
  std::vector<const char*> names;
};

// The library's runs, in order (the dubstep category has two).
const std::vector<CategoryRun>& runs() {
  // Built on the first call and returned by reference afterwards. The order is itself tested: one
  // name inserted or dropped here moves every later name off its index.
  static const std::vector<CategoryRun> list = {
    {"bass", {"Sub Sine", "808 Long", "808 Punchy", "Reese", "Reese Wide", "Growl", "Wobble", "Acid Line", "Pluck Bass", "Ladder Bass", "FM Bass", "Square Sub", "Rubber Bass", "Neuro Bass", "Deep House Bass", "Distorted Bass", "Fretless", "Donk", "Sync Bass", "Tube Sub"}},
    {"lead", {"Classic Saw Lead", "Square Lead", "Sync Lead", "Soft Sine Lead", "Pluck Lead", "Trance Lead", "Portamento Lead", "Vowel Lead", "FM Lead", "Distorted Lead", "Chiptune Lead", "Laser Lead", "Detuned Fifths", "Whistle"}},
    {"supersaw", {"Wide Supersaw", "Supersaw Lead", "Supersaw Pluck", "Supersaw Pad", "Hoover", "Dark Supersaw", "Supersaw Stab", "Future Chords"}},
    {"pluck", {"Clean Pluck", "Moving Pluck", "Glass Pluck", "Marimba", "Kalimba", "Pizzicato", "Synth Guitar", "Koto", "Dream Pluck", "Hard Pluck", "Bell Pluck", "Steel Drum"}},
    {"keys", {"Electric Piano", "Reed Piano", "DX Piano", "Synth Piano", "House Organ", "Rock Organ", "Pipe Organ", "Clav", "Toy Piano", "Lofi Keys"}},
    {"pad", {"Warm Pad", "Evolving Pad", "Choir Pad", "Glass Pad", "Dark Pad", "PWM Pad", "Sweep Pad", "Airy Pad", "Analog Brass Pad", "Ambient Drone Pad", "Vowel Pad", "Tape Pad", "Shimmer Pad", "String Machine"}},
    {"strings", {"Lush Strings", "Staccato Strings", "Solo Cello", "Tremolo Strings", "Synth Strings", "Low Strings"}},
    {"brass", {"Synth Brass", "Brass Section", "Soft Horns", "Trumpet Lead", "Rave Stab", "Fat Poly Brass"}},
    {"bell", {"FM Bell", "Tubular Bell", "Music Box", "Glockenspiel", "Vibraphone", "Crystal Bells", "Gamelan", "Soft Bell"}},
    {"arp", {"Arp Pluck", "Trance Gate", "Sequence Bass", "Pulse Arp", "Berlin Sequence", "Random Arp", "Stutter Chords", "Acid Sequence"}},
    {"vocal", {"Vox Ahh", "Talkbox", "Vocal Chop", "Robot Voice"}},
    {"fx", {"Noise Riser", "Pitch Riser", "Downlifter", "Impact", "Sub Drop", "Laser Zap", "Siren", "Wind", "Reverse Swell", "Glitch Burst", "Vinyl Crackle", "Tension Drone"}},
    {"texture", {"Granular Cloud", "Metallic Drone", "Ocean", "Bowed Glass", "Radio Static", "Deep Space"}},
    {"drums", {"Kick Punch", "Kick Deep", "Kick Hard", "Kick 808", "Snare Tight", "Snare Fat", "Snare 909", "Rimshot", "Clap", "Snap", "Hat Closed", "Hat Open", "Hat Pedal", "Shaker", "Ride", "Crash", "Tom", "Conga", "Cowbell", "Clave", "Zap Perc", "Tambourine"}},
    {"huge", {"Cathedral Saws", "Horizon Pad", "Braam", "Low Braam", "Titan Impact", "Rise And Shine", "Frozen Choir", "Abyss Drone", "Glass Cathedral", "War Drums Hit", "Hyper Stack", "Tape Stop Pad"}},
    {"funk", {"Squelch Bass", "Slap Squelch", "Worm Lead", "Whistle Glide", "Triangle Whine", "Talkbox Lead", "Wow Box", "Wah Clav", "Dry Clav", "Phase Clav", "Stab Organ", "Gospel Swell", "Horn Stab", "Horn Swell", "Tremolo Keys", "Chop Pad", "Slide Sub", "Boom Sub", "Pocket Snare", "Party Clap", "Side Stick", "Block Bell", "Sand Shaker", "Mouth Perc"}},
    {"house", {"Donk Organ Bass", "Classic Organ Bass", "Sub And Top", "Chord Stab", "Filter Loop Chords", "Bright House Piano", "Digital House Keys", "Deep Chord Pad", "Dub Chord", "Garage Pluck", "Round Deep Bass", "Tech Stab", "Piano Sub Layer", "Vocal House Stab", "Pumping Pad"}},
    {"electro", {"Big Room Lead", "Pump Chords", "Sync Ripper", "PWM Lead", "Dirty Mid Bass", "Electro Saw Bass", "Kick Drop Tone", "White Sweep", "Dutch Lead", "Complextro Bass", "Festival Pluck", "Square Stack Lead", "Screech Lead", "Drop Stab", "Snare Build Tone"}},
    {"dubstep", {"Yoy Bass", "Rate Wobble", "Growl Machine", "Snarl", "Metal Screech", "Sub Dive", "Neuro Comb", "Vowel Bass", "Riddim Stab", "Laser Bass", "Wub Sub", "Shred Lead", "Tear Out", "Chest Sub", "Alarm Lead"}},
    {"dnb", {"Classic Reese", "Stereo Reese", "Dark Reese", "Neuro Stepper", "Foghorn", "Jungle Hoover", "Rolling Sub", "Liquid Pad", "Night Atmosphere", "Tech Step Bass", "Wide Stab Reese", "Amen Pad", "Growl Roller", "Sub Stab", "Minimal Blip Bass"}},
    {"drone", {"Dark Drone", "Bright Drone", "Chaos Field", "Wind Tunnel", "Tuned Strings Drone", "Monolith", "Metal Sky", "Warm Bed", "Frozen Moment", "Spectral Rain", "Undertow", "Radio Ghosts", "Organ Drone", "Sub Pressure", "Dawn Chorus"}},
    {"edm", {"Club Kick Short", "Club Kick Long", "Crunch Kick", "Big Snare", "Trap Snare", "Stack Clap", "Tick Hat", "Sizzle Hat", "Wash Ride", "Uplift Riser", "Fall Away", "Slam", "Sub Boom", "Noise Sweep Down", "Gated Riser", "Mainstage Lead", "Hands Up Lead", "Sugar Rush Chords", "Anthem Stab", "Progressive Pluck", "Afro House Pluck", "Tropical Pluck", "Bounce Lead", "Hypertechno Lead", "Rawstyle Lead", "Slap House Bass", "Speed Garage Bass", "Future House Bass", "OTT Mid Bass", "Trance Gate Pad", "Breakdown Pad", "Phonk Bell"}},
    {"synthwave", {"Outrun Bass", "Pulse Bass", "Midnight Sub", "Darksynth Bass", "Night Drive Lead", "Sync Sweep Lead", "Arcade Lead", "Drift Lead", "Juno Poly", "Vapor Keys", "Crystal EP", "Chrome Bells", "Neon Pad", "Tape Memory Pad", "Hall Choir", "Horizon Saws", "Strings 84", "Sunset Brass", "Rooftop Stab", "Analog Pluck", "Laser Harp", "Retro Arp", "Cruise Sequence", "Hex Tom"}},
    {"dubstep", {"Gnash", "Rivet Gun", "Furnace", "Scrap Metal", "Piston", "Anvil", "Molar", "Chatterbox", "Hydraulic", "Coil", "Laser Grid", "Bonesaw", "Grinder", "Clatter", "Maw"}},
  };
  return list;
}

// Matches the exact name only, where presets::find also accepts other spellings. A miss records a
// failure without stopping the test, and the caller goes on with an empty preset.
const presets::Preset& named(std::string_view name) {
  for (const presets::Preset& p : presets::all())
    if (p.name == name) return p;
  ADD_FAILURE() << "no preset " << name;
  // Static because the function returns a reference, which must stay valid after the call.
  static const presets::Preset none;
  return none;
}

TEST(OndrilFactoryContent, TheShippedTextParsesIntoTheListedPresets) {
  // This parse only proves that the text has no errors. The comparisons below read presets::all().
  const auto parsed = presets::parse_src(presets::embedded_text());
  ASSERT_TRUE(parsed) << parsed.error();  // the line and its message
  const auto list = presets::all();
  ASSERT_EQ(list.size(), 332u);
  size_t i = 0;
  for (const CategoryRun& run : runs())
    for (const char* name : run.names) {
      // Stops the test before list[i] runs past the end, should runs() hold more names than the
      // library.
      ASSERT_LT(i, list.size());
      EXPECT_EQ(list[i].name, name) << i;
      EXPECT_EQ(list[i].category, run.category) << name;
      ++i;
    }
  // The opposite case: if runs() listed fewer names, the loop would pass without looking at the
  // tail of the library.
  EXPECT_EQ(i, 332u);
  const presets::Preset& first = list.front();
  EXPECT_EQ(first.name, "Sub Sine");
  EXPECT_EQ(first.category, "bass");
  EXPECT_EQ(first.description, "Pure sine sub with a soft click; sits under anything");
  // Compared as a vector, so the order of the tags counts as well as their content.
  EXPECT_EQ(first.tags, (std::vector<std::string_view>{"sub", "clean", "deep", "808", "simple"}));
  EXPECT_EQ(first.params.at("level_db"), -2.2);
  // Neither this string nor the one below is a listed name; find has to resolve both to the
  // preset's listed name.
  EXPECT_EQ(presets::find("Moog Bass").value()->name, "Ladder Bass");
  EXPECT_EQ(presets::find("wurli").value()->name, "Reed Piano");
}

TEST(OndrilFactoryContent, ThePunchy808IsTheLongOneWithItsOwnKnock) {
  const presets::Preset& punchy = named("808 Punchy");
  EXPECT_EQ(punchy.tags, (std::vector<std::string_view>{"808", "trap", "punch", "short", "drill"}));
  // A copy of the long preset's parameters, edited step by step into what the punchy one should
  // hold. Anything not edited here must be the same in both presets.
  dsp::ParamMap expected = named("808 Long").params;
  for (const auto& [k, v] : punchy.params)
    if (k.starts_with("env1_") || k.starts_with("env2_")) expected[k] = v;
  // The loop above only adds or overwrites. A key that the long preset sets and the punchy one
  // leaves out would stay behind and break the exact map comparison, so it is removed here.
  for (const char* k : {"env1_attack_ms", "env1_decay_ms", "env1_sustain", "env1_release_ms", "env2_attack_ms",
                        "env2_decay_ms", "env2_sustain", "env2_release_ms"})
    if (!punchy.params.count(k)) expected.erase(k);
  // merge gives a result that tests false when it succeeds, hence ASSERT_FALSE.
  ASSERT_FALSE(od::merge(expected, {{"fx_dist_on", 1.0}, {"fx_dist_type", 1.0}, {"fx_dist_drive_db", 12.0},
                                     {"fx_dist_mix", 0.8}, {"level_db", 0.2}}));
  const od::ModRows long_mods = od::mod_rows(named("808 Long").params);
  // Slots count from 0 here but from 1 in the parameter names: with two rows in use, slot is 2 and
  // the new row is written as mod3.
  const uint32_t slot = long_mods.size();  // the first free slot
  const std::string s = "mod" + std::to_string(slot + 1);
  expected[s + "_src"] = 2.0;
  // The destination is stored as a destination id, not as the row index of "pitch", so the index
  // goes through dest_id first.
  expected[s + "_dst"] = double(od::dest_id(od::index("pitch").value()).value());
  expected[s + "_amt"] = 0.3;
  // Map equality fails on a missing or extra key as well as on a wrong value. The envelope values
  // were copied from the punchy preset itself, so this line can't tell whether they differ from
  // the long one's; the two checks below do that.
  EXPECT_EQ(punchy.params, expected);
  // Both envelopes differ from the long one's.
  EXPECT_NE(od::patch::env_text(punchy.params, 0), od::patch::env_text(named("808 Long").params, 0));
  EXPECT_NE(od::patch::env_text(punchy.params, 1), od::patch::env_text(named("808 Long").params, 1));
}

TEST(OndrilFactoryContent, TheResampledRunCarriesItsBakedTables) {
  const auto list = presets::all();
  // With 332 presets this covers indices 317 to 331, the second dubstep run.
  for (size_t i = list.size() - 15; i < list.size(); ++i) {
    const presets::Preset& p = list[i];
    std::string key(p.name);
    // The table key is the preset name with underscores for spaces and its case kept: "Rivet Gun"
    // gives "Rivet_Gun".
    for (char& c : key)
      if (c == ' ') c = '_';
    EXPECT_EQ(p.tables, (std::vector<std::string_view>{key})) << p.name;
    EXPECT_EQ(od::value(p.params, od::index("osc1_table").value()), 160.0) << p.name;
    // Shape 7 is the step LFO, and 16 is the most steps that shape reads.
    EXPECT_EQ(od::value(p.params, od::index("lfo1_shape").value()), 7.0) << p.name;
    EXPECT_EQ(od::value(p.params, od::index("lfo1_steps").value()), 16.0) << p.name;
  }
  // Indices 0 to 316. Adding 15 to i, instead of subtracting it from the unsigned size, can't wrap
  // around on a short list.
  for (size_t i = 0; i + 15 < list.size(); ++i) EXPECT_TRUE(list[i].tables.empty()) << list[i].name;
}

TEST(OndrilFactoryContent, EveryPresetLoadsAndMapsItsMacros) {
  fixtures::TempDir tmp;  // an empty settings folder: no user preset shadows a factory one
  EnvGuard env;
  // Set before the first command runs, so that each load sees the empty folder. env is declared
  // after tmp and so is destroyed before it.
  env.set("KESTRUNE_SETTINGS_DIR", (tmp / "settings").string());
  for (const presets::Preset& p : presets::all()) {
    // A new plugin for each preset, so nothing from the previous load can satisfy the checks
    // below.
    model::Plugin m;
    m.device_id = "ondril";
    const auto out = commands::ondril::plugin_command("synth_patch", {{"preset", std::string(p.name)}}, m);
    ASSERT_TRUE(out.is_value()) << p.name << ": " << out.error;
    EXPECT_EQ(out.value["preset"], std::string(p.name));
    // Exact equality: the load may not add defaults for rows the preset leaves out.
    EXPECT_EQ(m.params, p.params) << p.name;
    const od::patch::State s = od::patch::State::parse(m.state);
    // Presets with a table must arrive with the first user slot filled. The two ASSERTs guard the
    // index and the dereference that follow.
    if (!p.tables.empty()) {
      ASSERT_FALSE(s.user.empty()) << p.name;
      ASSERT_TRUE(s.user[0]) << p.name;
      EXPECT_EQ(s.user[0]->name, p.name);
    }
    EXPECT_NE(od::value(p.params, od::index("soft_clip").value()), 0.0) << p.name;
    for (const auto& [k, v] : p.params) EXPECT_TRUE(od::index(k)) << p.name << " " << k;
    // Drum presets may leave macros unlabelled. The skip comes last so that they still go through
    // all the checks above.
    if (p.category == "drums") continue;
    for (uint32_t macro = 0; macro < 3; ++macro)
      EXPECT_FALSE(od::patch::macro_label(p.params, macro).empty()) << p.name << " macro " << macro + 1;
  }
}

TEST(OndrilFactoryContent, TheBakedTablesAreFullAndNeverSilent) {
  const auto list = presets::all();
  for (size_t i = list.size() - 15; i < list.size(); ++i) {
    const presets::Preset& p = list[i];
    const auto t = presets::baked_table(p.tables.at(0));
    ASSERT_TRUE(t) << p.name;
    EXPECT_EQ(t->name, p.name);
    EXPECT_EQ(t->about, "resampled for the " + std::string(p.name) + " preset");
    EXPECT_EQ(t->frames, 32u);
    EXPECT_EQ(t->harm, 512u);
    // 32 frames of 512 harmonics are 16384 entries, and at 4 bytes each 65536 bytes. Base64 turns
    // 3 bytes into 4 characters: 21845 full groups plus one for the last byte make 21846 * 4 =
    // 87384, ending in two '='.
    EXPECT_EQ(t->data.size(), 87384u);
    // A view, so stripping the padding before the decode leaves t->data whole for get_user below.
    std::string_view unpadded = t->data;
    while (unpadded.ends_with('=')) unpadded.remove_suffix(1);
    const auto bytes = base64::decode(unpadded);
    ASSERT_TRUE(bytes) << p.name;
    EXPECT_EQ(bytes->size(), 65536u);
    const auto table = od::tables::get_user(*t);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->frames, 32u);
    for (uint32_t f = 0; f < table->frames; ++f) {
      const float* c = table->cycle(0, f);
      // Reset for each frame, so one silent frame fails even if its neighbours are loud.
      float peak = 0.0f;
      for (uint32_t n = 0; n < 2048; ++n) peak = std::max(peak, std::abs(c[n]));
      EXPECT_GT(peak, 0.1f) << p.name << " frame " << f;
    }
  }
}

// Returns what the tool writes to standard output. If the pipe can't be opened the result is
// empty; callers must check for that.
std::string run_tool() {
  const std::string cmd = std::string(KST_BUILD_DIR) + "/tools/kst-baked-tables";
  // The deleter closes the pipe on every way out, and unique_ptr doesn't call it for a null
  // pointer.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
  std::string out;
  std::array<char, 65536> buf;
  size_t n = 0;
  while (pipe && (n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  // Appended by byte count rather than as a C string, so the comparison covers the output byte for
  // byte.
  return out;
}

TEST(OndrilFactoryContent, TheBakedTableToolIsDeterministicAndMatchesTheBuild) {
  const std::string a = run_tool();
  // Must come before the comparison: two runs that both produced nothing would count as equal.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, run_tool());
  // Ties the text built into the program to what the tool generates now; a change to the tool's
  // output without a matching change to that text fails here.
  EXPECT_EQ(a, presets::baked_text());
  EXPECT_EQ(presets::parse_baked(a).size(), 15u);
}

}  // namespace
