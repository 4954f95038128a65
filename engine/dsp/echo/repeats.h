#pragma once
// The delay's repeat model: when each repeat of the styled delay sounds, how loud, on which side
// (`repeats`), and the colour low-pass of each style (`colour_hz`), with the rules the device
// itself follows, so that the panel draws exactly what the device plays. Pure functions.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/dsp/params.h"

namespace dsp::echo {

// The space echo's playback heads by `heads` (0..6): multiples of the delay time, ascending.
struct Heads {
  std::array<uint8_t, 3> m{};
  uint8_t count = 0;
  std::span<const uint8_t> list() const { return {m.data(), count}; }
  uint8_t longest() const { return m[count - 1u]; }
};
inline constexpr std::array<Heads, 7> HEADS = {{
    {{1, 0, 0}, 1},
    {{2, 0, 0}, 1},
    {{3, 0, 0}, 1},
    {{1, 2, 0}, 2},
    {{2, 3, 0}, 2},
    {{1, 3, 0}, 2},
    {{1, 2, 3}, 3},
}};

struct Repeat {
  double time = 0.0;   // seconds after the dry sound
  float level = 0.0f;  // dB relative to the dry sound
  uint32_t index = 0;  // repeat number from 0 (space echo: the head cycle)
  bool left = true, right = true;
};

// A style or heads value as the delay takes it: rounded half away from zero, negative to 0, at
// most `most`.
uint8_t whole(double value, uint8_t most);

// Seconds of `sync` beats at `tempo` BPM; a tempo that is not a number counts as 1, and any tempo
// below 1 BPM as 1, so the time is always finite.
double synced_seconds(double sync, double tempo);

// The repeats (ascending time) of the delay set by `map` (none: every default) at `tempo` BPM,
// up to `horizon_s` seconds and down to -70 dB, at most 256.
std::vector<Repeat> repeats(const ParamMap* map, double tempo, double horizon_s);

// The colour low-pass of `style` at a delay of `time_s` seconds; none for digital and ping-pong.
std::optional<float> colour_hz(uint32_t style, float time_s);

}  // namespace dsp::echo
