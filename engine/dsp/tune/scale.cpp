/*
 * Turns key and scale settings into a twelve-entry pitch-class mask by two routes that share one
 * table and one mask builder. The text route parses the project's names on each call. The numeric
 * route has with_project store the parsed names as numbers in a copied parameter map, which
 * processor_tuning later reads without touching text. Both start from the device's own key and
 * scale and replace them only while the project is followed.
 */
#include "engine/dsp/tune/scale.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/analysis/key_index.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"
#include "engine/util/pitch_classes.h"

namespace dsp::tune {

namespace {

namespace steps = util::pitch::steps;
// Row order is a contract: stored scale parameters, kChromatic, kCustom and the alias indices all
// address rows by position. The custom row's intervals stay empty because mask_of takes its note
// switches instead.
constexpr std::array<Scale, kScaleCount> kScales = {{
    {"major", "Major", steps::kMajor},
    {"minor", "Minor", steps::kMinor},
    {"chromatic", "Chromatic", steps::kChromatic},
    {"dorian", "Dorian", steps::kDorian},
    {"phrygian", "Phrygian", steps::kPhrygian},
    {"lydian", "Lydian", steps::kLydian},
    {"mixolydian", "Mixolydian", steps::kMixolydian},
    {"locrian", "Locrian", steps::kLocrian},
    {"major_pentatonic", "Major pentatonic", steps::kMajorPentatonic},
    {"minor_pentatonic", "Minor pentatonic", steps::kMinorPentatonic},
    {"blues", "Blues", steps::kBlues},
    {"harmonic_minor", "Harmonic minor", steps::kHarmonicMinor},
    {"melodic_minor", "Melodic minor", steps::kMelodicMinor},
    {"custom", "Custom", {}},
}};

// A missing entry counts as on, while a not-a-number value fails the comparison and counts as off.
bool following(const ParamMap& params) noexcept {
  const auto it = params.find(std::string_view("follow_project"));
  return it == params.end() || it->second > 0.5;
}

KeyScale own(const ParamMap& params) noexcept {
  return {whole_param(params, "key", 0, 0, 11), whole_param(params, "scale", 0, 0, kScaleCount - 1)};
}

// Indexes the table unchecked, so the scale must already lie in 0..13 and the key must not be
// negative.
Mask mask_of(const ParamMap& params, KeyScale ks) noexcept {
  Mask m{};
  if (ks.scale == kCustom) {
    for (int k = 0; k < 12; ++k) m[size_t(k)] = uint8_t(whole_param(params, kNoteParams[size_t(k)], 1, 0, 2));
    return m;
  }
  // Wraps past the octave: key 9 with interval 3 gives 12 % 12 = 0, so C is allowed.
  for (uint8_t i : kScales[size_t(ks.scale)].intervals) m[size_t((ks.key + i) % 12)] = 1;
  return m;
}

// A hidden entry: missing or not finite gives nothing (the map may come from a restored host
// state or a command, and a not-a-number value must not reach an integer conversion).
std::optional<double> hidden(const ParamMap& params, std::string_view name) noexcept {
  const auto it = params.find(name);
  if (it == params.end() || !std::isfinite(it->second)) return std::nullopt;
  return it->second;
}

}  // namespace

std::span<const Scale, kScaleCount> scales() { return kScales; }

int whole_param(const ParamMap& params, std::string_view name, int fallback, int lo, int hi) noexcept {
  const auto it = params.find(name);
  if (it == params.end()) return fallback;
  const float v = std::round(float(it->second));
  // Must come before the clamp, which would pass a not-a-number value on to the integer
  // conversion; an infinity also gives the fallback, not a bound.
  if (!std::isfinite(v)) return fallback;
  return int(std::clamp(v, float(lo), float(hi)));
}

std::optional<int> scale_index(std::string_view name) {
  // Folding blanks and hyphens lets labels match ids: " Harmonic Minor" becomes "harmonic_minor".
  std::string key = util::ascii_lower(utf8::trim(name));
  std::replace(key.begin(), key.end(), ' ', '_');
  std::replace(key.begin(), key.end(), '-', '_');
  for (size_t i = 0; i < kScales.size(); ++i)
    if (kScales[i].id == key) return int(i);
  static constexpr struct {
    std::string_view name;
    int index;
  } kAliases[] = {{"ionian", 0},     {"aeolian", 1},          {"natural_minor", 1},   {"pentatonic", 8},
                  {"pentatonic_major", 8}, {"pentatonic_minor", 9}, {"minor_blues", 10}};
  for (const auto& a : kAliases)
    if (a.name == key) return a.index;
  return std::nullopt;
}

KeyScale resolve_key(const ParamMap& params, std::string_view project_key, std::string_view project_scale) {
  const KeyScale mine = own(params);
  if (!following(params)) return mine;
  // Each name falls back separately, so an unreadable key still takes the project's scale.
  return {analysis::key_index(project_key).value_or(mine.key), scale_index(project_scale).value_or(kChromatic)};
}

Mask resolve_mask(const ParamMap& params, std::string_view project_key, std::string_view project_scale) {
  return mask_of(params, resolve_key(params, project_key, project_scale));
}

ParamMap with_project(const ParamMap& params, std::string_view project_key, std::string_view project_scale) {
  ParamMap out = params;
  const auto key = analysis::key_index(project_key);
  const auto scale = scale_index(project_scale);
  // Overwrites any earlier entry; the -1 makes processor_tuning keep the device's own key and
  // scale.
  out.insert_or_assign("_pkey", key ? double(*key) : -1.0);
  out.insert_or_assign("_pscale", scale ? double(*scale) : double(kChromatic));
  return out;
}

Tuning processor_tuning(const ParamMap& params) noexcept {
  KeyScale ks = own(params);
  const std::optional<double> pkey = hidden(params, "_pkey");
  if (following(params) && pkey && *pkey >= 0.0) {
    // Limited while still a double, so a huge value cannot overflow the conversion; 11.9 truncates
    // to 11.
    ks.key = int(std::min(std::trunc(*pkey), 11.0));
    const std::optional<double> pscale = hidden(params, "_pscale");
    ks.scale = pscale ? int(std::clamp(std::trunc(*pscale), 0.0, 12.0)) : kChromatic;
  }
  return {ks, mask_of(params, ks)};
}

}  // namespace dsp::tune
