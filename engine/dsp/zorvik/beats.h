#pragma once
// The tempo-locked lengths of the Zorvik rows, in beats: one table that the processor, the tape
// delay and the panel read.
#include <array>
#include <cstddef>

namespace dsp::zorvik {

// Per sync index of `lfo1_sync`, `lfo2_sync` and `delay_sync` ("off", "4/1" .. "1/32"): beats per
// LFO cycle or per delay repeat; index 0 ("off") has none and reads 0.
inline constexpr std::array<double, 14> SYNC_BEATS = {0.0, 16.0,      8.0,  4.0,       2.0,  1.5,         1.0,
                                                      2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

// Per rate index of `arp_rate` and `seq_rate` ("1/4" .. "1/32"): beats per step.
inline constexpr std::array<double, 7> STEP_BEATS = {1.0, 0.75, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

}  // namespace dsp::zorvik
