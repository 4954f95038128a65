/*
 * Checks the rig document: how it is read and written, and how starters, voicings, captures and
 * knobs fill it. Most cases begin with a starter rig, turn it into state text, change one thing in
 * its JSON and see whether Rig::parse accepts the result and with which defaults. Other cases
 * follow the lookups, where an unknown voicing id falls back to a default for the instrument, and
 * the choice of cabinet for a capture. Round trips compare both the parsed value and the text
 * written again.
 */
#include "engine/kavori/rig.h"

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/kavori/cab/prior.h"
#include "engine/kavori/params.h"
#include "tests/support/nam_fixtures.h"

namespace {

using kavori::CabChoice;
using kavori::Instrument;
using kavori::Rig;
using nlohmann::json;
namespace fx = kst::nam_fixture;

const Instrument kGuitar = Instrument::Guitar;
const Instrument kBass = Instrument::Bass;

// Leaves out `scored` and `learn_steps` on purpose, so that reading it also shows which defaults
// they get.
const char* kReport =
    R"({"score":0.8,"confidence":0.5,"env_err_db":1,"dyn_err_db":2,"density_err_db":3,"eq_only_loss":4,"loss":5,)"
    R"("isolation":"di","fitted_with":"x","used_seconds":6,"source":"song.wav","fit_seconds":7})";

// The crunch guitar starter's text with `change` applied to its JSON.
template <class F>
std::string edited(F change) {
  // nlohmann's json keeps object keys sorted, so dump() writes them in another order than
  // to_state() does. The edited cases that still read therefore also show that the reader does not
  // depend on key order.
  json j = json::parse(Rig::starter(kGuitar, "crunch").to_state());
  change(j);
  return j.dump();
}

TEST(KavoriRig, ReadingRefusesWhatIsNotARig) {
  const std::string base = Rig::starter(kGuitar, "crunch").to_state();
  struct Case {
    const char* what;
    std::string text;
    bool reads;
  };
  // Each entry departs from the valid starter text in one respect, so a wrong verdict points at a
  // single rule. Missing or misshapen required values refuse the whole document, while unknown
  // keys and another format number do not. The duplicate-key text is made by dropping the opening
  // brace of the base and putting a brace with a second format entry in front. The last entry
  // swaps the only null in its text for 200 nested arrays, which must be refused even under a key
  // the reader would otherwise skip.
  const std::vector<Case> cases = {
      {"starter", base, true},
      {"59 cabinet points", edited([](json& j) { j["cab_db"].erase(0); }), false},
      {"61 cabinet points", edited([](json& j) { j["cab_db"].push_back(0); }), false},
      {"format 7", edited([](json& j) { j["format"] = 7; }), true},
      {"no gain", edited([](json& j) { j.erase("gain_db"); }), false},
      {"instrument Guitar", edited([](json& j) { j["instrument"] = "Guitar"; }), false},
      {"instrument a number", edited([](json& j) { j["instrument"] = 1; }), false},
      {"nulls are absent", edited([](json& j) { j["report"] = j["target"] = j["learned"] = j["nam"] = nullptr; }),
       true},
      {"unknown keys skipped", edited([](json& j) { j["later"] = {{"x", {1, 2}}}; }), true},
      {"a key twice", "{\"format\":1," + base.substr(1), false},
      {"trailing characters", base + " x", false},
      {"trailing white space", base + " \n", true},
      {"report without scored", edited([](json& j) { j["report"] = json::parse(kReport); }), true},
      {"report without score", edited([](json& j) {
         j["report"] = json::parse(kReport);
         j["report"].erase("score");
       }),
       false},
      {"learned lstm", edited([](json& j) {
         j["learned"] = {{"arch", {{"kind", "lstm"}, {"inputs", 1}, {"width", 4}}},
                         {"in_gain", {1}}, {"cab_taps", 16}, {"weights", ""}};
       }),
       false},
      {"learned gru", edited([](json& j) {
         // Differs from the entry above only in its kind, so the kind alone decides between
         // reading and refusing.
         j["learned"] = {{"arch", {{"kind", "gru"}, {"inputs", 1}, {"width", 4}}},
                         {"in_gain", {1}}, {"cab_taps", 16}, {"weights", ""}};
       }),
       true},
      {"capture without weights", edited([](json& j) {
         j["nam"] = {{"name", "n"}, {"architecture", "Linear"}, {"config", nullptr}, {"sample_rate", 48000}};
       }),
       false},
      {"not an object", "[1]", false},
      {"empty text", "", false},
      {"nested too deep", edited([](json& j) { j["later"] = nullptr; }).replace(
                              edited([](json& j) { j["later"] = nullptr; }).find("null"), 4,
                              std::string(200, '[') + std::string(200, ']')),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(Rig::parse(c.text).has_value(), c.reads) << c.what << ": " << c.text;
  EXPECT_FALSE(Rig::parse(std::nullopt));

  // These two fields may be missing and then read as 0, unlike gain_db, whose absence refuses the
  // rig.
  auto lean = Rig::parse(edited([](json& j) {
    j.erase("low_clean");
    j.erase("target_rms");
  }));
  ASSERT_TRUE(lean);
  EXPECT_EQ(lean->low_clean, 0.0);
  EXPECT_EQ(lean->target_rms, 0.0);
  // A null must leave the optional empty, not hold a default-constructed value.
  auto nulls = Rig::parse(edited([](json& j) { j["report"] = j["target"] = j["learned"] = j["nam"] = nullptr; }));
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->report || nulls->target || nulls->learned || nulls->nam);
  auto reported = Rig::parse(edited([](json& j) { j["report"] = json::parse(kReport); }));
  ASSERT_TRUE(reported && reported->report);
  // A report that does not say whether it was scored counts as scored, while a missing step count
  // reads as 0.
  EXPECT_TRUE(reported->report->scored);
  EXPECT_EQ(reported->report->source, "song.wav");
  EXPECT_EQ(reported->report->learn_steps, 0u);
}

// Matching ignores case and surrounding white space, including the wide space U+3000, but needs
// the whole text to be a known name: "electric" alone names no instrument, and "basses" is not
// taken for "bass".
TEST(KavoriRig, InstrumentFromFreeText) {
  struct Case {
    const char* text;
    std::optional<Instrument> want;
  };
  for (const Case& c : {Case{"  Bass Guitar  ", kBass}, Case{"GTR", kGuitar}, Case{"electric", std::nullopt},
                        Case{"Electric Guitar", kGuitar}, Case{"\u3000bass\n", kBass}, Case{"", std::nullopt},
                        Case{"basses", std::nullopt}}) {
    EXPECT_EQ(Instrument::parse(c.text), c.want) << c.text;
  }
}

TEST(KavoriRig, StateTextHasItsKeysInOrderAndReadsBack) {
  const Rig r = Rig::starter(kGuitar, "clean");
  const std::string text = r.to_state();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find("\": "), std::string::npos);
  std::vector<std::string> keys;
  // The order is read through parser events because a finished json object would hand the keys
  // back sorted. Depth 1 picks the keys of the outer object and leaves out those nested inside it.
  json::parser_callback_t cb = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth == 1 && event == json::parse_event_t::key) keys.push_back(parsed.get<std::string>());
    return true;
  };
  json::parse(text, cb);
  // The optional parts a starter lacks, such as report and nam, are not written at all, not even
  // as null.
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "name", "instrument", "voicing", "gain_db", "tight_hz",
                                            "push_db", "sag", "low_clean", "cab_db", "level_db", "target_rms"}));
  // rfind with position 0 can match only at the very start, so this is a prefix test. It also
  // fixes that a whole number keeps its decimal, 10.0 and not 10.
  EXPECT_EQ(text.rfind(R"({"format":1,"name":"Clean guitar","instrument":"guitar","voicing":"clean","gain_db":10.0,)", 0),
            0u)
      << text;
  auto back = Rig::parse(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);
  EXPECT_EQ(back->to_state(), text);

  Rig loud = r;
  // JSON has no infinity, so the number is written as null, and a null in a required field makes
  // the reader refuse the text. A rig with a non-finite level can thus be written but does not
  // load again.
  loud.level_db = INFINITY;
  const std::string bad = loud.to_state();
  EXPECT_NE(bad.find("\"level_db\":null"), std::string::npos) << bad;
  EXPECT_FALSE(Rig::parse(bad));

  // Everything present, through a second round.
  Rig full = r;
  // The leading :: selects the engine's json namespace, since plain json here names nlohmann's
  // class.
  full.report = ::json::read<kavori::Report>(kReport).value();
  full.report->limits = {"a", "b"};
  full.target = "take 3";
  full.target_rms = -18.5;
  full.learned = kavori::neural::Learned{{kavori::neural::net::Kind::Gru, 1, 4, 0, {}}, {1.0f}, 16, "AAAA", true};
  auto again = Rig::parse(full.to_state());
  ASSERT_TRUE(again) << full.to_state();
  EXPECT_EQ(*again, full);
}

