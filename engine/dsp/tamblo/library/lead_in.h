#pragma once
// The lead-in trim of a saved user kit's samples: silence before the first loud frame is cut,
// leaving 48 frames in front of it, at the same start in every channel so they stay aligned.
#include <cstddef>
#include <vector>

namespace dsp::tamblo::library {

// Loud: magnitude strictly above this.
inline constexpr float kLeadInThreshold = 0.003f;
// Frames kept in front of the first loud frame.
inline constexpr size_t kLeadInFrames = 48;

// Channels with the frames before the start dropped (a channel shorter than the start becomes
// empty); a sample without a loud frame is returned whole.
std::vector<std::vector<float>> trim_lead_in(std::vector<std::vector<float>> channels);

}  // namespace dsp::tamblo::library
