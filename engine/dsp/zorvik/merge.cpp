/*
 * Guards the parameter map against unknown names and values that are not finite, and builds the
 * message for a name the table lacks. merge() looks each name up with index(), and only a miss
 * goes on to similar(), whose hits fill the message; with no hits it lists the sections instead.
 */
#include "engine/dsp/zorvik/merge.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/zorvik/params.h"

namespace dsp::zorvik {

namespace {

constexpr size_t kMaxSuggestions = 16;

constexpr std::string_view kSections =
    "osc1-3_*, osc2_sync, osc3_lfo, sub_*, noise_type, mix_*, feedback, cutoff, resonance, slope, drive, "
    "keytrack, env_amount, fenv_*, aenv_*, lfo1-2_*, mod1-6_*, glide_*, voicing, arp_*, seq_*, out_drive, "
    "delay_*, spring_*";

std::string unknown(std::string_view name) {
  const auto close = similar(name);
  if (close.empty()) return fmt::format("Zorvik has no parameter '{}'. Sections: {}", name, kSections);
  const size_t n = std::min(close.size(), kMaxSuggestions);
  return fmt::format("Zorvik has no parameter '{}'. Close: {}", name,
                     fmt::join(close.begin(), close.begin() + ptrdiff_t(n), ", "));
}

}  // namespace

std::vector<std::string_view> similar(std::string_view name) {
  std::vector<std::string_view> out;
  const std::string k = key(name);
  if (!k.empty())
    for (const ParamSpec& r : PARAMS) {
      std::string bare;
      for (char c : r.name)
        if (c != '_') bare.push_back(c);
      if (bare.find(k) != std::string::npos) out.push_back(r.name);
    }
  if (!out.empty()) return out;
  // The fallback takes the text before the first '_', or the whole name without one, and is
  // case-sensitive: "osc1_pitch" offers the osc1_ rows, "Osc1_pitch" none.
  const std::string_view p = name.substr(0, name.find('_'));
  if (p.empty()) return out;
  for (const ParamSpec& r : PARAMS)
    if (r.name.starts_with(p) && !r.name.starts_with("seq_s")) out.push_back(r.name);
  return out;
}

std::optional<std::string> merge(ParamMap& dst, const ParamMap& src) {
  for (const auto& [name, v] : src) {  // a ParamMap is ordered by name
    auto row = index(name);
    if (!row) return unknown(name);
    if (!std::isfinite(v)) return fmt::format("{} must be a finite number", name);
    const ParamSpec& r = PARAMS[*row];
    // std::clamp passes a NaN through, so the finite test has to come first.
    double x = std::clamp(v, r.min, r.max);
    // Rows that are rounded have whole bounds, so rounding cannot leave the range.
    if (kind(*row) != kContinuous) x = std::round(x);
    dst.insert_or_assign(name, x);
  }
  return std::nullopt;
}

}  // namespace dsp::zorvik
