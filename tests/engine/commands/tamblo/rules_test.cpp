// The rules the drum commands share: pad references, pad and mic edits stored as overrides, the
// numbers and lists of their replies, and the kit search filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/commands/tamblo/edits.h"
#include "engine/commands/tamblo/filter.h"
#include "engine/commands/tamblo/lists.h"
#include "engine/commands/tamblo/numbers.h"
#include "engine/commands/tamblo/pad_refs.h"
#include "engine/commands/tamblo/value.h"
#include "engine/dsp/tamblo/params.h"

namespace {

namespace tb = dsp::tamblo;
namespace kit = tb::kit;
namespace lib = tb::library;
using commands::Json;
using tb::state::State;
using namespace commands::tamblo;

// A pad given only a note and a name has no settings of its own and no layers. The snare is built
// this way, so its kit values in the edit tests are the controls' own defaults.
kit::PadDef pad(uint8_t note, std::string name, kit::Settings settings = {}, std::vector<kit::LayerDef> layers = {}) {
  kit::PadDef p;
  p.note = note;
  p.name = std::move(name);
  p.settings = std::move(settings);
  p.layers = std::move(layers);
  return p;
}

// The velocity bounds are inclusive: 1 to 63 and 64 to 127 adjoin without overlap. The round
// robins stay default-built, as the tests look at nothing but their count.
kit::LayerDef layer(uint8_t lo, uint8_t hi, size_t rrs) {
  kit::LayerDef l;
  l.vel = {lo, hi};
  l.rr.resize(rrs);
  return l;
}

// "Demo": Kick (36) with a low-pass at 900 Hz and two velocity layers, Snare (38); two mics, the
// room mic muted by the first mix, which also raises the kit bus glue.
kit::Manifest demo() {
  kit::Manifest m;
  m.name = "Demo";
  m.mics = {"close", "room"};
  // The kick's setting uses the short key "lpf", while edits store "lowpass_hz". The edit test
  // relies on both reaching the same control.
  m.pads = {pad(36, "Kick", {{"lpf", 900}}, {layer(1, 63, 2), layer(64, 127, 3)}), pad(38, "Snare")};
  // Three decimals on purpose: replies show -3.46, while an edit has to match the unrounded -3.456
  // to count as the kit's level.
  m.mix = {{"close", {{"level_db", -3.456}}}};
  // As the first mix, "Full" is in force for a fresh State, so its mute and glue count as kit
  // values that the user's own edits are measured against.
  kit::MixDef full{"Full", "everything open", {}, {{"room", {{"mute", 1}}}}, {{"glue", 0.5}}};
  m.mixes = {full, kit::MixDef{"Dry", "", {}, {}, {}}};
  return m;
}

// The reader the pad command uses.
util::Result<double> read(const Json& v, std::string_view key, size_t, double present) {
  // Passing the present value on is what makes signed texts such as "+2" relative. The unnamed
  // index is not used.
  return value_of(v, key, present);
}

// Halves move away from zero: 0.125 gives 12.5 hundredths and becomes 0.13. The literal 1.005 is
// stored slightly below its written value, so it becomes 1.0. 1e308 is finite, but scaling it by
// 100 overflows, so it is written as null like the infinities.
TEST(DrumReplyNumbers, RoundHalvesAwayFromZeroAndWriteNonFiniteAsNull) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    Json two;
  } cases[] = {{0.125, 0.13}, {-0.125, -0.13}, {1.005, 1.0}, {-3.456, -3.46}, {2.0, 2.0}, {1e308, nullptr},
               {std::nan(""), nullptr}, {inf, nullptr}, {-inf, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(two_decimals(c.in), c.two) << c.in;
  EXPECT_EQ(one_decimal(1572864.0 / 1048576.0), 1.5);
  // 52428 / 1048576 is about 0.049999, just under the half step, so it drops to 0.0, whereas 0.05
  // itself goes up to 0.1.
  EXPECT_EQ(one_decimal(52428.0 / 1048576.0), 0.0);
  EXPECT_EQ(one_decimal(0.05), 0.1);
  EXPECT_EQ(one_decimal(-0.25), -0.3);
  EXPECT_EQ(one_decimal(std::nan("")), nullptr);
}

TEST(DrumPadReferences, TextsAllAndResolution) {
  const kit::Manifest m = demo();
  // Strings and non-negative integers become texts, in their order and with their case kept. 36.0
  // and 3.6e1 are dropped although they equal 36, because the parser stores them as floating-point
  // numbers.
  const auto texts = pad_texts(Json::parse(R"([36, "snare", -1, true, "All", 36.0, 3.6e1, 36.5, null, [1], {"a": 1}])"));
  EXPECT_EQ(texts, (std::vector<std::string>{"36", "snare", "All"}));
  EXPECT_TRUE(names_all(texts));
  // One "All" in any case outweighs the references beside it: the result is the kit's pads in kit
  // order, each once, although 36 and "snare" are named too.
  auto all = pad_notes(m, texts);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(*all, (std::vector<uint8_t>{36, 38}));
  // A bare string is not a list, so it yields no references instead of one.
  EXPECT_TRUE(pad_texts(Json("36")).empty());

  // "38" resolves as a note number, yet one unknown name fails the whole call. The error names the
  // culprit and lists the pads that exist.
  auto missing = pad_notes(m, pad_texts(Json::parse(R"(["38", "cowbell2"])")));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no pad 'cowbell2' in Demo. Pads: Kick (36), Snare (38)");

  // Names match in any case, and duplicates stay in the order given: "kick" and "36" are the same
  // pad and yield 36 twice. A caller that edits per entry therefore edits that pad twice.
  auto twice = pad_notes(m, {"kick", "36", "Snare"});
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(*twice, (std::vector<uint8_t>{36, 36, 38}));
  EXPECT_FALSE(names_all({"al", "alll"}));
}

TEST(DrumValues, NumbersBooleansAndTextsWithUnitsAndRelativeForms) {
  // A leading sign in a text makes it relative to the present value: " +2 dB " on 3 gives 5, and
  // "-1.5" on 4 gives 2.5. Unsigned texts, numbers and booleans replace it, so "12 ms" on 3 gives
  // 12. Blanks and a trailing unit are ignored.
  const struct {
    Json in;
    double present;
    double want;
  } ok[] = {{" +2 dB ", 3, 5},  {"-1.5", 0, -1.5}, {"-1.5", 4, 2.5}, {"12 ms", 3, 12}, {"++2", 1, 3},
            {true, 9, 1},       {false, 9, 0},     {2.5, 9, 2.5},   {"3", 7, 3},      {"1e3Hz", 0, 1000}};
  for (const auto& c : ok) {
    auto v = value_of(c.in, "tune_st", c.present);
    ASSERT_TRUE(v) << c.in << ": " << v.error();
    EXPECT_EQ(*v, c.want) << c.in;
  }
  EXPECT_EQ(value_of("abc", "level_db", 0).error(), "level_db: 'abc' is not a number (use 3, \"+2\" or \"-1.5\")");
  // A decimal comma refuses the whole text; it is not read as 1 with a trailing unit.
  EXPECT_EQ(value_of("1,5", "level_db", 0).error(), "level_db: '1,5' is not a number (use 3, \"+2\" or \"-1.5\")");
  // Null and arrays have no text to quote, so they get the shorter message.
  EXPECT_EQ(value_of(nullptr, "level_db", 0).error(), "level_db: give a number");
  EXPECT_EQ(value_of(Json::array(), "pan", 0).error(), "pan: give a number");
}

// Pad edits keep the state sparse: an override exists only while it differs from the kit value,
// and a pad whose last override goes loses its entry too. The returned optional holds an error
// text, so an empty one means success.
TEST(DrumPadEdits, StoredAgainstTheKitValueAndRelativeToThePresentOne) {
  const kit::Manifest m = demo();
  State s;
  const tb::Base b = tb::base(s, m);
  using namespace tb::pad_row;

  // The kick's kit value is 900: nothing is stored there; the snare gets its override.
  for (uint8_t note : {36, 38}) ASSERT_FALSE(edit_pad(s, b, note, Json{{"LPF", 900}}, false, read));
  EXPECT_FALSE(s.pads.contains(36));
  // "LPF" is an alias matched in any case; the override is stored under the control's full name.
  EXPECT_EQ(s.pads.at(38).at("lowpass_hz"), 900.0);
  ASSERT_FALSE(edit_pad(s, b, 38, Json{{"lowpass_hz", 20000}}, false, read));
  EXPECT_FALSE(s.pads.contains(38));  // back at the kit value: the override goes

  // Written straight into the state to give the relative edit a known start: 3 + 2 = 5.
  s.pads[38]["tune_st"] = 3;
  ASSERT_FALSE(edit_pad(s, b, 38, Json{{"tune", "+2"}, {"mute", 0.6}}, false, read));
  EXPECT_EQ(s.pads.at(38).at("tune_st"), 5.0);
  // Mute is a switch, so 0.6 is stored as 1.
  EXPECT_EQ(s.pads.at(38).at("mute"), 1.0);
  EXPECT_EQ(present_pad(s, b, 38, tune_st), 5.0);
  // A pad named twice is edited twice.
  ASSERT_FALSE(edit_pad(s, b, 38, Json{{"tune", "+2"}}, false, read));
  EXPECT_EQ(s.pads.at(38).at("tune_st"), 7.0);

  // With the flag set, the pad's earlier overrides are cleared first: tune 7 and mute 1 are gone
  // and pan is left alone.
  ASSERT_FALSE(edit_pad(s, b, 38, Json{{"pan", 0.5}}, true, read));
  EXPECT_EQ(s.pads.at(38), (tb::state::Overrides{{"pan", 0.5}}));

  // Keys go in byte order: "decay" is stored before "zzz" fails.
  const auto e = edit_pad(s, b, 36, Json{{"decay", 100}, {"zzz", 1}}, false, read);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, "pads have no control 'zzz'. Controls: " + pad_row_names());
  EXPECT_EQ(s.pads.at(36).at("decay_ms"), 100.0);
  // The error quotes the key as the user typed it, "tune", not the stored name "tune_st".
  EXPECT_EQ(*edit_pad(s, b, 36, Json{{"tune", "abc"}}, false, read),
            "tune: 'abc' is not a number (use 3, \"+2\" or \"-1.5\")");
  EXPECT_EQ(pad_row_names().substr(0, 24), "level_db, pan, tune_st, ");
}

