#pragma once
// The two structured groups of the Zorvik parameters read and written as units: the six
// modulation rows (a route from a source to a destination) and the sixteen sequencer steps
// (the step pattern text "0 12 r 7! 5/ -5~": a semitone number or "r" for a rest per step,
// followed by any of "!" accent, "/" glide, "~" tie). Everything writes straight into the map,
// without the checked merge.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/params.h"
#include "engine/dsp/zorvik/seq.h"
#include "engine/util/result.h"

namespace dsp::zorvik::patch {

// Adds or edits one route {"from": source, "to": destination, "amount": -1..1, "wheel": bool}:
// the row already holding that source and destination, else the first free row (source or
// destination none, or amount 0). Amount 0 frees the row (all four values 0); "wheel" is
// written only when it is a boolean. Nothing on success; on failure an error text and the map
// unchanged.
std::optional<std::string> set_mod(ParamMap& params, const nlohmann::json& route);

// The steps of a pattern text (1 to 16), or an error text.
util::Result<std::vector<seq::Step>> parse_pattern(std::string_view text);

// Writes all sixteen step slots (slots past the list take the neutral step: note 0, on) and
// `seq_length` = the step count clamped to 1..16.
void set_pattern(ParamMap& params, const std::vector<seq::Step>& steps);

// `seq_length` of the map (or its default) rounded half away from zero and held to 1..16.
size_t pattern_length(const ParamMap& params);

// The first `pattern_length` steps: a flag is set when its row is above 0.5; the note is rounded
// half away from zero and saturated to -128..127.
std::vector<seq::Step> steps_of(const ParamMap& params);

// The pattern text of `steps_of`: the note (or "r"), then "!", "/", "~" in that order.
std::string pattern_text(const ParamMap& params);

}  // namespace dsp::zorvik::patch