// An id that is not found, including one in the wrong case, gives crunch for guitar and driven for
// bass, and the name and voicing follow the fallback. "linear" is special: it keeps its own name
// and voicing but still needs numbers for the drive fields, which for bass equal those of the
// driven row.
TEST(KavoriRig, StartersTakeTheirVoicingsRow) {
  struct Case {
    Instrument instrument;
    const char* id;
    const char* name;
    const char* voicing;
    double gain, tight, push, sag, low_clean, level;
  };
  for (const Case& c : {
           Case{kGuitar, "nope", "Crunch guitar", "crunch", 30, 95, 5, 0.3, 0, -4},
           Case{kGuitar, "Crunch", "Crunch guitar", "crunch", 30, 95, 5, 0.3, 0, -4},
           Case{kBass, "crunch", "Driven bass", "driven", 28, 40, 3, 0.25, 0.5, -4},
           Case{kGuitar, "linear", "EQ only guitar", "linear", 40, 60, 2, 0.1, 0, -4},
           Case{kBass, "linear", "EQ only bass", "linear", 28, 40, 3, 0.25, 0.5, -4},
           Case{kGuitar, "clean", "Clean guitar", "clean", 10, 70, 1, 0.15, 0, 6},
           Case{kGuitar, "high_gain", "High gain guitar", "high_gain", 46, 130, 7, 0.2, 0, -4},
           Case{kBass, "grit", "Grit bass", "grit", 18, 35, 2, 0.3, 0.5, 0},
           Case{kBass, "clean", "Clean bass", "clean", 8, 30, 0, 0.3, 0, 6},
       }) {
    const Rig r = Rig::starter(c.instrument, c.id);
    EXPECT_EQ(r.name, c.name) << c.id;
    EXPECT_EQ(r.voicing, c.voicing) << c.id;
    EXPECT_EQ(r.format, 1u);
    EXPECT_EQ(r.instrument, c.instrument);
    EXPECT_EQ(r.gain_db, c.gain) << c.name;
    EXPECT_EQ(r.tight_hz, c.tight) << c.name;
    EXPECT_EQ(r.push_db, c.push) << c.name;
    EXPECT_EQ(r.sag, c.sag) << c.name;
    EXPECT_EQ(r.low_clean, c.low_clean) << c.name;
    EXPECT_EQ(r.level_db, c.level) << c.name;
    // The starter's cabinet depends on the instrument alone, not on the voicing.
    EXPECT_EQ(r.cab_db, kavori::cab::prior(c.instrument.bass()));
    EXPECT_FALSE(r.report || r.target || r.learned || r.nam);
    EXPECT_EQ(r.target_rms, 0.0);
  }
}

