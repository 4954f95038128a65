#pragma once
// Largest magnitude of a stretch of samples, for the level traces. A running maximum is a chain
// of dependent comparisons; four lanes side by side (GCC and Clang vector extensions, which map
// to SSE on x86 and NEON on Arm) cut it to a quarter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp::common {

#if defined(__GNUC__)
namespace detail {
typedef float v4 __attribute__((vector_size(16)));
inline v4 load4(const float* p) {
  v4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline v4 abs4(v4 v) {
  typedef int32_t i4 __attribute__((vector_size(16)));
  i4 bits;
  std::memcpy(&bits, &v, sizeof v);
  bits &= 0x7fffffff;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
inline float hmax(v4 v) { return std::max(std::max(v[0], v[1]), std::max(v[2], v[3])); }
}  // namespace detail
#endif

// max over i < n of max(|a[i]|, |b[i]|), 0 for n = 0.
inline float peak_abs(const float* a, const float* b, uint32_t n) {
  uint32_t i = 0;
  float peak = 0.0f;
#if defined(__GNUC__)
  detail::v4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
  for (; i + 4 <= n; i += 4) {
    const detail::v4 x = detail::abs4(detail::load4(a + i));
    const detail::v4 y = detail::abs4(detail::load4(b + i));
    const detail::v4 m = x > y ? x : y;
    acc = acc > m ? acc : m;
  }
  peak = detail::hmax(acc);
#endif
  for (; i < n; ++i) peak = std::max(peak, std::max(std::fabs(a[i]), std::fabs(b[i])));
  return peak;
}

// max over i < n of a[i] (for values known to be 0 or more), 0 for n = 0.
inline float peak_of(const float* a, uint32_t n) {
  uint32_t i = 0;
  float peak = 0.0f;
#if defined(__GNUC__)
  detail::v4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
  for (; i + 4 <= n; i += 4) {
    const detail::v4 x = detail::load4(a + i);
    acc = acc > x ? acc : x;
  }
  peak = detail::hmax(acc);
#endif
  for (; i < n; ++i) peak = std::max(peak, a[i]);
  return peak;
}

}  // namespace dsp::common
