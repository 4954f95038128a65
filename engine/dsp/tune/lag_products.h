#pragma once
// The pitch detector's lag products and the pitch marks' cross-correlations, several lags at once
// (Google Highway, dispatched at run time): each lag's sum is taken over the window in the same
// order as one lag at a time, so the values are the same bits.
#include <cstdint>

namespace dsp::tune {

// r[tau - first] = sum over k < w, in k order, of win[k] x win[k - tau], for tau in
// [first, last]; win[-last] must be readable.
void lag_products(const float* win, uint64_t w, uint64_t first, uint64_t last, float* r);

// The pitch marks' normalised cross-correlation, several lags at once: for j < count,
// corr[j] = 2 cross / (eref + ecand + 1e-12) with cross = the sum over k < taps, in k order, of
// ref[k] x[d j - k step] and ecand the sum of x[d j - k step]^2 (d is +1 or -1); every x read
// must be readable.
void cross_lags(const float* x, int d, const float* ref, int64_t taps, int64_t step, int64_t count, float eref,
                float* corr);

}  // namespace dsp::tune