// The order is part of the check: guitars come first, then basses. Each listed rig can be made
// again from its instrument and voicing, so the list holds nothing that starter would not give.
// The "linear" rigs are reachable by id but not listed.
TEST(KavoriRig, FactoryListsEightStarters) {
  const std::vector<Rig> rigs = kavori::factory();
  std::vector<std::string> names;
  for (const Rig& r : rigs) {
    names.push_back(r.name);
    EXPECT_EQ(r.cab_db, kavori::cab::prior(r.instrument.bass())) << r.name;
    EXPECT_EQ(r, Rig::starter(r.instrument, r.voicing));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Clean guitar", "Edge guitar", "Crunch guitar", "High gain guitar",
                                             "Fuzz guitar", "Clean bass", "Grit bass", "Driven bass"}));
}

// A rig stores its voicing as text and resolves it on each call, so changing the string is enough
// to change the record. An unknown id never fails; it resolves to the instrument's default.
TEST(KavoriRig, VoicingLookup) {
  Rig r = Rig::starter(kGuitar, "high_gain");
  const kavori::Voicing& hg = r.voicing_record();
  EXPECT_EQ(hg.stages, 3);
  // The shares sum to 1, so the stages split the drive between them without changing its total.
  EXPECT_EQ(hg.gain_share, (std::array<float, 3>{0.4f, 0.35f, 0.25f}));
  EXPECT_EQ(hg.low_cut_hz, 180.0f);
  r.voicing = "High_gain";
  EXPECT_EQ(r.voicing_record().id, "crunch");
  r.voicing = "linear";
  EXPECT_EQ(r.voicing_record().stages, 0);
  EXPECT_EQ(r.voicing_record().high_cut_hz, 20000.0f);
  Rig b = Rig::starter(kBass, "clean");
  // The first three are guitar voicings. The lookup stays within the rig's own instrument, so on a
  // bass they are as unknown as an empty id.
  for (const char* id : {"edge", "fuzz", "high_gain", "", "Grit"}) {
    b.voicing = id;
    EXPECT_EQ(b.voicing_record().id, "driven") << id;
  }
  b.voicing = "grit";
  EXPECT_EQ(b.voicing_record().hardness[0], 0.25f);
  EXPECT_EQ(kavori::voicings(kBass).size(), 3u);
  EXPECT_EQ(kavori::voicings(kGuitar).size(), 5u);
}

