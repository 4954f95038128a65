#pragma once
// The value curve of every Ondril parameter row: the synth modulates in normalised space
// (1 = the row's whole range) and turns the sum back into the row's units with `denormalise`,
// the inverse of `dsp::ondril::to_norm`.
#include <array>
#include <cstdint>

#include "engine/dsp/ondril/mod.h"

namespace dsp::ondril::voice {

struct Meta {
  enum Curve : uint8_t { Linear = 0, Exponential = 1, Cubic = 2 };
  float min = 0.0f;
  float max = 1.0f;
  uint8_t curve = Linear;
};

// The 501 records, built once on first use: exponential for "Hz" and "s" rows with a positive
// minimum, cubic for "ms" rows, linear otherwise.
const std::array<Meta, kRows>& meta();

// The row's value at normalised position t (t at most 1; callers keep it at least 0).
float denormalise(const Meta& m, float t);

}  // namespace dsp::ondril::voice
