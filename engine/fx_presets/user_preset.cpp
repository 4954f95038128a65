/*
 * Turns presets into JSON text and back, flattening a reader error's message and place into one
 * plain string.
 */
#include "engine/fx_presets/user_preset.h"

#include "engine/json/writer.h"

namespace fx_presets {

std::string to_text(const UserPreset& p) { return json::write_pretty(p); }

util::Result<UserPreset> from_text(std::string_view text) {
  json::Result<UserPreset> r = json::read<UserPreset>(text);
  if (!r) return util::err(r.error().text());
  return std::move(r).value();
}

}  // namespace fx_presets
