#include "engine/dsp/builtin/saturator_shape.h"

#include <algorithm>
#include <cmath>

namespace dsp::builtin {

namespace {
// Console, pentode and transistor divide by a power of |x| that overflows to infinity in 32-bit
// floats long before the curve stops mattering (|x|^8 past about 6.5e4), which would fold their
// output back to their offset at large inputs. At 1e4 each of them has reached its limit to
// float precision, so inputs beyond it are held there.
constexpr float kFlat = 10000.0f;
}  // namespace

float saturator_shape(uint8_t mode, float x) {
  switch (mode) {
    case 0:
      return std::tanh(x);
    case 1:
      return x >= 0.0f ? 1.0f - std::exp(-x) : (1.0f - std::exp(0.7f * x)) / -0.7f;
    case 2:
      return std::clamp(x, -1.0f, 1.0f);
    case 3: {
      const float t = std::tanh(3.0f * x);
      return std::copysign(std::pow(std::fabs(t), 0.6f), t);
    }
    case 4: {
      const float c = std::clamp(x, -12.0f, 12.0f);
      return (std::tanh(c + 0.3f) - 0.2913126f) / 0.9151371f;
    }
    case 5: {
      const float c = std::clamp(x, -kFlat, kFlat);
      const float c2 = c * c;
      return c / std::pow(1.0f + std::pow(std::fabs(c), 2.5f), 0.4f) + 0.05f * c2 / (c2 + 1.0f);
    }
    case 6: {
      const float c = std::clamp(x, -12.0f, 12.0f);
      return std::tanh(c + 0.08f * c * c / (c * c + 1.0f));
    }
    case 7: {
      if (x >= 0.0f) {
        const float c = std::min(x, kFlat);
        const float c2 = c * c;
        return c / std::pow(1.0f + c2 * c2, 0.25f);
      }
      // NaN takes this branch, as it fails x >= 0, and stays NaN.
      return (1.0f - std::exp(1.8f * std::max(x, -20.0f))) / -1.8f;
    }
    default: {
      const float g = 2.0f * std::clamp(x, -kFlat, kFlat) + 0.15f;
      const float g2 = g * g, g4 = g2 * g2;
      return (g / std::pow(1.0f + g4 * g4, 0.125f) - 0.15f) * 0.5f;
    }
  }
}

}  // namespace dsp::builtin
