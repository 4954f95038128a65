#pragma once
// Small parts the limiter, multiband, imager and chorus need until the family's shared versions
// are in place: the block-wide flush-to-zero guard, the one-pole time coefficient, a parameter
// glide, the attack/release follower, the dB floor and the sidechain check. Private to these
// devices; they switch to the shared parts once those exist.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/dsp/processor.h"

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace dsp::interim {

// Decaying feedback states (comb lines, filter memories, smoothed statistics) pass through the
// subnormal range on their way to zero, where arithmetic is many times slower. Flush-to-zero and
// denormals-are-zero for the length of one block make them exact zeros; the caller's mode comes
// back afterwards. No library sets the control register, hence these lines.
class ScopedFlushDenormals {
 public:
  ScopedFlushDenormals() {
#if defined(__SSE2__) || defined(__x86_64__)
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | 0x8040u);
#endif
  }
  ~ScopedFlushDenormals() {
#if defined(__SSE2__) || defined(__x86_64__)
    _mm_setcsr(saved_);
#endif
  }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
  unsigned saved_ = 0;
};

// exp(-1 / (max(ms, 0.01) x 0.001 x rate)), applied as value = target + c x (value - target).
inline float lag_coef_ms(float ms, float sample_rate) {
  return std::exp(-1.0f / (std::max(ms, 0.01f) * 0.001f * sample_rate));
}

// A parameter glide that lands exactly on its target, so a settled value is bit-exact.
struct Smoother {
  float value = 0.0f;
  float target = 0.0f;
  float step = 0.001f;

  static float step_for(float seconds, float sample_rate) {
    return 1.0f - std::exp(-1.0f / (seconds * sample_rate));
  }
  void jump() { value = target; }
  inline float tick() {
    const float d = target - value;
    if (std::fabs(d) < 0.0000001f) value = target;
    else value += d * step;
    return value;
  }
};

// One-pole lag whose coefficient depends on the direction: attack while rising.
struct Follower {
  float attack = 0.0f;
  float release = 0.0f;
  float value = 0.0f;
  inline float run(float in) {
    const float c = in > value ? attack : release;
    value = in + c * (value - in);
    return value;
  }
};

inline float amp_to_db(float amp) { return 20.0f * std::log10(std::max(amp, 0.000000001f)); }

inline const Sidechain* usable_key(const ProcessCtx& ctx, uint32_t frames) {
  if (!ctx.sidechain) return nullptr;
  const Sidechain& sc = *ctx.sidechain;
  if (sc.left.size() < frames || sc.right.size() < frames) return nullptr;
  return &sc;
}

}  // namespace dsp::interim
