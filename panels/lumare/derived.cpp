/*
 * Builds the panel's cached record from the device model. The parameters and state text are hashed
 * first, and an unchanged hash ends the call early. Otherwise the state is parsed into a setup,
 * each slot's chord is voiced, named and given its trigger key, and the set's texts and key are
 * copied. The new record replaces the old one only as the last step.
 */
#include "panels/lumare/derived.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "engine/lumare/chord.h"
#include "engine/lumare/function.h"
#include "engine/lumare/library.h"
#include "engine/lumare/params.h"
#include "engine/lumare/roman.h"
#include "engine/lumare/setup.h"
#include "engine/lumare/state.h"
#include "engine/lumare/voicing.h"
#include "engine/util/siphash.h"

namespace lumare {

namespace {

constexpr std::array<uint8_t, 7> kWhite = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<uint8_t, 5> kBlack = {1, 3, 6, 8, 10};
constexpr std::array<std::string_view, 5> kFamilies = {"diatonic", "borrowed", "secondary", "passing", "chromatic"};

uint8_t saturate(int v) { return uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

uint64_t fingerprint(const model::Plugin& model) {
  std::string text;
  for (const auto& [name, value] : model.params) fmt::format_to(std::back_inserter(text), "{}={}\n", name, value);
  if (model.state) {
    text += "state:";
    text += *model.state;
  } else {
    text += "no state";
  }
  util::SipHasher13 h;
  h.write_str(text);
  return h.finish();
}

uint8_t trigger_key(uint8_t i, bool pads, uint8_t base) {
  if (pads) {
    // The three ranges fill the pads in order: slots 0 to 6 take notes 36 to 42, slots 14 to 18
    // take 43 to 47, and slots 7 to 9 take 48 to 50.
    if (i <= 6) return uint8_t(36 + i);
    if (i >= 14 && i <= 18) return uint8_t(29 + i);
    if (i >= 7 && i <= 9) return uint8_t(41 + i);
    return 51;
  }
  // Slots 0 to 13 are two octaves of white keys and 14 to 23 two octaves of black keys. From base
  // 48, slot 7 gives 60 and slot 15 gives 51.
  if (i <= 6) return saturate(base + kWhite[i]);
  if (i <= 13) return saturate(base + 12 + kWhite[i - 7]);
  if (i <= 18) return saturate(base + kBlack[i - 14]);
  return saturate(base + 12 + kBlack[std::min<size_t>(i - 19, 4)]);
}

uint8_t pitch_class(uint8_t letter, int8_t accidental) {
  int pc = (kWhite[letter % 7] + accidental) % 12;
  // The remainder keeps the sign of a negative sum: C flat is 0 - 1 = -1, which becomes 11.
  if (pc < 0) pc += 12;
  return uint8_t(pc);
}

void derive(Derived& derived, const model::Plugin& model) {
  const uint64_t fp = fingerprint(model);
  // The slots test forces the first build whatever the hash is, since a fresh record already holds
  // a fingerprint of 0.
  if (fp == derived.fingerprint && !derived.slots.empty()) return;

  const State state = State::parse(model.state);
  const Setup s = setup(model.params, state);
  Derived d;
  const double base = std::round(param(model.params, P_BASE_NOTE));
  // Clamping leaves NaN as it is, and converting NaN to an integer is undefined, so it is caught
  // first.
  d.base_note = std::isnan(base) ? 0 : uint8_t(std::clamp(base, 0.0, 255.0));
  d.pads = param(model.params, P_LAYOUT) > 0.5;

  voicing::Voiced previous;
  d.slots.reserve(s.slots.size());
  for (const SlotInfo& info : s.slots) {
    voicing::VoiceCfg cfg = s.cfg;
    cfg.style = info.style;
    const voicing::Voiced v = voicing::voice(info.chord.rt(), cfg, previous);
    // Only the first seven slots move the reference voicing on, so a later slot is voiced against
    // the last of those before it and does not affect its neighbours.
    if (info.index <= 6) previous = v;
    // Kept as a named object because the span below does not own the notes it views.
    const voicing::Notes all = v.all();
    const std::span<const uint8_t> notes = all.as_slice();
    const theory::Func f = theory::classify(info.chord, s.key);
    Slot slot;
    slot.name = info.chord.name();
    slot.roman = theory::roman_of(info.chord, s.key);
    slot.about = f.describe();
    slot.notes.assign(notes.begin(), notes.end());
    slot.note_names = theory::voiced_names(notes, info.chord, s.key);
    // An index past the table reads as "chromatic".
    slot.func = kFamilies[std::min<size_t>(f.index(), kFamilies.size() - 1)];
    slot.key = trigger_key(info.index, d.pads, d.base_note);
    d.slots.push_back(std::move(slot));
  }

  if (s.set) {
    d.name = s.set->name;
    d.slug = library::slug(d.name);
    d.genre = s.set->genre;
    for (size_t i = 0; i < s.set->moods.size(); ++i) {
      if (i) d.moods += " \xC2\xB7 ";
      d.moods += s.set->moods[i];
    }
    d.about = s.set->about;
  }
  d.tonic = pitch_class(s.key.tonic.letter, s.key.tonic.accidental);
  d.scale = s.key.scale;
  d.fingerprint = fp;
  derived = std::move(d);
}

}  // namespace lumare
