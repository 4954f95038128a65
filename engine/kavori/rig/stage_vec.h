#pragma once
// The element-wise passes of the rig's gain stages over runs of sub-samples, in vector lanes
// (Google Highway, dispatched at run time), each value by the same float arithmetic as the
// per-sample stage, the tanh with the C library's floats (`tanh_exact`).
#include <cstddef>

namespace kavori::rig {

// One gain stage in place: with v = bias + gain * s[k], s[k] = (1 - hardness) * tanh(v) +
// hardness * cubic(v) - rest, the cubic c = clamp(0.8 v, -1, 1), 1.5 c - 0.5 c c c.
void stage_span(float* s, size_t n, float gain, float bias, float hardness, float rest) noexcept;
// g[k] = 1 / (1 + depth * g[k]) and s[k] *= g[k]: the sag's gain from its envelope; then, with
// drive > 0, the power stage s[k] = tanh(drive * s[k]) / drive.
void sag_power_span(float* g, float* s, size_t n, float depth, float drive) noexcept;

}  // namespace kavori::rig
