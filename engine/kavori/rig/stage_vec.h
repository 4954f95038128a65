#pragma once
// The element-wise passes of the rig's gain stages over runs of sub-samples, in vector lanes
// (Google Highway, dispatched at run time), each value by the same float arithmetic as the
// per-sample stage.
#include <cstddef>

namespace kavori::rig {

// out[k] = bias + gain * s[k].
void stage_drive_span(const float* s, float* out, size_t n, float gain, float bias) noexcept;
// s[k] = (1 - hardness) * t[k] + hardness * cubic(v[k]) - rest, with the cubic
// c = clamp(0.8 v, -1, 1), 1.5 c - 0.5 c c c; `s` may be `t`.
void stage_shape_span(const float* v, const float* t, float* s, size_t n, float hardness, float rest) noexcept;
// g[k] = 1 / (1 + depth * g[k]) and s[k] *= g[k]: the sag's gain from its envelope.
void sag_gain_span(float* g, float* s, size_t n, float depth) noexcept;

}  // namespace kavori::rig
