/*
 * Resolves a written pad setting key to its index in PAD_PARAMS. The key is normalised first, then
 * replaced at most once through the alias table, and the result is compared with the row names.
 * Both lookups are linear scans over fixed tables, and a call changes no shared state.
 */
#include "engine/dsp/tamblo/state/field.h"

#include <string>

#include "engine/dsp/tamblo/params.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::state {

// Aliases must be lower case, since they are compared with a lowered key, and the right side must
// spell a row name exactly or the alias resolves to nothing. Aliases are tried before row names,
// so one equal to another row's name would hide that row.
const Alias kPadAliases[] = {
    {"gain", "level_db"},          {"level", "level_db"},          {"volume", "level_db"},
    {"gain_db", "level_db"},       {"volume_db", "level_db"},      {"st", "tune_st"},
    {"tune", "tune_st"},           {"pitch", "tune_st"},           {"semitones", "tune_st"},
    {"fine", "cents"},             {"start", "start_ms"},          {"offset", "start_ms"},
    {"start_offset", "start_ms"},  {"attack", "attack_ms"},        {"hold", "hold_ms"},
    {"decay", "decay_ms"},         {"length", "decay_ms"},         {"release", "release_ms"},
    {"mode", "gated"},             {"gate", "gated"},              {"lp", "lowpass_hz"},
    {"lpf", "lowpass_hz"},         {"cutoff", "lowpass_hz"},       {"lowpass", "lowpass_hz"},
    {"low_pass", "lowpass_hz"},    {"hp", "highpass_hz"},          {"hpf", "highpass_hz"},
    {"highpass", "highpass_hz"},   {"high_pass", "highpass_hz"},   {"low_cut", "highpass_hz"},
    {"q", "resonance"},            {"res", "resonance"},           {"sat", "drive"},
    {"dirt", "drive"},             {"saturation", "drive"},        {"vel", "vel_sens"},
    {"velocity", "vel_sens"},      {"velocity_sensitivity", "vel_sens"},
    {"choke_group", "choke"},      {"send", "room"},               {"reverb", "room"},
    {"room_send", "room"},         {"bass", "eq_low_db"},          {"low_shelf", "eq_low_db"},
    {"air", "eq_high_db"},         {"treble", "eq_high_db"},       {"high_shelf", "eq_high_db"},
    {"threshold", "comp_threshold_db"},                            {"comp_threshold", "comp_threshold_db"},
    {"comp", "comp_ratio"},        {"ratio", "comp_ratio"},        {"comp_attack", "comp_attack_ms"},
    {"comp_release", "comp_release_ms"},                           {"makeup", "comp_makeup_db"},
    {"comp_makeup", "comp_makeup_db"},                             {"punch", "trans_attack_db"},
    {"transient", "trans_attack_db"},                              {"transient_attack", "trans_attack_db"},
    {"ring", "trans_sustain_db"},  {"transient_sustain", "trans_sustain_db"},
    {"character", "sat_type"},     {"saturation_type", "sat_type"},
    {"rr", "hit"},                 {"one_hit", "hit"},             {"round_robin", "hit"},
    {"sample_pick", "hit"},
};
const size_t kPadAliasCount = sizeof(kPadAliases) / sizeof(kPadAliases[0]);

// For example, " LPF " becomes "lpf", the alias table turns that into "lowpass_hz", and the second
// loop returns the index of that row.
std::optional<size_t> field(std::string_view key) {
  std::string k = utf8::lower(utf8::trim(key));
  for (size_t i = 0; i < kPadAliasCount; ++i)
    if (kPadAliases[i].alias == k) {
      // The break has to follow: k has changed, and going on would test the row name against the
      // remaining aliases.
      k = kPadAliases[i].row;
      break;
    }
  for (size_t i = 0; i < kPadRows; ++i)
    if (PAD_PARAMS[i].name == k) return i;
  return std::nullopt;
}

}  // namespace dsp::tamblo::state
