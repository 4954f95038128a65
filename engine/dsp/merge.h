#pragma once
// Writing named values into a device's parameter map, and the main-thread prebuilt data of a
// device: the two places where the engine asks a device record for its own rules.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"

namespace dsp {

// Merges `edits` into `map` for the device: through the record's own merge when it has one,
// otherwise row by row (every name must be a row; each value sanitised for its row). Nothing on
// success, else the error text; on an error `map` is left exactly as it was.
std::optional<std::string> merge_params(std::string_view device_id, ParamMap& map, const ParamMap& edits);

// The device's prebuilt data for the map and state, or none when its record builds none (which
// also says that the device takes no prebuilt data). Main thread; may allocate.
std::optional<PrebuiltPtr> prebuild(std::string_view device_id, const ParamMap& map,
                                    std::optional<std::string_view> state);

// The same over a given list of records instead of the compiled-in one.
std::optional<std::string> merge_params(std::span<const BuiltinInfo* const> list, std::string_view device_id,
                                        ParamMap& map, const ParamMap& edits);
std::optional<PrebuiltPtr> prebuild(std::span<const BuiltinInfo* const> list, std::string_view device_id,
                                    const ParamMap& map, std::optional<std::string_view> state);

}  // namespace dsp
