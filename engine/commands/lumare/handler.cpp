/*
 * Edits the chord device from readable words and plays chords through a running instance.
 * plugin_command parses the model's state, has apply_set write the parameters and the state copy,
 * stores the encoded state and answers with describe. apply_set works in a fixed order because
 * later entries build on earlier ones: the key must be settled before custom chords are turned
 * into Roman numerals. audition leaves the model alone; it resolves the request to a slot, a chord
 * or a timed list and sends that to the link as cues.
 */
#include "engine/commands/lumare/handler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "engine/commands/args.h"
#include "engine/commands/lumare/describe.h"
#include "engine/lumare/library.h"
#include "engine/lumare/params.h"
#include "engine/lumare/proc/lumare.h"
#include "engine/lumare/roman.h"
#include "engine/lumare/setup.h"
#include "engine/lumare/suggest.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace commands::lumare {

namespace {

namespace lm = ::lumare;

// Takes any range whose items can be appended to a string, so the same helper lists set names,
// style names and rhythm ids in the error texts.
std::string joined(auto&& items) {
  std::string out;
  for (const auto& i : items) {
    if (!out.empty()) out += ", ";
    out += i;
  }
  return out;
}

// The row's value clamped to its range, stored under its name.
void write(dsp::ParamMap& map, size_t row, double v) {
  // The row picks both the limits and the name to store under. NaN becomes the minimum, because
  // std::clamp would hand it through unchanged and it would end up in the model.
  const dsp::ParamSpec& r = lm::PARAMS[row];
  map.insert_or_assign(std::string(r.name), v == v ? std::clamp(v, r.min, r.max) : r.min);
}

// A whole text read as a finite decimal number.
std::optional<double> decimal(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // The whole text must be used up: "1/16" stops at the slash and gives nothing, which lets
  // arp_rate try it as a note value next. from_chars also reads "inf" and "nan", so the finite
  // test is needed.
  if (ec != std::errc{} || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string trimmed_lower(std::string_view text) { return util::ascii_lower(utf8::trim(text)); }

std::string without(std::string text, std::string_view chars) {
  std::erase_if(text, [&](char c) { return chars.find(c) != std::string_view::npos; });
  return text;
}

// The index is the value stored for the arp parameter, and describe prints it through a table in
// the same order.
constexpr std::array<std::string_view, 7> kArpNames = {"off", "up", "down", "updown", "random", "chord", "pattern"};

// Null when the entry is missing. The pointer leads into args, so it is valid only as long as args
// is neither changed nor destroyed.
const Json* entry(const Json& args, const char* key) {
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

// The optional inside the result separates "no key given" from "bad key": apply_set then keeps the
// key it has and audition falls back to the model's key, while a parse error ends both.
util::Result<std::optional<lm::theory::Key>> key_arg(const Json& args, std::string_view name) {
  if (!args.is_object()) return std::optional<lm::theory::Key>{};
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::optional<lm::theory::Key>{};
  const std::string& text = it->get_ref<const std::string&>();
  if (utf8::trim(text).empty()) return std::optional<lm::theory::Key>{};
  auto key = lm::theory::Key::parse(text);
  if (!key) return util::err(key.error());
  return std::optional<lm::theory::Key>(*key);
}

util::Result<int> style_arg(std::string_view text) {
  const std::string_view t = utf8::trim(text);
  for (size_t i = 0; i < lm::library::STYLE_NAMES.size(); ++i)
    if (util::eq_ignore_ascii_case(lm::library::STYLE_NAMES[i], t)) return int(i);
  // Second try for spellings with dashes or spaces: "Drop-2" matches nothing as written, but
  // squeezed to "drop2" it does. This comparison is exact, so it relies on the names in the table
  // being lower case.
  const std::string squeezed = without(util::ascii_lower(t), "- ");
  for (size_t i = 0; i < lm::library::STYLE_NAMES.size(); ++i)
    if (lm::library::STYLE_NAMES[i] == squeezed) return int(i);
  return util::err("voicing is one of " + joined(lm::library::STYLE_NAMES));
}

// Returns nothing on success and the error text otherwise. Entries that are missing leave their
// parameter as it is. An entry of the wrong type is mostly ignored too, but resets top, register
// and arp to 0 and is an error for arp_rate.
std::optional<std::string> apply_set(const Json& args, dsp::ParamMap& map, lm::State& state) {
  using namespace lm;
  if (!args.is_object()) return std::nullopt;
  // 1 set
  if (const Json* v = entry(args, "set"); v && v->is_string()) {
    const std::string& text = v->get_ref<const std::string&>();
    const library::SetDef* set = library::find_set(text);
    if (!set) {
      std::vector<std::string> names;
      for (const library::SetDef& s : library::sets()) names.push_back(s.name);
      return "no set '" + text + "'. Sets: " + joined(names);
    }
    state.set = library::slug(set->name);
    // Custom chords belong to the set they were entered over, so choosing a set drops them; a
    // "chords" entry in the same request is applied last and survives.
    state.custom.clear();
    write(map, P_SCALE, set->key.scale);
    // A key entry in the request takes precedence over the set's tonic. The set's scale is written
    // either way, and the key and scale steps below may replace it.
    if (!args.contains("key")) {
      write(map, P_KEY, set->key.tonic.pc());
      state.tonic = set->key.tonic.name();
    }
  }
  // 2 key
  {
    auto key = key_arg(args, "key");
    if (!key) return key.error();
    if (*key) {
      const theory::Key& k = **key;
      write(map, P_KEY, k.tonic.pc());
      state.tonic = k.tonic.name();
      // Text longer than the tonic's name must also name a scale: "A" moves the tonic and keeps
      // the scale in force, while "A minor" writes both. Reading args["key"] is fine here because
      // key_arg returned a key, which proves the entry is a string.
      if (utf8::trim(args["key"].get_ref<const std::string&>()).size() > k.tonic.name().size())
        write(map, P_SCALE, k.scale);
    }
  }
  // 3 scale
  if (const Json* v = entry(args, "scale"); v && v->is_string()) {
    // Runs after set and key, so an explicit scale wins over the one either of them brought.
    const std::string& text = v->get_ref<const std::string&>();
    auto s = theory::scale_index(text);
    if (!s) return "unknown scale '" + text + "'";
    write(map, P_SCALE, *s);
  }
  // 4 voicing
  if (const Json* v = entry(args, "voicing"); v && v->is_string()) {
    auto s = style_arg(v->get_ref<const std::string&>());
    if (!s) return s.error();
    write(map, P_VOICING, *s);
  }
  // Anything but a number is skipped silently; write clamps the rest to the row's range.
  auto number = [&](const char* key, size_t row) {
    if (const Json* v = entry(args, key); v && v->is_number()) write(map, row, v->get<double>());
  };
  number("voices", P_VOICES);
  number("bass", P_BASS);
  // 7 top
  if (const Json* v = entry(args, "top")) {
    // The stored value is the chord degree itself, with 0 for any. Words map to it, so "Third"
    // gives 3; null and other types reset it to 0.
    if (v->is_number()) {
      write(map, P_TOP, v->get<double>());
    } else if (v->is_string()) {
      const std::string t = trimmed_lower(v->get_ref<const std::string&>());
      int top = -1;
      if (t.empty() || t == "any" || t == "auto") top = 0;
      else if (t == "1" || t == "root") top = 1;
      else if (t == "3" || t == "3rd" || t == "third") top = 3;
      else if (t == "5" || t == "5th" || t == "fifth") top = 5;
      else if (t == "7" || t == "7th" || t == "seventh") top = 7;
      else if (t == "9" || t == "9th" || t == "ninth" || t == "tension") top = 9;
      if (top < 0) return std::string("top is any, root, 3, 5, 7 or 9");
      write(map, P_TOP, top);
    } else {
      write(map, P_TOP, 0);
    }
  }
  // 8 register
  if (const Json* v = entry(args, "register")) {
    if (v->is_number()) {
      write(map, P_REGISTER, v->get<double>());
    } else if (v->is_string()) {
      // Words stand for fixed MIDI notes, "low" for 55 and "high" for 74, and 0 hands the choice
      // back to the set. Other text must be a plain number: "60" gives 60, "60ish" is refused.
      const std::string t = trimmed_lower(v->get_ref<const std::string&>());
      std::optional<double> r;
      if (t == "low") r = 55;
      else if (t == "mid" || t == "middle") r = 64;
      else if (t == "high") r = 74;
      else if (t == "set" || t == "auto") r = 0;
      else r = decimal(t);
      if (!r) return std::string("register is a MIDI note or low / mid / high");
      write(map, P_REGISTER, *r);
    } else {
      write(map, P_REGISTER, 0);
    }
  }
  number("complexity", P_COMPLEXITY);
  auto flag = [&](const char* key, size_t row) {
    if (const Json* v = entry(args, key); v && v->is_boolean()) write(map, row, v->get<bool>() ? 1 : 0);
  };
  flag("lead", P_LEAD);
  number("strum_ms", P_STRUM_MS);
  number("velocity", P_VELOCITY);
  number("accent", P_ACCENT);
  number("humanize_ms", P_HUMANIZE_MS);
  number("humanize_vel", P_HUMANIZE_VEL);
  number("arp_octaves", P_ARP_OCTAVES);
  number("arp_gate", P_ARP_GATE);
  number("base_note", P_BASE_NOTE);
  // 19 strum
  if (const Json* v = entry(args, "strum"); v && v->is_string()) {
    // The numbers 0, 1 and 2 are the positions in describe's strum table.
    const std::string& t = v->get_ref<const std::string&>();
    int dir = -1;
    if (util::eq_ignore_ascii_case(t, "up")) dir = 0;
    else if (util::eq_ignore_ascii_case(t, "down")) dir = 1;
    else if (util::eq_ignore_ascii_case(t, "alternate")) dir = 2;
    if (dir < 0) return std::string("strum is up, down or alternate");
    write(map, P_STRUM_DIR, dir);
  }
  flag("latch", P_LATCH);
  // 21 arp
  if (const Json* v = entry(args, "arp")) {
    // A boolean switches between off and the plain upward arp, which are the indexes 0 and 1.
    if (v->is_boolean()) {
      write(map, P_ARP, v->get<bool>() ? 1 : 0);
    } else if (v->is_number()) {
      write(map, P_ARP, v->get<double>());
    } else if (v->is_string()) {
      const std::string_view t = utf8::trim(v->get_ref<const std::string&>());
      // Dropping dashes lets "up-down" match "updown", index 3.
      const std::string plain = without(std::string(t), "-");
      int mode = -1;
      for (size_t i = 0; i < kArpNames.size() && mode < 0; ++i)
        if (util::eq_ignore_ascii_case(kArpNames[i], t) || util::eq_ignore_ascii_case(kArpNames[i], plain)) mode = int(i);
      if (mode < 0) return std::string("arp is off, up, down, updown, random, chord or pattern");
      write(map, P_ARP, mode);
    } else {
      write(map, P_ARP, 0);
    }
  }
  // 22 arp_rate
  if (const Json* v = entry(args, "arp_rate")) {
    const char* bad = "arp_rate is beats or a note value like 1/16";
    if (v->is_number()) {
      write(map, P_ARP_RATE, v->get<double>());
    } else if (v->is_string()) {
      const std::string t = trimmed_lower(v->get_ref<const std::string&>());
      // A decimal is taken as beats, so "0.5" stores 0.5; only text that is no decimal goes to
      // grid_beats as a note value.
      std::optional<double> r = decimal(t);
      if (!r) {
        auto g = grid_beats(t);
        if (!g) return std::string(bad);
        r = *g;
      }
      write(map, P_ARP_RATE, *r);
    } else {
      return std::string(bad);
    }
  }
  // 23 arp_pattern
  if (const Json* v = entry(args, "arp_pattern"); v && v->is_string()) {
    const library::Rhythm* r = library::rhythm(v->get_ref<const std::string&>());
    if (!r) {
      std::vector<std::string_view> ids;
      for (const library::Rhythm& row : library::RHYTHMS) ids.push_back(row.id);
      return "arp_pattern is one of " + joined(ids);
    }
    // The pattern is stored as its position in RHYTHMS, the third row as 2. This needs
    // library::rhythm to return a pointer into that array, and reordering the array would change
    // what stored models play.
    write(map, P_ARP_PATTERN, double(r - library::RHYTHMS.data()));
  }
  // 24 layout
  if (const Json* v = entry(args, "layout"); v && v->is_string())
    write(map, P_LAYOUT, util::eq_ignore_ascii_case(v->get_ref<const std::string&>(), "pads") ? 1 : 0);
  // 25 outside
  if (const Json* v = entry(args, "outside"); v && v->is_string()) {
    std::string t = trimmed_lower(v->get_ref<const std::string&>());
    // Spaces and dashes become underscores first, so "Scale Lock" and "scale-lock" both match
    // "scale_lock" and store 2.
    for (char& c : t)
      if (c == ' ' || c == '-') c = '_';
    int o = -1;
    if (t == "off" || t == "ignore" || t == "chords_only") o = 0;
    else if (t == "pass" || t == "through" || t == "pass_through") o = 1;
    else if (t == "snap" || t == "lock" || t == "scale_lock") o = 2;
    if (o < 0) return std::string("outside is chords_only, pass or scale_lock");
    write(map, P_OUTSIDE, o);
  }
  // 26 mode
  if (const Json* v = entry(args, "mode"); v && v->is_string()) {
    const std::string t = util::ascii_lower(v->get_ref<const std::string&>());
    // Any text containing "scale" or "lock" selects scale lock and all other text selects chords,
    // so this entry has no error case.
    write(map, P_MODE, t.find("scale") != std::string::npos || t.find("lock") != std::string::npos ? 1 : 0);
  }
  // 27 chords
  if (const Json* v = entry(args, "chords"); v && v->is_array()) {
    // Must come after the set, key and scale steps: the chords are read in, and stored as Roman
    // numerals relative to, the key those steps leave in force.
    const theory::Key key = key_of(map, state);
    std::vector<std::optional<std::string>> custom(12);
    for (size_t i = 0; i < 12 && i < v->size(); ++i) {
      const Json& e = (*v)[i];
      // The position in the list is the slot, so a blank or non-string element keeps its place and
      // leaves that slot without a custom chord. Elements past the twelfth are not read.
      if (!e.is_string() || utf8::trim(e.get_ref<const std::string&>()).empty()) continue;
      auto chord = suggest::chord_arg(e.get_ref<const std::string&>(), key);
      if (!chord) return chord.error();
      custom[i] = theory::roman_of(*chord, key);
    }
    // Replaces the whole list, and only once each chord has parsed; a bad chord leaves the earlier
    // ones in the state.
    state.custom = std::move(custom);
  }
  return std::nullopt;
}

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model) {
  if (model.device_id != "lumare" || name != "lumare_set") return Outcome::not_mine();
  if (args.is_object()) {
    auto it = args.find("match_song_key");
    if (it != args.end() && it->is_boolean() && it->get<bool>())
      return Outcome::fail("matching the song's key happens in Kestrune, the free DAW");
  }
  lm::State state = lm::State::parse(model.state ? std::optional<std::string_view>(*model.state) : std::nullopt);
  if (auto e = apply_set(args, model.params, state)) return Outcome::fail(*e);
  // Must precede describe, which parses the state from the model again. On a failure above, the
  // model's state text is still the old one, though parameters may already be written.
  model.state = state.encode();
  return Outcome::ok(describe(model));
}

// The first match wins, in the order stop, slot, chord, progression, chords. Slot and chord send a
// single cue carrying the on flag, so a panel can send the press and the release; lists ignore
// that flag.
Outcome audition(lm::proc::Link& link, const model::Plugin& model, const Json& args) {
  using lm::proc::Cue;
  const bool object = args.is_object();
  int velocity = 100;
  bool on = true;
  if (object) {
    if (const Json* v = entry(args, "velocity"); v && v->is_number())
      velocity = int(std::trunc(std::clamp(v->get<double>(), 1.0, 127.0)));
    if (const Json* v = entry(args, "stop"); v && v->is_boolean() && v->get<bool>()) {
      link.send(Cue::stop());
      return Outcome::ok(Json{{"stopped", true}});
    }
    if (const Json* v = entry(args, "on"); v && v->is_boolean()) on = v->get<bool>();
    // Handled before the key is parsed, since a slot needs none. The number is rounded and held to
    // 0 to 23, so 7.6 means slot 8.
    if (const Json* v = entry(args, "slot"); v && v->is_number()) {
      const double s = v->get<double>();
      const int slot = s == s ? int(std::clamp(std::round(s), 0.0, 23.0)) : 0;
      link.send(Cue::slot_cue(uint8_t(slot), uint8_t(velocity), on));
      return Outcome::ok(Json{{"slot", slot}, {"on", on}});
    }
  }
  auto given = key_arg(args, "key");
  if (!given) return Outcome::fail(given.error());
  const lm::State state = lm::State::parse(model.state ? std::optional<std::string_view>(*model.state) : std::nullopt);
  // A key in the request applies to this audition only; otherwise the model's own key is used.
  const lm::theory::Key key = *given ? **given : lm::key_of(model.params, state);

  std::vector<std::pair<lm::theory::ChordSym, double>> list;
  if (object) {
    if (const Json* v = entry(args, "chord"); v && v->is_string()) {
      auto chord = lm::suggest::chord_arg(v->get_ref<const std::string&>(), key);
      if (!chord) return Outcome::fail(chord.error());
      link.send(Cue::chord_cue(chord->rt(), uint8_t(velocity), on));
      return Outcome::ok(Json{{"chord", chord->name()}, {"on", on}});
    }
    if (const Json* v = entry(args, "progression"); v && v->is_string()) {
      const std::string& text = v->get_ref<const std::string&>();
      const lm::library::ProgDef* prog = lm::library::find_progression(text);
      if (!prog) return Outcome::fail("no progression '" + text + "'");
      // The key in force moved into the progression's own scale.
      list = prog->in_key(lm::fit_key(prog->key.scale, key));
    } else if (const Json* c = entry(args, "chords"); c && c->is_array()) {
      for (size_t i = 0; i < c->size() && i < kMaxAuditionChords; ++i) {
        const Json& e = (*c)[i];
        if (!e.is_string()) continue;
        auto chord = lm::suggest::chord_arg(e.get_ref<const std::string&>(), key);
        if (!chord) return Outcome::fail(chord.error());
        // Listed chords last four beats each. Non-string elements are skipped without leaving a
        // gap, but they still count towards the limit on elements read.
        list.emplace_back(std::move(*chord), 4.0);
      }
    } else {
      return Outcome::fail("give slot, chord, progression or chords");
    }
  } else {
    return Outcome::fail("give slot, chord, progression or chords");
  }

  // By now the whole list has resolved, so a request with a bad chord name fails without sending a
  // cue. The order is stop, then the steps, then play.
  link.send(Cue::stop());
  float start = 0.0f;
  Json names = Json::array();
  for (size_t i = 0; i < list.size(); ++i) {
    names.push_back(list[i].first.name());
    // Chords past the step limit are still named in the answer, but get no cue and add nothing to
    // the beats.
    if (i >= lm::proc::kStepMax) continue;
    const float length = float(list[i].second);
    // Each step ends 0.05 beats before the next begins: a four-beat chord at 0 sounds for 3.95 and
    // the next starts at 4. The floor of 0.1 keeps very short steps from shrinking to nothing.
    link.send(Cue::step_cue(list[i].first.rt(), uint8_t(velocity), start, std::max(length - 0.05f, 0.1f)));
    start += length;
  }
  link.send(Cue::play());
  return Outcome::ok(Json{{"playing", std::move(names)}, {"beats", std::isfinite(start) ? Json(double(start)) : Json(nullptr)}});
}

}  // namespace commands::lumare