TEST(DrumMicEdits, TypedValuesAndTheMicList) {
  const kit::Manifest m = demo();
  State s;
  const tb::Base b = tb::base(s, m);

  // An untouched state already shows the kit's level and the first mix's mute.
  Json list = mic_list(m, b, s);
  EXPECT_EQ(list.dump(),
            R"([{"level_db":-3.46,"mic":"close","mute":false,"pan":0.0},{"level_db":0.0,"mic":"room","mute":true,"pan":0.0}])");

  // Mic values must have the control's own JSON type. The text "-3" and the boolean pan are
  // skipped without an error, and the relative texts of pads do not apply here. Unmuting is stored
  // as 0 because it differs from the mix's mute.
  edit_mic(s, b, "room", Json{{"mute", false}, {"level_db", "-3"}, {"pan", true}});
  EXPECT_EQ(s.mics.at("room"), (tb::state::Overrides{{"mute", 0.0}}));
  edit_mic(s, b, "close", Json{{"level_db", -3.456}, {"pan", 0.3}});
  EXPECT_EQ(s.mics.at("close"), (tb::state::Overrides{{"pan", 0.3}}));  // the level is the kit's
  edit_mic(s, b, "close", Json{{"Level_db", 5}, {"gain", 5}});           // no aliases
  EXPECT_EQ(s.mics.at("close"), (tb::state::Overrides{{"pan", 0.3}}));

  list = mic_list(m, b, s);
  EXPECT_EQ(list[1]["mute"], false);  // muted by the mix, unmuted by the user
  EXPECT_EQ(list[0]["pan"], 0.3);
}

