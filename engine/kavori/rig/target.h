#pragma once
// Captured target sections: the passage of a recording a rig was matched to, played by the A/B
// switch at matched loudness. Sections are shared and immutable once published, kept in one
// process-wide registry under a mutex and looked up by the key a rig names. Nothing in the
// product adds sections; tests register them through the registry itself.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kavori::rig {

struct TargetSection {
  std::vector<float> samples;  // mono
  float rms = 0.0f;
};

struct TargetRegistry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const TargetSection>, std::less<>> sections;
};

// The registry, created empty on first use.
TargetRegistry& targets();

// A new shared reference to the section under `name`, or none.
std::shared_ptr<const TargetSection> target_get(std::string_view name);

}  // namespace kavori::rig
