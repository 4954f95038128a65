#pragma once
// The four effects inside the slicer and the parameter groups that drive them: each effect is
// refreshed only when one of its source values changed, with a fixed list of (name, value) pairs
// derived from the slicer's rows.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "engine/dsp/pelkin/rows.h"

namespace dsp::pelkin::engine {

using Values = std::array<double, kRowCount>;
using Pair = std::pair<std::string_view, double>;

// Chain order; the ids the effects are created by.
enum Inner : uint32_t { kSquashFx, kCompFx, kDelayFx, kReverbFx, kInnerCount };
inline constexpr std::string_view kInnerIds[kInnerCount] = {"ott", "compressor", "delay", "reverb"};
// The row whose amount switches each effect on (above 0.001).
inline constexpr Row kInnerAmount[kInnerCount] = {kSquash, kComp, kDelay, kReverb};

inline constexpr size_t kMostPairs = 8;

// Whether one of the group's source rows differs between `before` and `after`.
bool group_changed(Inner group, const Values& before, const Values& after);

// The pairs the group's effect receives for `v`, written into `out`; answers how many.
size_t group_pairs(Inner group, const Values& v, std::array<Pair, kMostPairs>& out);

}  // namespace dsp::pelkin::engine
