/*
 * Derives from the parameters and the state the key, the voicer configuration and the 24 chord
 * slots, and maps trigger notes to slots. In setup the key comes first, because the set's chords,
 * the user's chords and their enrichment are all worked out in it. User chords then replace those
 * of the set, the complexity level is applied, and rich slots that add no pitch class get another
 * style. Whole-number parameters go through rounded, which makes them safe to convert and to use
 * as indices.
 */
#include "engine/lumare/setup.h"

#include <algorithm>
#include <cmath>

#include "engine/lumare/enrich.h"
#include "engine/lumare/params.h"
#include "engine/lumare/suggest.h"
#include "engine/util/utf8.h"

namespace lumare {

namespace {

using voicing::Style;

// Rounded (halves away from zero) and clamped; a value that is no number reads as `lo`.
int rounded(double v, int lo, int hi) {
  // Only a NaN differs from itself. It has to go before the conversion, since std::clamp would let
  // it through and turning it into an int is undefined.
  if (!(v == v)) return lo;
  return int(std::clamp(std::round(v), double(lo), double(hi)));
}

// The wide limits keep negative values, which voice_cfg reads as "no override"; a NaN becomes
// -1000000 and has the same effect.
int rounded(double v) { return rounded(v, -1000000, 1000000); }

bool minor_type(uint8_t scale) { return theory::Key{{}, scale}.is_minor(); }

// A rich chord that sounds the same pitch classes as its plain chord is voiced differently.
Style varied(Style s) {
  switch (s) {
    case Style::close:
    case Style::shell: return Style::open;
    case Style::open:
    case Style::spread:
    case Style::drop2:
    case Style::drop3: return Style::spread;
    case Style::quartal: break;
  }
  return Style::quartal;
}

}  // namespace

theory::Key key_of(const dsp::ParamMap& map, const State& state) {
  const int pc = rounded(param(map, P_KEY), 0, 11);
  const uint8_t scale = uint8_t(rounded(param(map, P_SCALE), 0, 11));
  if (state.tonic) {
    std::string_view t = utf8::trim(*state.tonic);
    auto p = theory::Pitch::parse_prefix(t);
    // The stored spelling counts only if the whole text is a note and still matches the parameter.
    // With the key at 6, "Gb" is kept; once the key moves to 7, the convention of the scale
    // decides.
    if (p && p->second == t.size() && p->first.pc() == pc) return {p->first, scale};
  }
  return {theory::spell_tonic(uint8_t(pc), scale), scale};
}

theory::Key fit_key(uint8_t scale, const theory::Key& key) {
  scale = uint8_t(std::min<int>(scale, 11));
  const bool from = minor_type(uint8_t(key.scale % 12)), to = minor_type(scale);
  if (from == to) return {key.tonic, scale};
  // A minor to a major type: (9 + 3) % 12 = 0, C. C major to a minor type: (0 + 9) % 12 = 9, A.
  const uint8_t pc = uint8_t((key.tonic.pc() + (from ? 3 : 9)) % 12);
  return {theory::spell_tonic(pc, scale), scale};
}

voicing::VoiceCfg voice_cfg(const dsp::ParamMap& map, const library::SetDef& set) {
  // The row supplies every default below; a set without a producer voicing takes the "piano" row.
  const library::ProducerVoicing& row = set.producer ? *set.producer : library::producer("piano");
  voicing::VoiceCfg cfg;
  cfg.rootless = row.rootless;
  cfg.style = Style(row.style);
  cfg.voices = row.voices;
  cfg.bass = row.bass;
  cfg.range_lo = row.low;
  cfg.range_hi = row.high;
  cfg.register_ = row.centre;
  cfg.lead = 1;

  const int v = rounded(param(map, P_VOICING));
  // Values 1..7 select styles 0..6; anything else keeps the style of the row.
  if (v >= 1 && v <= 7) {
    cfg.style = Style(v - 1);
    if (v != 4 && v != 6) cfg.rootless = 0;  // drop2 and shell keep the row's rootless choice
  }
  if (int n = rounded(param(map, P_VOICES)); n >= 3) cfg.voices = uint8_t(std::min(n, 6));
  // Zero is a real choice for the bass, so only a negative value keeps the row's.
  if (int b = rounded(param(map, P_BASS)); b >= 0) cfg.bass = uint8_t(std::min(b, 2));
  cfg.top = uint8_t(rounded(param(map, P_TOP), 0, 9));
  if (int reg = rounded(param(map, P_REGISTER)); reg >= 36) {
    // The range moves as far as the centre does: a row centred on 60 with range 48..72 and a
    // register of 67 gives 55..79.
    const int shift = std::min(reg, 127) - int(row.centre);
    cfg.register_ = uint8_t(std::min(reg, 127));
    cfg.range_lo = uint8_t(std::clamp(int(row.low) + shift, 24, 96));
    cfg.range_hi = uint8_t(std::clamp(int(row.high) + shift, 36, 115));
  }
  // Explicit limits come after the register shift and so override it.
  if (int lo = rounded(param(map, P_RANGE_LO)); lo >= 24) cfg.range_lo = uint8_t(std::min(lo, 127));
  if (int hi = rounded(param(map, P_RANGE_HI)); hi >= 36) cfg.range_hi = uint8_t(std::min(hi, 127));
  // The range spans at least an octave where the MIDI limit allows: 60..64 widens to 60..72, while
  // a low end of 120 gets 127. This also keeps the limits in order, which std::clamp on the next
  // line requires.
  if (cfg.range_hi < cfg.range_lo + 12) cfg.range_hi = uint8_t(std::min(cfg.range_lo + 12, 127));
  cfg.register_ = std::clamp(cfg.register_, cfg.range_lo, cfg.range_hi);
  cfg.lead = param(map, P_LEAD) > 0.5 ? 1 : 0;
  return cfg;
}

Setup setup(const dsp::ParamMap& map, const State& state) {
  Setup out;
  const auto& all = library::sets();
  out.set = &all.front();
  if (state.set)
    if (const library::SetDef* found = library::find_set(*state.set)) out.set = found;
  out.key = key_of(map, state);
  library::SetChords chords = out.set->chords(out.key);

  for (size_t i = 0; i < std::min<size_t>(state.custom.size(), 12); ++i) {
    if (!state.custom[i]) continue;
    auto chord = suggest::chord_arg(*state.custom[i], out.key);
    // A chord text that can't be read leaves the set's chord in place.
    if (!chord) continue;
    if (i < 7) {
      // The rich version has to be built before the move on the next line empties `chord`.
      chords.rich[i] = theory::enrich(*chord, out.key, 1);
      chords.main[i] = std::move(*chord);
    } else {
      chords.colour[i - 7] = std::move(*chord);
    }
  }

  const uint8_t level = uint8_t(rounded(param(map, P_COMPLEXITY), 0, 4));
  out.cfg = voice_cfg(map, *out.set);
  const Style base = out.cfg.style;
  auto put = [&](size_t index, std::string_view kind, size_t number, const theory::ChordSym& chord) {
    SlotInfo& s = out.slots[index];
    s.chord = theory::complexity(chord, out.key, level);
    s.kind = kind;
    s.index = uint8_t(index);
    s.number = uint8_t(number);
    s.style = base;
  };
  for (size_t i = 0; i < 7; ++i) put(i, "main", i + 1, chords.main[i]);
  for (size_t i = 0; i < 7; ++i) {
    put(7 + i, "rich", i + 1, chords.rich[i]);
    // The masks are compared after the complexity rule, so the main slots must be filled by the
    // loop before this one.
    if (out.slots[7 + i].chord.pc_mask() == out.slots[i].chord.pc_mask()) out.slots[7 + i].style = varied(base);
  }
  for (size_t j = 0; j < 5; ++j) put(14 + j, "colour", j + 1, chords.colour[j]);
  for (size_t j = 0; j < 5; ++j) {
    put(19 + j, "rich colour", j + 1, theory::enrich(chords.colour[j], out.key, 1));
    if (out.slots[19 + j].chord.pc_mask() == out.slots[14 + j].chord.pc_mask()) out.slots[19 + j].style = varied(base);
  }
  return out;
}

std::optional<uint8_t> keyboard_slot(uint8_t note, double base_note) {
  // A base of at most 104 keeps both octaves within MIDI: 104 + 23 = 127.
  const int base = rounded(base_note, 0, 104);
  const int d = int(note) - base;
  if (d < 0 || d > 23) return std::nullopt;
  static constexpr int8_t kWhite[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
  static constexpr int8_t kBlack[12] = {-1, 0, -1, 1, -1, -1, 2, -1, 3, -1, 4, -1};
  const bool second = d >= 12;
  const int p = second ? d - 12 : d;
  // Each of the twelve positions is non-negative in exactly one table. With base 36, note 40 is
  // position 4 and plays slot 2; note 49 is position 1 of the second octave and plays slot 19.
  if (kWhite[p] >= 0) return uint8_t((second ? 7 : 0) + kWhite[p]);
  return uint8_t((second ? 19 : 14) + kBlack[p]);
}

std::optional<uint8_t> pad_slot(uint8_t note) {
  if (note >= 36 && note <= 42) return uint8_t(note - 36);
  if (note >= 43 && note <= 47) return uint8_t(14 + note - 43);
  // Only four pads remain here, so the layout reaches the first four rich chords and no rich
  // colour.
  if (note >= 48 && note <= 51) return uint8_t(7 + note - 48);
  return std::nullopt;
}

std::optional<uint8_t> trigger_slot(const dsp::ParamMap& map, uint8_t note) {
  if (param(map, P_LAYOUT) > 0.5) return pad_slot(note);
  return keyboard_slot(note, param(map, P_BASE_NOTE));
}

}  // namespace lumare
