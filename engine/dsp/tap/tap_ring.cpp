// Highway compiles this file once per vector target and dispatches at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/dsp/tap/tap_ring.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/dsp/tap/tap_ring.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

// The words are written with vector stores: each lane is a naturally aligned 4-byte store, a
// single access on every target built (what a relaxed store of the word compiles to), and the
// ring's release store of the count after the block publishes them all.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && alignof(std::atomic<uint32_t>) == alignof(uint32_t));
static_assert(std::atomic<uint32_t>::is_always_lock_free);

HWY_BEFORE_NAMESPACE();
namespace dsp::tap::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

inline void store_tail(std::atomic<uint32_t>* out, float v) {
  out->store(std::bit_cast<uint32_t>(v), std::memory_order_relaxed);
}

void StoreWords(std::atomic<uint32_t>* out, const float* in, size_t n) {
  const hn::ScalableTag<float> df;
  const hn::RebindToUnsigned<decltype(df)> du;
  uint32_t* const raw = reinterpret_cast<uint32_t*>(out);
  const size_t lanes = hn::Lanes(df);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) hn::StoreU(hn::BitCast(du, hn::LoadU(df, in + i)), du, raw + i);
  for (; i < n; ++i) store_tail(out + i, in[i]);
}

void StoreMono(std::atomic<uint32_t>* out, const float* left, const float* right, size_t n) {
  const hn::ScalableTag<float> df;
  const hn::RebindToUnsigned<decltype(df)> du;
  uint32_t* const raw = reinterpret_cast<uint32_t*>(out);
  const auto half = hn::Set(df, 0.5f);
  const size_t lanes = hn::Lanes(df);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto m = hn::Mul(half, hn::Add(hn::LoadU(df, left + i), hn::LoadU(df, right + i)));
    hn::StoreU(hn::BitCast(du, m), du, raw + i);
  }
  for (; i < n; ++i) store_tail(out + i, 0.5f * (left[i] + right[i]));
}

}  // namespace dsp::tap::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace dsp::tap {

HWY_EXPORT(StoreWords);
HWY_EXPORT(StoreMono);

// Under ThreadSanitizer the words are stored one relaxed atomic store at a time, so that the
// sanitizer sees every access the readers pair with.
#if defined(__SANITIZE_THREAD__)
void TapRing::store_words(std::atomic<uint32_t>* out, const float* in, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i].store(std::bit_cast<uint32_t>(in[i]), std::memory_order_relaxed);
}
void TapRing::store_mono(std::atomic<uint32_t>* out, const float* left, const float* right, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    out[i].store(std::bit_cast<uint32_t>(0.5f * (left[i] + right[i])), std::memory_order_relaxed);
}
#else
void TapRing::store_words(std::atomic<uint32_t>* out, const float* in, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(StoreWords)(out, in, n);
}
void TapRing::store_mono(std::atomic<uint32_t>* out, const float* left, const float* right, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(StoreMono)(out, left, right, n);
}
#endif

}  // namespace dsp::tap
#endif
