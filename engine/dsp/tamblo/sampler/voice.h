#pragma once
// One of the drum processor's 80 fixed voice slots: one hit of one pad, playing one or two
// velocity layers of a kit through the pad's filters and envelope.
#include <array>
#include <cstdint>

namespace dsp::tamblo::sampler {

struct Voice {
  std::array<float, 8> filter_state{};  // low-pass and high-pass states, both channels
  float gain_a = 0.0f, gain_b = 0.0f;    // weights of the primary and the crossfade partner layer
  double pos = 0.0;                      // playback position in seconds of sample time
  double step = 0.0;                     // pitch / processor rate: seconds of sample time per frame
  double end = 0.0;                      // the longest round robin the voice plays, in seconds
  uint64_t serial = 0;                   // start order
  uint16_t layer_a = 0, layer_b = 0;
  uint16_t rr_a = 0, rr_b = 0;
  float vel_gain = 0.0f;
  uint32_t delay = 0;  // frames to wait before the hit sounds (humanize)
  float env_level = 0.0f;
  uint32_t stage_frames = 0;
  float fade = 1.0f;
  float fade_step = 0.0f;  // 0: not fading; a fade only ever gets faster
  std::array<float, 2> pan{};  // left and right gain now applied
  float lp_g = 0.0f, hp_g = 0.0f;
  uint16_t pad_index = 0;  // in the kit's pad list
  uint8_t note = 0;        // the pad's note: index of its PadRt and PadChain
  uint8_t layer_count = 1;
  uint8_t env_stage = 0;  // 0 attack, 1 hold, 2 decay, 3 release
  bool active = false;
  bool old_kit = false;  // plays the outgoing kit
};

}  // namespace dsp::tamblo::sampler
