#pragma once
// A device's parameter row by name, for panels that read a row's range, unit or help text.
#include <optional>
#include <string_view>

#include "engine/dsp/params.h"
#include "engine/model/plugin.h"

namespace fx {

// The first row of that name (byte for byte) in the built-in information of the model's device;
// none when the engine has no such device, the device has no rows or no row matches.
std::optional<dsp::ParamSpec> spec_of(const model::Plugin& model, std::string_view name);

}  // namespace fx
