#include "engine/dsp/classic/snap.h"

#include <cmath>

namespace dsp::classic {

namespace {

constexpr float kFloor = 0.000001f;

inline float raise_to_floor(float x) { return x >= kFloor ? x : kFloor; }  // NaN fails the test

enum class Rule { None, Switch, Candidates };

struct Entry {
  std::string_view device;
  std::string_view name;
  Rule rule;
  std::span<const float> candidates;
};

constexpr Entry kRules[] = {
    {"buscomp", "ratio", Rule::Candidates, kBusRatios},
    {"buscomp", "attack_ms", Rule::Candidates, kBusAttacksMs},
    {"buscomp", "release_s", Rule::Candidates, kBusReleasesS},
    {"buscomp", "auto_release", Rule::Switch, {}},
    {"fet", "ratio", Rule::Candidates, kFetRatios},
    {"fet", "all", Rule::Switch, {}},
    {"opto", "limit", Rule::Switch, {}},
    {"clipper", "delta", Rule::Switch, {}},
};

}  // namespace

uint32_t nearest(std::span<const float> candidates, float value) {
  const float x = raise_to_floor(value);
  uint32_t best = 0;
  float best_dist = 0.0f;
  for (uint32_t i = 0; i < candidates.size(); ++i) {
    const float dist = std::fabs(std::log(x / candidates[i]));
    if (i == 0 || dist < best_dist) {
      best = i;
      best_dist = dist;
    }
  }
  return best;
}

double snap(std::string_view device, std::string_view name, double value) {
  for (const Entry& e : kRules) {
    if (e.device != device || e.name != name) continue;
    if (e.rule == Rule::Switch) return value >= 0.5 ? 1.0 : 0.0;
    const float chosen = e.candidates[nearest(e.candidates, static_cast<float>(value))];
    // Four decimals give back the decimal candidate (0.1, not the float 0.10000000149...).
    return std::round(double(chosen) * 10000.0) / 10000.0;
  }
  return value;
}

}  // namespace dsp::classic
