#pragma once
// Keeps subnormal numbers out of a device's arithmetic for one `process` call.
//
// Recursive states (envelopes, filter memories, smoothed gains) that decay towards zero pass
// through the subnormal range, where many CPUs slow down by a factor of ten or more. Setting the
// floating-point unit's flush-to-zero (and denormals-are-zero) mode for the duration of a block
// makes them snap to exact zeros instead, at the cost of two control-register writes per block.
// There is no portable library call for this, so the few lines per architecture are written here.
// The previous mode is restored on exit, so nesting (a device inside another) is harmless.
#include <cstdint>

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define KST_DENORMALS_X86 1
#endif

namespace dsp::common {

class ScopedFlushDenormals {
 public:
  ScopedFlushDenormals() {
#if defined(KST_DENORMALS_X86)
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | kFtz | kDaz);
#elif defined(__aarch64__)
    uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    saved_ = fpcr;
    fpcr |= (uint64_t(1) << 24);  // FZ: flush subnormal inputs and results to zero
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
  }
  ~ScopedFlushDenormals() {
#if defined(KST_DENORMALS_X86)
    _mm_setcsr(static_cast<unsigned>(saved_));
#elif defined(__aarch64__)
    const uint64_t fpcr = saved_;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
  }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
#if defined(KST_DENORMALS_X86)
  static constexpr unsigned kFtz = 0x8000;  // flush-to-zero
  static constexpr unsigned kDaz = 0x0040;  // denormals-are-zero
#endif
  uint64_t saved_ = 0;
};

}  // namespace dsp::common
