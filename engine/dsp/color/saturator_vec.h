#pragma once
// The saturator's element-wise passes over a chunk's sub-samples in vector lanes (Google
// Highway, dispatched at run time), each value by the float arithmetic of the per-sample form.
#include <cstddef>

namespace dsp::color::saturator {

// out[k] = g[k] * x[k].
void scale_span(const float* g, const float* x, float* out, size_t n) noexcept;
// e[k] = (1 - m[k]) * u[k] + m[k] * (g[k] * e[k]): the dry/wet mix after the compensation gain.
void blend_span(const float* m, const float* g, const float* u, float* e, size_t n) noexcept;
// out[k] = clamp(x[k], -lim, lim) + bias.
void clamp_bias_span(const float* x, float* out, size_t n, float lim, float bias) noexcept;
// out[k] = (x[k] - sub) / div.
void sub_div_span(const float* x, float* out, size_t n, float sub, float div) noexcept;

}  // namespace dsp::color::saturator