TEST(DrumReplyLists, LayersMixesAndKitSettings) {
  kit::Manifest m = demo();
  // Three answers to tell apart: a pad with layers lists them, a pad without any gives an empty
  // array, and a note with no pad gives null.
  EXPECT_EQ(layer_list(m, 36).dump(), R"([{"round_robins":2,"vel":[1,63]},{"round_robins":3,"vel":[64,127]}])");
  EXPECT_EQ(layer_list(m, 38), Json::array());
  EXPECT_EQ(layer_list(m, 40), nullptr);
  EXPECT_EQ(mix_list(m).dump(), R"([{"about":"everything open","name":"Full"},{"about":"","name":"Dry"}])");

  State s;
  // The mix's glue is added to the parameter: 0.2 + 0.5 = 0.7. In raw mode the mix is left out and
  // 0.2 remains.
  const dsp::ParamMap params{{"glue", 0.2}};
  Json settings = kit_settings(tb::base(s, m), params);
  EXPECT_EQ(settings.size(), tb::kKitRows);
  for (const auto& row : tb::KIT_PARAMS) EXPECT_TRUE(settings.contains(std::string(row.name))) << row.name;
  EXPECT_EQ(settings["glue"], 0.7);
  s.raw = true;
  EXPECT_EQ(kit_settings(tb::base(s, m), params)["glue"], 0.2);

  m.mixes.clear();
  EXPECT_EQ(mix_list(m).dump(), "[]");
}

