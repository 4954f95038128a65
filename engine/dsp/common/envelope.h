#pragma once
// The attack/release envelope follower shared by the dynamics devices: a one-pole lag whose
// coefficient depends on the direction of travel. Compressors run it on a gain reduction in dB,
// the gate on its linear gain, the de-esser and the transient shaper on linear levels.
#include "engine/dsp/common/select.h"

namespace dsp::common {

struct Follower {
  float attack = 0.0f;   // coefficient while the input lies above the value (rising)
  float release = 0.0f;  // coefficient otherwise (falling or level)
  float value = 0.0f;

  inline float run(float in) {
    const float c = in > value ? attack : release;
    value = in + c * (value - in);
    return value;
  }
};

}  // namespace dsp::common
