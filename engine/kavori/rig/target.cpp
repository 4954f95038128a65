/*
 * Keeps the process-wide table of target sections; a lookup copies the shared pointer under the
 * mutex, so the section outlives the lock.
 */
#include "engine/kavori/rig/target.h"

namespace kavori::rig {

TargetRegistry& targets() {
  static TargetRegistry registry;
  return registry;
}

std::shared_ptr<const TargetSection> target_get(std::string_view name) {
  TargetRegistry& r = targets();
  std::lock_guard lock(r.mutex);
  auto it = r.sections.find(name);
  return it == r.sections.end() ? nullptr : it->second;
}

}  // namespace kavori::rig