TEST(DrumReplyLists, RunningInstallsAndKitsInMemory) {
  lib::InstallStatus done, failed, running;
  done.id = "a-done";
  done.stage = lib::kDone;
  failed.id = "b-failed";
  failed.stage = lib::kFailed;
  failed.error = "download failed";
  running.id = "c-run";
  running.bytes = 10;
  running.total = 100;
  const std::vector<lib::InstallStatus> statuses{done, failed, running};
  const Json list = installing_list(statuses);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "b-failed");
  EXPECT_EQ(list[0]["error"], "download failed");
  // A missing path stays in the entry as null, so readers can count on the key.
  EXPECT_EQ(list[0]["path"], nullptr);
  EXPECT_EQ(list[1]["id"], "c-run");
  EXPECT_EQ(list[1]["bytes"], 10);

  // The library's own map: a finished install is left out, a failed one is listed.
  lib::update_status("rules-done", "Done", [](lib::InstallStatus& s) { s.stage = lib::kDone; });
  lib::update_status("rules-failed", "Failed", [](lib::InstallStatus& s) { s.stage = lib::kFailed; });
  bool saw_failed = false;
  // The library's map is shared by the whole process and may hold other entries, so the loop looks
  // for its own ids and does not check the size.
  for (const Json& e : installing_list()) {
    EXPECT_NE(e["id"], "rules-done");
    saw_failed = saw_failed || e["id"] == "rules-failed";
  }
  EXPECT_TRUE(saw_failed);

  const std::vector<tb::kit::ReportRow> rows{{"Demo", 1572864, 2}, {"Tiny", 52428, 1}, {"Big (loading)", 0, 0}};
  // The raw string needs the J delimiter: the text contains a closing parenthesis followed by a
  // quote, after "loading", which would end a plain raw string early.
  EXPECT_EQ(in_memory_list(rows).dump(),
            R"J([{"kit":"Demo","mb":1.5,"users":2},{"kit":"Tiny","mb":0.0,"users":1},{"kit":"Big (loading)","mb":0.0,"users":0}])J");
  EXPECT_TRUE(in_memory_list().is_array());
}

lib::KitInfo kit_info(std::string name, std::string category, std::vector<std::string> tags, bool user) {
  lib::KitInfo k;
  // Must come before the name is moved from, or the id would lose it.
  k.id = "id-" + name;
  k.name = std::move(name);
  k.category = std::move(category);
  k.tags = std::move(tags);
  k.user = user;
  return k;
}

TEST(DrumKitSearch, QueryWordsAndCategories) {
  const lib::KitInfo brushes = kit_info("Snare Kit", "acoustic", {"brushes", "soft"}, false);
  // The query is split at blanks, and every word must occur somewhere in the kit's texts, as a
  // part of a word if need be: "snare" is in the name, "brush" in the tag "brushes".
  EXPECT_TRUE(Filter::of("snare brush", std::nullopt).passes(brushes));
  EXPECT_TRUE(Filter::of("  SNARE\tBrush  ", std::nullopt).passes(brushes));
  EXPECT_FALSE(Filter::of("snare jazz", std::nullopt).passes(brushes));
  lib::KitInfo jazzy = brushes;
  jazzy.about = "for jazz trios";
  EXPECT_TRUE(Filter::of("snare jazz", std::nullopt).passes(jazzy));
  EXPECT_TRUE(Filter::of("", std::nullopt).passes(brushes));
  EXPECT_TRUE(Filter::of("id-snare", std::nullopt).passes(brushes));
  EXPECT_FALSE(Filter::of("brushes soft", std::nullopt).passes(kit_info("Other", "acoustic", {"brushes"}, false)));
  EXPECT_FALSE(Filter::of("brushessoft", std::nullopt).passes(brushes));  // tags joined by blanks

  const lib::KitInfo mine = kit_info("Mine", "acoustic", {}, true);
  const lib::KitInfo labelled = kit_info("Labelled", "user", {}, false);
  // "user" matches in two ways: by the kit's user flag or by a category of that name. A user's kit
  // is still found under its own category as well.
  const Filter user = Filter::of("", "USER");
  EXPECT_TRUE(user.passes(mine));
  EXPECT_TRUE(user.passes(labelled));
  EXPECT_FALSE(user.passes(brushes));
  EXPECT_TRUE(Filter::of("", "Acoustic").passes(mine));
  EXPECT_FALSE(Filter::of("", "electronic").passes(mine));

  lib::PackInfo pack;
  pack.id = "boom-room";
  pack.name = "Boom Room";
  pack.category = "Acoustic";
  pack.tags = {"Vintage"};
  EXPECT_TRUE(Filter::of("", "Acoustic").passes(pack));
  EXPECT_TRUE(Filter::of("", "acoustic").passes(pack));
  EXPECT_FALSE(Filter::of("", "user").passes(pack));
  EXPECT_TRUE(Filter::of("vintage room", std::nullopt).passes(pack));
  // The query word has to lie within the text, not the other way round: "rooms" is longer than
  // "room" and fails.
  EXPECT_FALSE(Filter::of("vintage rooms", std::nullopt).passes(pack));
}

}  // namespace
