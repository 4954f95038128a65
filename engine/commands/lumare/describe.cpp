/*
 * Builds the JSON answer that tells what a chord device model will play. describe parses the state
 * text, lets lm::setup combine it with the parameters, then walks the slots in order, voicing each
 * chord and pairing it with its trigger key, and last turns the playing parameters into words.
 * Slot order matters, because the main chords are voiced one after another. Some values come from
 * the resolved setup and others straight from the parameters, so the latter are guarded here
 * before they become a table index or JSON.
 */
#include "engine/commands/lumare/describe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/lumare/function.h"
#include "engine/lumare/library.h"
#include "engine/lumare/params.h"
#include "engine/lumare/roman.h"
#include "engine/lumare/setup.h"
#include "engine/lumare/state.h"
#include "engine/lumare/voicing.h"
#include "engine/util/pitch_classes.h"

namespace commands::lumare {

namespace {

namespace lm = ::lumare;

// A number of the description: null when it is not finite.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// Rounded (halves away from zero) and clamped; no number reads as `lo`.
int index_of(double v, int lo, int hi) { return v == v ? int(std::clamp(std::round(v), double(lo), double(hi))) : lo; }

// A word's position in these tables is the parameter value it stands for, and the handler's
// apply_set writes the same positions: "random" is stored as 4 and read back here as kArp[4]. Keep
// both sides, and the bounds passed to index_of, in step with the tables.
constexpr std::array<const char*, 7> kArp = {"off", "up", "down", "updown", "random", "chord", "pattern"};
constexpr std::array<const char*, 3> kStrum = {"up", "down", "alternate"};
constexpr std::array<const char*, 3> kOutside = {"chords only (ignored)", "passed through", "snapped into the key"};
// Indexed by the position of the chord's function; the last word also takes any position above 4.
constexpr std::array<const char*, 5> kKinds = {"diatonic", "borrowed", "secondary", "passing", "chromatic"};
constexpr const auto& kWhite = util::pitch::steps::kMajor;
constexpr const auto& kBlack = util::pitch::kBlackKeys;

// The trigger note of a slot, at most 255.
uint32_t trigger_note(size_t slot, uint32_t base, bool pads) {
  // Pads run main, colour, rich, while slots run main, rich, colour, so the ranges cross: slots 0
  // to 6 give 36 to 42, slots 14 to 18 give 43 to 47, and slots 7 to 10 give 48 to 51. With 16
  // pads in all, the remaining slots share note 51.
  if (pads) {
    if (slot < 7) return uint32_t(36 + slot);
    if (slot < 14) return uint32_t(41 + std::min<size_t>(slot, 10));
    if (slot < 19) return uint32_t(slot + 29);
    return 51;
  }
  uint32_t n;
  // Slots 7 to 13 repeat the white keys an octave up; slots from 14 on take the black keys, five
  // in the first octave and the rest in the next.
  if (slot < 7) n = base + kWhite[slot];
  else if (slot < 14) n = base + 12 + kWhite[slot - 7];
  else if (slot < 19) n = base + kBlack[slot - 14];
  else n = base + 12 + kBlack[std::min<size_t>(slot - 19, 4)];
  return std::min<uint32_t>(n, 255);
}

}  // namespace

Json notes_json(std::span<const uint8_t> notes, const lm::theory::ChordSym& chord, const lm::theory::Key& key) {
  Json midi = Json::array(), name = Json::array();
  for (uint8_t n : notes) midi.push_back(n);
  for (const std::string& s : lm::theory::voiced_names(notes, chord, key)) name.push_back(s);
  return Json{{"midi", std::move(midi)}, {"name", std::move(name)}};
}

Json describe(const model::Plugin& model) {
  const dsp::ParamMap& map = model.params;
  const lm::State state = lm::State::parse(model.state ? std::optional<std::string_view>(*model.state) : std::nullopt);
  const lm::Setup s = lm::setup(map, state);
  // The setup may hold no set; the first one of the library then supplies the texts and the key.
  const lm::library::SetDef& set = s.set ? *s.set : lm::library::sets().front();
  auto p = [&](size_t row) { return lm::param(map, row); };

  const double base_value = p(lm::P_BASE_NOTE);
  // Converting NaN to an integer is undefined, so it is caught first and reads as 0.
  const uint32_t base = base_value == base_value ? uint32_t(std::clamp(std::round(base_value), 0.0, 255.0)) : 0;
  const bool pads = p(lm::P_LAYOUT) > 0.5;

  Json keys = Json::array();
  lm::voicing::Voiced previous;
  for (size_t i = 0; i < lm::SLOT_COUNT; ++i) {
    const lm::SlotInfo& slot = s.slots[i];
    lm::voicing::VoiceCfg cfg = s.cfg;
    cfg.style = slot.style;
    const lm::voicing::Voiced v = lm::voicing::voice(slot.chord.rt(), cfg, previous);
    // Only the seven main chords move the voice-leading reference along. Every later slot is
    // voiced against the seventh main chord, so its notes do not depend on the other colour or
    // rich chords.
    if (i < 7) previous = v;
    const lm::voicing::Notes all = v.all();
    const uint32_t note = trigger_note(i, base, pads);
    const lm::theory::Func f = lm::theory::classify(slot.chord, s.key);
    Json spelled = Json::array();
    for (const std::string& n : slot.chord.note_names()) spelled.push_back(n);
    keys.push_back(Json{
        {"chord", slot.chord.name()},
        {"function", f.describe()},
        {"key", lm::theory::midi_name(uint8_t(std::min<uint32_t>(note, 255)))},
        {"kind", kKinds[std::min<size_t>(f.index(), 4)]},
        {"note", note},
        {"number", slot.number},
        {"plays", notes_json(all.as_slice(), slot.chord, s.key)},
        {"role", std::string(slot.kind)},
        {"roman", lm::theory::roman_of(slot.chord, s.key)},
        {"slot", slot.index},
        {"spelled", std::move(spelled)},
    });
  }

  const int style = index_of(p(lm::P_VOICING), 0, 7);
  std::string style_text;
  if (style == 0) {
    // Style 0 defers to the set's own producer voicing, or to "piano" when the set names none.
    const lm::library::ProducerVoicing& row = set.producer ? *set.producer : lm::library::producer("piano");
    style_text = "producer (" + std::string(row.name) + ": " + std::string(row.description) + ")";
  } else {
    style_text = std::string(lm::library::STYLE_NAMES[size_t(style)]);
  }
  // Bass, range, register, top, lead and voices are the values setup resolved; complexity is the
  // raw parameter.
  Json voicing{
      {"bass", s.cfg.bass},
      {"complexity", number(p(lm::P_COMPLEXITY))},
      {"range", Json::array({s.cfg.range_lo, s.cfg.range_hi})},
      {"register", s.cfg.register_},
      {"style", style_text},
      {"top", s.cfg.top},
      {"voice_leading", s.cfg.lead != 0},
      {"voices", s.cfg.voices},
  };
  // Zero, a negative value and NaN all fail this test and read "as played".
  const double velocity = p(lm::P_VELOCITY);
  Json playing{
      {"arp", kArp[size_t(index_of(p(lm::P_ARP), 0, 6))]},
      {"arp_octaves", number(p(lm::P_ARP_OCTAVES))},
      {"arp_rate_beats", number(p(lm::P_ARP_RATE))},
      {"humanize_ms", number(p(lm::P_HUMANIZE_MS))},
      {"latch", p(lm::P_LATCH) > 0.5},
      {"strum", kStrum[size_t(index_of(p(lm::P_STRUM_DIR), 0, 2))]},
      {"strum_ms", number(p(lm::P_STRUM_MS))},
      {"velocity", velocity > 0 ? number(velocity) : Json("as played")},
  };
  Json moods = Json::array();
  for (const std::string& m : set.moods) moods.push_back(m);
  return Json{
      {"about", set.about},
      {"bypass", model.bypass != 0},
      {"genre", set.genre},
      {"key", s.key.name()},
      {"keys", std::move(keys)},
      {"layout", pads ? "pads: 16 pads from C1 (36): main 1-7, colour 1-5, rich 1-4"
                      : "keys: white keys of the first octave = the 7 chords, next octave = richer versions, black keys = "
                        "colour chords"},
      {"mode", p(lm::P_MODE) > 0.5 ? "scale_lock (melody kept in key, no chords)" : "chords"},
      {"moods", std::move(moods)},
      {"outside", kOutside[size_t(index_of(p(lm::P_OUTSIDE), 0, 2))]},
      {"playing", std::move(playing)},
      {"plugin", model.instance_id},
      {"set", set.name},
      {"set_key", set.key.name()},
      {"trigger_range", pads ? Json::array({36, 51}) : Json::array({base, base + 23})},
      {"voicing", std::move(voicing)},
  };
}

}  // namespace commands::lumare
