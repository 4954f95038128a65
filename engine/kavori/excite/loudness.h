#pragma once
// Active loudness: the mean power, in dB, of a signal's 1024-sample chunks that are not near
// silence. The reference is the chunk power a twentieth of the way down from the loudest; chunks
// 30 dB or more below it count as silence. Used to bring the built-in phrase to -24 dB and to
// measure what a rig makes of it.
//
//   float db = kavori::excite::active_rms_db(samples);   // -120 for no samples, -200 for zeros
#include <span>

namespace kavori::excite {

float active_rms_db(std::span<const float> samples);

// Scales `samples` to `target_db` active loudness; answers the gain applied.
float normalize(std::span<float> samples, float target_db);

}  // namespace kavori::excite
