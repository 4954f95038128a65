/*
 * Turns a rig into its state text and back, refusing a text whose cabinet curve has the wrong
 * length.
 */
#include "engine/kavori/rig.h"

#include "engine/kavori/cab/curve.h"

namespace kavori {

std::optional<Rig> Rig::parse(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto r = json::read<Rig>(*text);
  if (!r || r->cab_db.size() != size_t(cab::kPoints)) return std::nullopt;
  return std::move(*r);
}

std::string Rig::to_state() const { return json::write(*this); }

}  // namespace kavori
