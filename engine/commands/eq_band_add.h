#pragma once
// The command "eq_band_add": turns on the first free band of an EQ's parameter map with the
// configuration its arguments give.
//
// Arguments: "freq" (number, required); "type" and "place" each a number or a name (default bell
// and stereo); "gain" (0), "q" (the type's default Q), "slope" (12), "dyn_thresh" (-30) and
// "dyn_range" (0). Other keys (the panel also sends "target" and "plugin") are not read.
// Answers {"band": N, "prefix": "bN"} with N the band number 1 .. 24.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/params.h"

namespace commands {

// What an EQ command answers: a JSON value, or an error text for the status line.
struct EqAnswer {
  nlohmann::json value;
  std::optional<std::string> error;
};

// Edits `params` (the device model's parameter map) only on success.
EqAnswer eq_band_add(dsp::ParamMap& params, const nlohmann::json& args);

}  // namespace commands
