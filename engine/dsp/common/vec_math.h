#pragma once
// Vectorised element-wise math over spans of floats, run-time dispatched to the widest vector
// unit the CPU has (Google Highway). Devices that need a curve per sample reduce a chunk of
// samples to an array of arguments first and convert it here in one call.
#include <cstddef>
#include <cstdint>

namespace dsp::common {

// out[i] = tanh(in[i]) for i < n, within one float step of std::tanh; `out` may be `in`.
void tanh_span(const float* in, float* out, size_t n);

// out[i] = amp_to_db(in[i]) and db_to_amp(in[i]) of level.h, by the same arithmetic, so the results
// are the same floats; `out` may be `in`.
void amp_to_db_span(const float* in, float* out, size_t n);
void db_to_amp_span(const float* in, float* out, size_t n);

// out[i] = log10(in[i]) for positive in[i] < n, within two units in the last place of the exact
// value; `out` may be `in`.
void log10_span(const double* in, double* out, size_t n);
// The same in float (within two float steps of the exact value), and out[i] = exp(in[i]) within
// two float steps; `out` may be `in`.
void log10_span(const float* in, float* out, size_t n);
void exp_span(const float* in, float* out, size_t n);

// The largest of |a[i]| and |b[i]| over i < n, and 0 (what a running std::max from 0 gives, which
// passes over values that are not a number).
float abs_max2(const float* a, const float* b, size_t n);
// The largest of x[0 .. n) as max_in (dot_across.h) finds it, in vectors: the same float.
float max_in_span(const float* x, uint32_t n);
// out[i] = std::max(|a[i]|, |b[i]|) for i < n.
void abs_max2_each(const float* a, const float* b, float* out, size_t n);

// acc += a * b for i < n over complex values held as separate real and imaginary arrays; n is a
// multiple of kComplexMacStep. No fused steps, so every target gives the same doubles.
constexpr size_t kComplexMacStep = 8;
void complex_mac_span(const double* ar, const double* ai, const double* br, const double* bi, double* acc_r,
                      double* acc_i, size_t n);
// acc = the sum over q < count, in that order from zero, of a[slot q] * b[q], where a holds a
// ring of `count` spans (the newest at `newest`, slot q the q-th before it) and b `count` spans,
// each span n values apart: the doubles of clearing acc and calling `complex_mac_span` once per
// q, with the sums kept in registers across the spans.
void complex_mac_ring(const double* ar, const double* ai, const double* br, const double* bi, size_t count,
                      size_t newest, double* acc_r, double* acc_i, size_t n);
// The same over floats, each lane by the same multiplies and adds in the same order; n is a
// multiple of kComplexMacStepF.
constexpr size_t kComplexMacStepF = 16;
void complex_mac_ring(const float* ar, const float* ai, const float* br, const float* bi, size_t count,
                      size_t newest, float* acc_r, float* acc_i, size_t n);

// tanh of one value by the same arithmetic as `tanh_span`, for constants (such as a bias) that
// must cancel exactly against values converted there.
float tanh_one(float x);

}  // namespace dsp::common
