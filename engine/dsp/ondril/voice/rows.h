#pragma once
// Row numbers the synth reads by name: the fixed layout of the parameter table, with the
// offsets inside each oscillator, filter and envelope group.
#include <cstdint>

#include "engine/dsp/ondril/mod.h"

namespace dsp::ondril::rows {

inline constexpr uint32_t level_db = 0, voices = 1, mode = 2, glide_ms = 3, glide_legato = 4, bend_range = 5,
                          pitch = 6, fine = 7, velocity_amp = 8, routing = 9, filter_balance = 10, macro1 = 11,
                          chaos_rate = 15, mpe_bend_range = 16, mono_below = 17, soft_clip = 18;

// The rack rows that decide how long the synth stays awake in silence.
inline constexpr uint32_t fx_delay_on = 423, fx_reverb_on = 434, fx_shimmer_on = 442, fx_shimmer_freeze = 450,
                          fx_resonator_on = 466;

// Oscillator k (0..2): kOscRow + 18 k + offset.
namespace osc {
inline constexpr uint32_t on = 0, table = 1, pos = 2, octave = 3, semi = 4, fine = 5, level = 6, pan = 7, phase = 8,
                          phase_rand = 9, unison = 10, detune = 11, blend = 12, width = 13, warp = 14, warp_amt = 15,
                          warp_src = 16, route = 17;
}
inline constexpr uint32_t osc_row(uint32_t k, uint32_t offset) { return kOscRow + kOscRows * k + offset; }

inline constexpr uint32_t sub_on = 73, sub_shape = 74, sub_octave = 75, sub_level = 76, sub_pan = 77, sub_route = 78;
inline constexpr uint32_t noise_on = 79, noise_type = 80, noise_level = 81, noise_pan = 82, noise_width = 83,
                          noise_color = 84, noise_route = 85;

// Filter f (0..1): kFilterRow + 8 f + offset.
namespace filt {
inline constexpr uint32_t on = 0, type = 1, cutoff = 2, res = 3, drive = 4, keytrack = 5, morph = 6, mix = 7;
}
inline constexpr uint32_t filter_row(uint32_t f, uint32_t offset) { return kFilterRow + kFilterRows * f + offset; }

// Envelope e (0..3): kEnvRow + 8 e + offset.
namespace env {
inline constexpr uint32_t attack = 0, hold = 1, decay = 2, sustain = 3, release = 4, attack_curve = 5,
                          decay_curve = 6, release_curve = 7;
}
inline constexpr uint32_t env_row(uint32_t e, uint32_t offset) { return kEnvRow + kEnvRows * e + offset; }

// LFO n (0..3): kLfoRow + 25 n + offset.
namespace lfo {
inline constexpr uint32_t shape = 0, rate = 1, sync = 2, retrig = 3, poly = 4, phase = 5, fade = 6, smooth = 7,
                          steps = 8, s1 = 9;
}

// Modulation slot s (0..31): kModRow + 4 s + offset.
namespace mod {
inline constexpr uint32_t src = 0, dst = 1, amt = 2, via = 3;
}

}  // namespace dsp::ondril::rows
