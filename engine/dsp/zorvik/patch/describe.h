#pragma once
// A Zorvik patch in words and units: what each oscillator plays, the mixer, the filter and
// envelopes, the active modulation routes and the LFOs they use, the effects, the arpeggiator or
// sequencer with its pattern, and every row that differs from its default. Switched-off
// sections are left out.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/params.h"

namespace dsp::zorvik::patch {

// The summary object (keys sorted): "instrument", "preset" (text or null), "voicing", "glide",
// "oscillators", "mixer", "filter", "filter_env", "amp_env", "mods", "lfos", "output",
// "level_db", "age", "arp" and "seq" (only when on), "changed". Never fails: a missing row reads
// as its default, a value name past its list as "?".
nlohmann::json describe(const ParamMap& params, const std::optional<std::string>& preset);

}  // namespace dsp::zorvik::patch
