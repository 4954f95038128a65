#pragma once
// The pitch detector's lag products, several lags at once (Google Highway, dispatched at run
// time): each lag's sum is taken over the window in the same order as one lag at a time, so the
// values are the same bits.
#include <cstdint>

namespace dsp::tune {

// r[tau - first] = sum over k < w, in k order, of win[k] x win[k - tau], for tau in
// [first, last]; win[-last] must be readable.
void lag_products(const float* win, uint64_t w, uint64_t first, uint64_t last, float* r);

}  // namespace dsp::tune
