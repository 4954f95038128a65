/*
 * Gives each position in the processor's array of row values a name, which accessors such as p()
 * and on() use as a plain index with no check against the table. Inserting or moving a table row
 * therefore means renumbering the constants that follow it here. Repeated blocks are reached by
 * adding a stride to the first block's constant, so each block has to keep the same field order.
 */
#pragma once
// The row numbers of the Zorvik table that the processor reads by position.
#include <cstddef>

namespace dsp::zorvik::rows {

// Modulation rows are named by their first field alone: six blocks of four fill 67 to 90, right up
// to arp_on at 91, so the amount of row 3 is 67 + 4 x 2 + 2 = 77. The written-out names must agree
// with the strides, as osc3_wave = 12 + 5 x 2 = 22 does.
inline constexpr size_t level_db = 0, voicing = 1, priority = 2, glide_ms = 3, glide_mode = 4, glide_curve = 5,
                        bend_range = 6, modwheel = 7, age = 8, transpose = 9, tune = 10, env_trigger = 11,
                        osc1_wave = 12, osc1_shape = 13, osc1_octave = 14, osc1_semi = 15, osc1_fine = 16,
                        osc2_wave = 17, osc2_shape = 18, osc2_octave = 19, osc2_semi = 20, osc2_fine = 21,
                        osc3_wave = 22, osc3_shape = 23, osc3_octave = 24, osc3_semi = 25, osc3_fine = 26,
                        osc2_sync = 27, osc3_lfo = 28, osc3_keytrack = 29, sub_octave = 30, sub_wave = 31,
                        noise_type = 32, mix_osc1 = 33, mix_osc2 = 34, mix_osc3 = 35, mix_sub = 36,
                        mix_noise = 37, feedback = 38, cutoff = 39, resonance = 40, slope = 41, drive = 42,
                        keytrack = 43, env_amount = 44, bass_comp = 45, filter_velocity = 46,
                        fenv_attack_ms = 47, fenv_decay_ms = 48, fenv_sustain = 49, fenv_release_ms = 50,
                        fenv_loop = 51, fenv_velocity = 52, aenv_attack_ms = 53, aenv_decay_ms = 54,
                        aenv_sustain = 55, aenv_release_ms = 56, aenv_loop = 57, aenv_velocity = 58,
                        lfo1_shape = 59, lfo1_rate = 60, lfo1_sync = 61, lfo1_retrig = 62, lfo2_shape = 63,
                        lfo2_rate = 64, lfo2_sync = 65, lfo2_retrig = 66, mod1_src = 67, arp_on = 91,
                        seq_on = 98, out_drive = 184, delay_on = 185, delay_sync = 186, delay_ms = 187,
                        delay_feedback = 188, delay_mix = 189, delay_tone = 190, spring_on = 191,
                        spring_decay = 192, spring_mix = 193, spring_tone = 194;

// LFO N's rows are lfo1_* + 4 (N - 1); modulation row N's are mod1_src + 4 (N - 1) + (src, dst,
// amount, wheel); oscillator N's are osc1_* + 5 (N - 1).
inline constexpr size_t kLfoStride = 4, kModStride = 4, kOscStride = 5;

}  // namespace dsp::zorvik::rows
