/*
 * Finds a parameter row by scanning the device's built-in rows in order and returns it by value.
 */
#include "panels/fx/param_row.h"

#include "engine/dsp/registry.h"

namespace fx {

std::optional<dsp::ParamSpec> spec_of(const model::Plugin& model, std::string_view name) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(model.device_id);
  if (!info) return std::nullopt;
  for (const dsp::ParamSpec& row : info->params)
    if (row.name == name) return row;
  return std::nullopt;
}

}  // namespace fx
