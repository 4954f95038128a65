// "lumare_set" on a device model (every argument's texts, clamps and errors, the state it writes)
// and the audition handler against a link whose cues the test reads back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/commands/lumare/handler.h"
#include "engine/lumare/library.h"
#include "engine/lumare/setup.h"
#include "engine/lumare/state.h"

namespace {

using commands::Json;
using commands::Outcome;
using lumare::proc::Cue;

model::Plugin chord_model() {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "lumare";
  return m;
}

// Edits are made in the caller's model, and a success returns the model's new description.
Outcome set(model::Plugin& m, const Json& args) { return commands::lumare::plugin_command("lumare_set", args, m); }

// A model without state parses to the default State, so tests can compare fields without caring
// how the text is written.
lumare::State state_of(const model::Plugin& m) {
  return lumare::State::parse(m.state ? std::optional<std::string_view>(*m.state) : std::nullopt);
}

TEST(LumareSet, NotMineMatchSongKeyAndTheEmptyEdit) {
  model::Plugin other = chord_model();
  // Both the device id and, below, the command name are matched with exact case.
  other.device_id = "Lumare";
  EXPECT_TRUE(set(other, Json::object()).is_not_mine());
  model::Plugin m = chord_model();
  EXPECT_TRUE(commands::lumare::plugin_command("lumare_Set", Json::object(), m).is_not_mine());
  // The refusal comes before the set is applied, so neither params nor state is touched although
  // "Gospel" was given too.
  const Outcome k = set(m, {{"match_song_key", true}, {"set", "Gospel"}});
  ASSERT_TRUE(k.is_error());
  EXPECT_EQ(k.error, "matching the song's key happens in Kestrune, the free DAW");
  EXPECT_TRUE(m.params.empty());
  EXPECT_FALSE(m.state);
  for (const Json& args : {Json::object(), Json(5), Json{{"match_song_key", false}}}) {
    model::Plugin e = chord_model();
    // Even an edit that changes nothing writes the state back. Text that does not parse reads as
    // the default State, so "not json" is replaced by the encoded default.
    e.state = "not json";
    const Outcome o = set(e, args);
    ASSERT_TRUE(o.is_value()) << args;
    EXPECT_TRUE(e.params.empty()) << args;
    EXPECT_EQ(e.state, lumare::State{}.encode()) << args;
    EXPECT_EQ(o.value["set"], "Deep House");
  }
}

TEST(LumareSet, EveryArgumentWritesItsRowOrFailsWithItsText) {
  struct Case {
    Json args;
    std::vector<std::pair<std::string, double>> rows;  // expected values afterwards
    std::string error;                                 // empty: success
  };
  // A set alone also writes its own key and scale (A dorian: 9 and 4); a key given beside it wins,
  // and the scale stays. "Bbm" sets the scale as well, "Bb" only the key. Numbers out of range are
  // limited, such as register 200 to 84. "1/8T" is two thirds of half a beat, 1/3. Unknown words
  // fail for most arguments, but layout and mode fall back to 0, and " pads" does so because its
  // space is not trimmed. "?" stands for a failure whose text is not compared.
  const std::vector<Case> cases = {
      {{{"set", "Deep House"}}, {{"key", 9}, {"scale", 4}}, ""},
      {{{"set", "Deep House"}, {"key", "C"}}, {{"key", 0}, {"scale", 4}}, ""},
      {{{"key", "Bb"}}, {{"key", 10}}, ""},
      {{{"key", "Bbm"}}, {{"key", 10}, {"scale", 1}}, ""},
      {{{"key", "H"}}, {}, "?"},
      {{{"top", "0"}}, {}, "top is any, root, 3, 5, 7 or 9"},
      {{{"top", true}}, {{"top", 0}}, ""},
      {{{"top", "Root"}}, {{"top", 1}}, ""},
      {{{"register", "60"}}, {{"register", 60}}, ""},
      {{{"register", "C4"}}, {}, "register is a MIDI note or low / mid / high"},
      {{{"register", nullptr}}, {{"register", 0}}, ""},
      {{{"register", 200}}, {{"register", 84}}, ""},
      {{{"voices", 9}}, {{"voices", 6}}, ""},
      {{{"bass", -5}}, {{"bass", -1}}, ""},
      {{{"voicing", "Drop 3"}}, {{"voicing", 5}}, ""},
      {{{"voicing", "drop-2"}}, {{"voicing", 4}}, ""},
      {{{"voicing", "wide"}}, {}, "voicing is one of producer, close, open, spread, drop2, drop3, shell, quartal"},
      {{{"arp", "Up-Down"}}, {{"arp", 3}}, ""},
      {{{"arp", nullptr}}, {{"arp", 0}}, ""},
      {{{"arp", true}}, {{"arp", 1}}, ""},
      {{{"arp", "sideways"}}, {}, "arp is off, up, down, updown, random, chord or pattern"},
      {{{"arp_rate", "1/8T"}}, {{"arp_rate", 1.0 / 3.0}}, ""},
      {{{"arp_rate", "0.5"}}, {{"arp_rate", 0.5}}, ""},
      {{{"arp_rate", true}}, {}, "arp_rate is beats or a note value like 1/16"},
      {{{"arp_rate", 8}}, {{"arp_rate", 2}}, ""},
      {{{"arp_pattern", "Deep stab"}}, {{"arp_pattern", 6}}, ""},
      {{{"arp_pattern", "polka"}},
       {},
       "arp_pattern is one of whole, half, quarters, eighths, pulse, offbeat, stab, garage, gospel, lazy, comp, afro, "
       "piano, funk, twofour, bossa, anthem, neo, push, church"},
      {{{"layout", " pads"}}, {{"layout", 0}}, ""},
      {{{"layout", "keyboard"}}, {{"layout", 0}}, ""},
      {{{"layout", "PADS"}}, {{"layout", 1}}, ""},
      {{{"outside", "pass through"}}, {{"outside", 1}}, ""},
      {{{"outside", "Scale-Lock"}}, {{"outside", 2}}, ""},
      {{{"outside", "thru"}}, {}, "outside is chords_only, pass or scale_lock"},
      {{{"mode", "Scale lock"}}, {{"mode", 1}}, ""},
      {{{"mode", "melody"}}, {{"mode", 0}}, ""},
      {{{"scale", "Harmonic"}}, {{"scale", 2}}, ""},
      {{{"scale", "zz"}}, {}, "unknown scale 'zz'"},
      {{{"strum", "DOWN"}, {"latch", true}, {"lead", false}}, {{"strum_dir", 1}, {"latch", 1}, {"lead", 0}}, ""},
      {{{"set", "zzz-none"}}, {}, "?"},
  };
  for (const Case& c : cases) {
    // A fresh model for each case, so a row found afterwards was written by this edit and not by
    // an earlier one.
    model::Plugin m = chord_model();
    const Outcome o = set(m, c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(o.is_value()) << c.args << " " << o.error;
    } else {
      ASSERT_TRUE(o.is_error()) << c.args;
      if (c.error != "?") EXPECT_EQ(o.error, c.error) << c.args;
      EXPECT_FALSE(m.state) << c.args;  // the state text is left as it was
      continue;
    }
    for (const auto& [name, v] : c.rows) {
      // The row must exist before it is read, because at() throws on a missing key.
      ASSERT_TRUE(m.params.count(name)) << c.args << " " << name;
      EXPECT_DOUBLE_EQ(m.params.at(name), v) << c.args << " " << name;
    }
  }
}

TEST(LumareSet, SetKeyAndChordsWriteTheState) {
  model::Plugin m = chord_model();
  m.state = R"({"set":"gospel","tonic":"C","custom":["I"]})";
  // Choosing a set replaces the whole state: the id and the tonic become those of the new set, and
  // the custom chords of the old one are cleared.
  ASSERT_TRUE(set(m, {{"set", "Deep House"}}).is_value());
  EXPECT_EQ(state_of(m), (lumare::State{"deep-house", "A", {}}));
  // A numeric key is not read as a key name, so the row holds 9, the A of the set, and not 5.
  ASSERT_TRUE(set(m, {{"key", 5}, {"set", "Deep House"}}).is_value());  // the key row stays
  EXPECT_EQ(m.params.at("key"), 9);
  // A blank key is skipped without an error, and the tonic stays.
  ASSERT_TRUE(set(m, {{"key", "  "}}).is_value());
  EXPECT_EQ(state_of(m).tonic, "A");
  // Each chord keeps its position: the blank and the number leave slots 1 and 2 empty, and the
  // list is filled up to 12, which gives 10 empty slots.
  ASSERT_TRUE(set(m, {{"chords", {"Am", " ", 5, "G7"}}}).is_value());
  const auto custom = state_of(m).custom;
  ASSERT_EQ(custom.size(), 12u);
  EXPECT_TRUE(custom[0] && custom[3]);
  EXPECT_EQ(std::count(custom.begin(), custom.end(), std::nullopt), 10);
  Json many = Json::array();
  // Two more than the state holds; the extra chords are dropped without an error.
  for (int i = 0; i < 14; ++i) many.push_back("Dm");
  ASSERT_TRUE(set(m, {{"chords", many}}).is_value());
  EXPECT_EQ(state_of(m).custom.size(), 12u);
  // An empty list is not the same as no list: it clears all 12 slots.
  ASSERT_TRUE(set(m, {{"chords", Json::array()}}).is_value());
  EXPECT_EQ(state_of(m).custom, std::vector<std::optional<std::string>>(12));
  // A later failing argument leaves the earlier writes in the model it was given.
  const auto before = m.state;
  // Velocity is written before strum is read and is not rolled back, while the state stays as it
  // was. A caller that needs all or nothing must pass in a copy.
  const Outcome o = set(m, {{"velocity", 2}, {"strum", "sideways"}});
  ASSERT_TRUE(o.is_error());
  EXPECT_EQ(o.error, "strum is up, down or alternate");
  EXPECT_EQ(m.params.at("velocity"), 2);
  EXPECT_EQ(m.state, before);
}

// Every cue waiting on the link.
std::vector<Cue> cues(lumare::proc::Link& link) {
  // Taking removes the cues from the link. Each block below has to drain it, or its cues would be
  // counted in the next one.
  std::vector<Cue> out;
  Cue c;
  while (link.take(c)) out.push_back(c);
  return out;
}

TEST(LumareAudition, SlotsChordsProgressionsAndTheirErrors) {
  lumare::proc::Link link({});
  // The model is const: an audition reads the key and the set from it but changes nothing there.
  const model::Plugin m = chord_model();
  auto run = [&](const Json& args) { return commands::lumare::audition(link, m, args); };
  {
    // Stop wins over everything beside it: the slot is ignored and only one cue is sent.
    const Outcome o = run({{"stop", true}, {"slot", 3}});
    EXPECT_EQ(o.value, (Json{{"stopped", true}}));
    const auto c = cues(link);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, Cue::Kind::Stop);
  }
  // Slots round to the nearest (2.5 to 3) and are limited to the 24 that exist, 0 to 23.
  for (auto [given, want] : std::vector<std::pair<double, int>>{{2.5, 3}, {-4, 0}, {40, 23}}) {
    EXPECT_EQ(run({{"slot", given}}).value, (Json{{"slot", want}, {"on", true}}));
    const auto c = cues(link);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, Cue::Kind::Slot);
    EXPECT_EQ(c[0].slot, want);
  }
  // The lower limit is 1 because in MIDI a note-on with velocity 0 means note off.
  for (auto [given, want] : std::vector<std::pair<double, int>>{{0, 1}, {300, 127}}) {
    run({{"slot", 1}, {"velocity", given}});
    EXPECT_EQ(cues(link)[0].velocity, want);
  }
  {
    const Outcome o = run({{"chord", "Am7"}, {"on", false}});
    EXPECT_EQ(o.value, (Json{{"chord", "Am7"}, {"on", false}}));
    const auto c = cues(link);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, Cue::Kind::Chord);
    EXPECT_FALSE(c[0].on);
  }
  EXPECT_EQ(run({{"progression", "zzz"}}).error, "no progression 'zzz'");
  EXPECT_EQ(run(Json::object()).error, "give slot, chord, progression or chords");
  EXPECT_EQ(run(Json(3)).error, "give slot, chord, progression or chords");
  {
    // The reply names all 40 chords, but only the first 32 are sent: Stop, 32 steps and Play make
    // 34 cues, and 32 chords of 4 beats give 128.
    Json forty = Json::array();
    for (int i = 0; i < 40; ++i) forty.push_back(i % 2 ? "Dm7" : "G7");
    const Outcome o = run({{"chords", forty}});
    ASSERT_TRUE(o.is_value());
    EXPECT_EQ(o.value["playing"].size(), 40u);
    EXPECT_EQ(o.value["beats"], 128.0);
    const auto c = cues(link);
    ASSERT_EQ(c.size(), 34u);
    EXPECT_EQ(c.front().kind, Cue::Kind::Stop);
    EXPECT_EQ(c.back().kind, Cue::Kind::Play);
    EXPECT_EQ(c[1].kind, Cue::Kind::Step);
    // The second step starts after the first one's 4 beats, and its length of 3.95 leaves a short
    // gap before the next chord.
    EXPECT_EQ(c[2].start, 4.0f);
    EXPECT_EQ(c[2].length, 3.95f);
  }
  {
    const Outcome o = run({{"chords", Json::array()}});
    EXPECT_EQ(o.value, (Json{{"playing", Json::array()}, {"beats", 0.0}}));
    const auto c = cues(link);
    // Without steps only the two framing cues remain.
    ASSERT_EQ(c.size(), 2u);
  }
  // All the chords are read before anything is sent, so one unreadable name holds back even the
  // leading Stop.
  EXPECT_TRUE(run({{"chords", {"Am", "Q#z!"}}}).is_error());
  EXPECT_TRUE(cues(link).empty());
  {
    // One request reads at most 256 elements: an unreadable one past them is never parsed.
    Json many = Json::array();
    for (int i = 0; i < 300; ++i) many.push_back(i == 280 ? "Q#z!" : "Am");
    const Outcome o = run({{"chords", many}});
    ASSERT_TRUE(o.is_value()) << o.error;
    EXPECT_EQ(o.value["playing"].size(), 256u);
    EXPECT_EQ(cues(link).size(), 34u);
  }
  {
    const Outcome o = run({{"progression", "Canon"}});
    ASSERT_TRUE(o.is_value()) << o.error;
    const lumare::library::ProgDef* canon = lumare::library::find_progression("Canon");
    ASSERT_TRUE(canon);
    // The expected chords are the progression moved to the key of an untouched model, which is the
    // model the audition was given.
    const auto want = canon->in_key(lumare::fit_key(canon->key.scale, lumare::key_of({}, lumare::State{})));
    const auto c = cues(link);
    ASSERT_EQ(c.size(), std::min<size_t>(want.size(), 32) + 2);
    // Cue 0 is the Stop, so step i is at i + 1. Adding 2 on the left avoids subtracting from an
    // unsigned size.
    for (size_t i = 0; i + 2 < c.size(); ++i) {
      const lumare::voicing::Chord rt = want[i].first.rt();
      EXPECT_EQ(c[i + 1].chord.root, rt.root) << i;
      EXPECT_EQ(c[i + 1].chord.count, rt.count) << i;
      EXPECT_EQ(o.value["playing"][i], want[i].first.name()) << i;
    }
  }
}

}  // namespace
