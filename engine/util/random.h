#pragma once
// Small random generators: the xorshift generator devices seed themselves (so their noise
// repeats exactly), and one process-wide generator seeded from the system for ids.
#include <cstdint>

namespace util {

// 32-bit xorshift (shifts 13, 17, 5). A draw is the top 24 bits of the new state over 2^24,
// in [0, 1). A zero seed stays zero; devices seed with their own constants.
struct XorShift32 {
  uint32_t state;

  constexpr explicit XorShift32(uint32_t seed) : state(seed) {}

  constexpr uint32_t next_u32() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  constexpr float next() { return static_cast<float>(next_u32() >> 8) / 16777216.0f; }
};

// The process's generator, seeded from the system on first use; safe on any thread (guarded
// by a mutex, so never on the audio thread).
uint32_t random_u32();
// Uniform in [0, n); n must be above 0.
uint32_t random_below(uint32_t n);

}  // namespace util
