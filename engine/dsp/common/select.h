#pragma once
// Branch-free choice between two floats. Envelope followers and gain curves choose per sample
// on noisy, data-dependent conditions (is the level above the envelope?), where a branch is
// mispredicted about half the time; a mask costs a few cycles and chooses exactly one operand.
#include <bit>
#include <cstdint>

namespace dsp::common {

inline float select(bool pick_a, float a, float b) {
  const uint32_t m = 0u - static_cast<uint32_t>(pick_a);
  return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}

// std::max and std::min for floats, the same results (b when a < b, else a), written with the
// mask so that loops using them stay free of branches and vectorise.
inline float max_of(float a, float b) { return select(a < b, b, a); }
inline float min_of(float a, float b) { return select(b < a, b, a); }

}  // namespace dsp::common
