#pragma once
// The pieces of an Ondril patch description that speak of modulation and the effect rack: one
// line and one JSON record per active modulation slot, one line per macro in use, one line per
// rack unit switched on, and the step values of a step LFO. Main-thread helpers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/mod.h"

namespace dsp::ondril::patch {

// The name of a modulation source; "none" for 0 and for an index past the list.
std::string_view source_name(uint32_t source) noexcept;

// "{source} -> {destination} {depth}", then " via {via}" when the slot has a via.
std::string mod_line(const ModRow& m);

// {"amount", "from", "slot" (1-based), "to"} and "via" only when the slot has one; the amount
// display-rounded, null when it is not finite.
nlohmann::json mod_record(const ModRow& m);

// "macro{n} = {value} ({label})" for each macro 1..4 that some slot of `rows` uses as its
// source or its via, in macro order.
std::vector<std::string> macro_lines(const ParamMap& map, const ModRows& rows);

// One line per rack unit switched on, in chain order ("dist tube 12 dB mix 1",
// "delay 1/8 fb 0.35 ping-pong mix 0.25"); empty when no unit is on.
std::vector<std::string> fx_lines(const ParamMap& map);

// The first `lfoN_steps` step values of LFO `lfo` (0..3), display-rounded and joined by single
// blanks.
std::string step_values(const ParamMap& map, uint32_t lfo);

}  // namespace dsp::ondril::patch