// With Auto the gear type decides: a capture that already includes a cabinet gets a flat curve, so
// that no second cabinet colours it, and an amp alone gets the instrument's prior. On and Off
// override the gear type, as the full_rig case with On and the last amp case show. "Full_Rig" and
// "Amp & Cab" are recognised despite their capitals.
TEST(KavoriRig, FromNamChoosesTheCabinetAndCarriesTheCapture) {
  auto cap = kavori::nam::Capture::parse(fx::linear(), "/caps/Warm Lead.nam");
  ASSERT_TRUE(cap) << cap.error();
  const std::vector<float> zeros(60, 0.0f);
  struct Case {
    const char* gear_type;
    Instrument instrument;
    CabChoice choice;
    bool prior;
  };
  for (const Case& c : {Case{"Full_Rig", kGuitar, CabChoice::Auto, false}, Case{"amp", kGuitar, CabChoice::Auto, true},
                        Case{"amp", kBass, CabChoice::Auto, true}, Case{"Amp & Cab", kBass, CabChoice::Auto, false},
                        Case{"full_rig", kGuitar, CabChoice::On, true}, Case{"amp", kGuitar, CabChoice::Off, false}}) {
    kavori::nam::Capture k = *cap;
    k.gear_type = c.gear_type;
    const Rig r = Rig::from_nam(k, c.instrument, c.choice);
    EXPECT_EQ(r.cab_db, c.prior ? kavori::cab::prior(c.instrument.bass()) : zeros) << c.gear_type;
    // The name comes from the file name in the path, without folder or extension.
    EXPECT_EQ(r.name, "Warm Lead");
    EXPECT_EQ(r.voicing, "linear");
    EXPECT_EQ(r.instrument, c.instrument);
    // The amp fields are neutral so that the capture shapes the sound: no drive and a low cut at
    // 15 Hz, the lowest the device goes.
    EXPECT_EQ(r.gain_db, 0.0);
    EXPECT_EQ(r.tight_hz, 15.0);
    EXPECT_EQ(r.push_db + r.sag + r.low_clean + r.target_rms, 0.0);
    EXPECT_TRUE(r.level_db >= -36.0 && r.level_db <= 36.0);  // levelled over the built-in phrase
    EXPECT_FALSE(r.report || r.target || r.learned);
    ASSERT_TRUE(r.nam);
    // The capture is carried whole, including the gear type as it was spelled.
    EXPECT_EQ(*r.nam, k);
  }
}

TEST(KavoriRig, AnEmbeddedStandardCaptureRoundTrips) {
  auto cap = kavori::nam::Capture::parse(fx::standard_wavenet(), "/caps/standard.nam");
  ASSERT_TRUE(cap) << cap.error();
  // Made from a small capture and then given the standard one: levelling it would render the
  // whole phrase through the network, which the document does not need.
  auto small = kavori::nam::Capture::parse(fx::linear(), "/caps/small.nam");
  Rig r = Rig::from_nam(*small, kGuitar, CabChoice::Auto);
  r.nam = *cap;
  const std::string text = r.to_state();
  // The weights travel inside the state text, so the document depends on no file on disk.
  EXPECT_GT(text.size(), 70000u);
  auto back = Rig::parse(text);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->nam);
  EXPECT_EQ(*back->nam, *cap);
  EXPECT_EQ(back->to_state(), text);

  // The embedded form with every text written and a null loudness reads the same.
  json j = json::parse(text);
  j["nam"]["version"] = "";
  j["nam"]["gear"] = "";
  j["nam"]["loudness"] = nullptr;
  auto wide = Rig::parse(j.dump());
  ASSERT_TRUE(wide && wide->nam);
  EXPECT_EQ(wide->nam->weights, cap->weights);
  EXPECT_FALSE(wide->nam->loudness);
}

// Order matters as much as the names, because callers address knobs by position: the render's knob
// array uses 0, 6 and 7, and the device takes ab as parameter 9. Inserting or moving an entry
// would silently redirect them.
TEST(KavoriRig, TheTenKnobs) {
  std::vector<std::string> names;
  for (const auto& p : kavori::kParams) names.push_back(std::string(p.name));
  EXPECT_EQ(names, (std::vector<std::string>{"gain", "bass", "mid", "treble", "presence", "tight", "cab_blend",
                                             "level_db", "input_db", "ab"}));
  EXPECT_EQ(kavori::kParams[6].def, 1.0);
  // The device clamps to this range, so a requested level of -30 plays as -24.
  EXPECT_EQ(kavori::kParams[7].min, -24.0);
  EXPECT_EQ(kavori::kParams[7].max, 12.0);
}

}  // namespace
