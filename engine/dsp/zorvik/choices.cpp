/*
 * Translates the choice rows of the synth between stored numbers and names, both ways. A row's
 * name selects a name table, and a name's position in that table is the row's value, so enum_text
 * and enum_value both start from enum_names and agree on the numbering. Typed text is normalised,
 * passed through the aliases for its row and then compared with the names in order. The tables are
 * constants, so the returned views stay valid for the whole run.
 */
#include "engine/dsp/zorvik/choices.h"

#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/dsp/zorvik/params.h"

namespace dsp::zorvik {

namespace {

using Names = std::span<const std::string_view>;

constexpr std::string_view kVoicing[] = {"mono", "duo"};
constexpr std::string_view kPriority[] = {"last", "low", "high"};
constexpr std::string_view kGlideMode[] = {"always", "legato"};
constexpr std::string_view kGlideCurve[] = {"linear", "exponential"};
constexpr std::string_view kEnvTrigger[] = {"retrigger", "legato"};
// "variable" has to stay last: osc3_wave offers the first six entries of this table.
constexpr std::string_view kWaves[] = {"triangle",   "sharktooth",   "saw",     "square",
                                       "wide_pulse", "narrow_pulse", "variable"};
constexpr std::string_view kOctaves[] = {"32", "16", "8", "4", "2"};
constexpr std::string_view kSubOctave[] = {"-1", "-2"};
constexpr std::string_view kSubWave[] = {"square", "sine"};
constexpr std::string_view kNoise[] = {"white", "pink"};
constexpr std::string_view kSlope[] = {"6", "12", "18", "24"};
constexpr std::string_view kKeytrack[] = {"off", "third", "two_thirds", "full"};
constexpr std::string_view kLfoShapes[] = {"triangle", "square",      "saw_up",       "saw_down",
                                           "sine",     "sample_hold", "smooth_random"};
// Runs parallel to SYNC_BEATS in beats.h, 14 entries each: index 5 is "1/4d" here and 1.5 beats
// there, so an edit to one needs the same edit to the other.
constexpr std::string_view kSync[] = {"off", "4/1", "2/1",  "1/1", "1/2",  "1/4d",  "1/4",
                                      "1/4t", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
constexpr std::string_view kArpMode[] = {"up", "down", "up_down", "order", "random"};
// Runs parallel to STEP_BEATS in beats.h: index 3 is "1/8t" here and a third of a beat there.
constexpr std::string_view kRates[] = {"1/4", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
constexpr std::string_view kSources[] = {"none",  "lfo1",     "lfo2",     "osc3",     "filter_env", "amp_env",
                                         "noise", "velocity", "keytrack", "modwheel", "aftertouch"};
constexpr std::string_view kDests[] = {"none", "pitch", "osc2_pitch", "cutoff", "resonance",
                                       "wave", "pwm",   "amp",        "drive"};

// The size test comes first because the subtraction is unsigned: with a longer ending it would
// wrap and substr would throw.
bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}
bool starts_with(std::string_view s, std::string_view start) { return s.substr(0, start.size()) == start; }

// The names of a choice row by its name: the exact names first, then the endings.
std::optional<Names> names_by_name(std::string_view n) {
  struct Exact {
    std::string_view name;
    Names names;
  };
  // Searched before the endings because some of these rows would also match one: osc3_wave would
  // gain "variable" from "_wave", and sub_octave would get "32" to "2" instead of "-1" and "-2".
  static constexpr Exact kExact[] = {
      {"slope", kSlope},       {"voicing", kVoicing},          {"priority", kPriority},
      {"sub_wave", kSubWave},  {"keytrack", kKeytrack},        {"arp_mode", kArpMode},
      {"arp_rate", kRates},    {"seq_rate", kRates},           {"osc3_wave", Names(kWaves).first(6)},
      {"glide_mode", kGlideMode}, {"sub_octave", kSubOctave},  {"noise_type", kNoise},
      {"delay_sync", kSync},   {"glide_curve", kGlideCurve},   {"env_trigger", kEnvTrigger},
  };
  for (const Exact& e : kExact)
    if (e.name == n) return e.names;
  if (ends_with(n, "_wave")) return Names(kWaves);
  if (ends_with(n, "_octave")) return Names(kOctaves);
  if (ends_with(n, "_shape")) return Names(kLfoShapes);
  if (ends_with(n, "_sync")) return Names(kSync);
  if (ends_with(n, "_src")) return Names(kSources);
  if (ends_with(n, "_dst")) return Names(kDests);
  return std::nullopt;
}

std::string without(std::string_view s, std::string_view drop) {
  std::string out;
  for (char c : s)
    if (drop.find(c) == std::string_view::npos) out.push_back(c);
  return out;
}

// The alias target of a normalised input on the row called `row`, or the input itself.
std::string alias(const std::string& t, std::string_view row) {
  auto any = [&](std::initializer_list<std::string_view> list) {
    for (std::string_view a : list)
      if (t == a) return true;
    return false;
  };
  const bool keytrack = row == "keytrack";
  const bool lfo = starts_with(row, "lfo");
  // Must precede the next test: "key" means full tracking on the keytrack row but names the
  // keytrack source elsewhere.
  if (keytrack && any({"1", "on", "100", "key", "kbd"})) return "full";
  if (any({"key", "kbd"})) return "keytrack";
  if (keytrack && t == "0") return "off";
  // Limited to the sync rows because "none" is a real name in the source and destination tables.
  if (ends_with(row, "_sync") && any({"none", "free"})) return "off";
  // "random" is itself an arp_mode name, so only the LFO rows turn it into "sample_hold".
  if (any({"sh", "random", "samplehold", "sampleandhold"})) return lfo ? "sample_hold" : t;
  if (any({"ramp", "sawtooth"})) return lfo ? "saw_up" : "saw";
  if (t == "rampdown") return "saw_down";
  if (t == "smooth") return "smooth_random";
  if (t == "tri") return "triangle";
  if (any({"shark", "trisaw", "sharktoothwave"})) return "sharktooth";
  if (any({"wide", "pulse"})) return "wide_pulse";
  if (t == "narrow") return "narrow_pulse";
  // On a wave row "pwm" means the variable wave; on other rows it falls through unchanged and can
  // match the "pwm" destination.
  if (any({"var", "pwm", "morph"}) && ends_with(row, "_wave")) return "variable";
  if (any({"pw", "pulsewidth"})) return "pwm";
  if (any({"mw", "mod", "wheel"})) return "modwheel";
  if (any({"at", "pressure"})) return "aftertouch";
  if (t == "vel") return "velocity";
  if (any({"fenv", "contour", "filterenv", "filterenvelope"})) return "filter_env";
  if (any({"aenv", "ampenv", "loudness", "ampenvelope"})) return "amp_env";
  if (any({"osc2", "osc2pitch"})) return "osc2_pitch";
  if (any({"cut", "filter"})) return "cutoff";
  if (any({"res", "emphasis"})) return "resonance";
  if (any({"vca", "level", "volume"})) return "amp";
  if (any({"shape", "waveform"})) return "wave";
  if (any({"13", "1/3", "onethird"})) return "third";
  if (any({"23", "2/3", "twothirds"})) return "two_thirds";
  if (any({"6db", "1pole"})) return "6";
  if (any({"12db", "2pole"})) return "12";
  if (any({"18db", "3pole"})) return "18";
  if (any({"24db", "4pole"})) return "24";
  if (any({"para", "paraphonic", "duophonic"})) return "duo";
  if (any({"updown", "pingpong"})) return "up_down";
  if (any({"played", "asplayed"})) return "order";
  if (t == "lowest") return "low";
  if (t == "highest") return "high";
  if (t == "exp") return "exponential";
  if (t == "lin") return "linear";
  return t;
}

}  // namespace

std::optional<std::span<const std::string_view>> enum_names(size_t row) {
  const ParamSpec& r = row_spec(row);
  if (kind(row) != kChoice) return std::nullopt;
  return names_by_name(r.name);
}

// On the slope row 2.5 rounds to 3 and gives "24", -7 is raised to 0 and gives "6", and 4 or
// infinity gives none.
std::optional<std::string_view> enum_text(size_t row, double value) {
  auto names = enum_names(row);
  if (!names) return std::nullopt;
  // Compared as a float before any conversion: a huge value must not reach the index type.
  const double at = std::isnan(value) ? 0.0 : std::max(std::round(value), 0.0);
  if (!(at < double(names->size()))) return std::nullopt;
  return (*names)[size_t(at)];
}

// For "4-pole" on the slope row, the hyphen is dropped, the alias turns "4pole" into "24", and the
// match at position 3 returns 3.0.
util::Result<double> enum_value(size_t row, std::string_view text) {
  const std::string_view name = row_spec(row).name;
  auto names = enum_names(row);
  if (!names) return util::err(fmt::format("'{}' is a number, not a named choice", name));
  std::string t;
  // The minus is part of these names, so it is kept, and added when missing: "2" becomes "-2" and
  // returns index 1.
  if (name == "sub_octave") {
    t = key(text);
    if (!starts_with(t, "-")) t.insert(t.begin(), '-');
  } else {
    t = without(key(text), "-");
  }
  // Underscores go after the alias step because alias targets contain them: "pingpong" becomes
  // "up_down", then "updown", which equals the stripped table name.
  t = without(alias(t, name), "_");
  for (size_t i = 0; i < names->size(); ++i) {
    const std::string_view n = (*names)[i];
    // The first rule ignores separators in the name. The second is what lets sub_octave match,
    // since "-1" without its minus is "1" and differs from the typed "-1"; it also normalises the
    // name just as the typed text was.
    if (without(n, "_-") == t || key(n) == t) return double(i);
  }
  std::string all;
  for (std::string_view n : *names) {
    if (!all.empty()) all += ", ";
    all += n;
  }
  return util::err(fmt::format("'{}' is not a choice for {}. Use one of: {}", text, name, all));
}

}  // namespace dsp::zorvik
