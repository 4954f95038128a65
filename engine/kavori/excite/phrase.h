#pragma once
// The built-in excitation phrase that levels a rig made from a NAM capture: a clean,
// pickup-coloured guitar (or bass) line of single notes, palm-muted chugs, power chords and
// strummed open chords, made by plucked-string synthesis and scaled to -24 dB active loudness.
//
//   Phrase p = kavori::excite::built_in(false, std::nullopt, 48000.0f);   // 14.76 s + 64
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kavori::excite {

// One note of the phrase: its start and length in samples and its pitch.
struct Segment {
  uint64_t start = 0;
  uint64_t length = 0;
  float pitch = 0.0f;
};

struct Phrase {
  std::vector<float> samples;
  std::vector<Segment> segments;  // one per note, in the order they are played
  std::string name = "built-in";
  bool recorded = false;
};

// The phrase for guitar (or bass), with the segments whose first note lies within 0.6 x low ..
// 1.7 x high when a range is given (every segment when fewer than 8 would be left).
Phrase built_in(bool bass, std::optional<std::pair<float, float>> range, float rate);

// The phrase's noise: a 32-bit xorshift, each draw in [-1, 1).
struct Noise {
  uint32_t state = 2654435769u;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state) * (1.0f / 4294967296.0f) * 2.0f - 1.0f;
  }
};

// The noise burst that plucks a string of period `period` samples: 2 x floor(period) samples, the
// first half driven by noise, through two one-pole low-passes (coefficients k1, k2), scaled by
// sqrt(period / 40).
std::vector<float> pluck(float period, float k1, float k2, Noise& noise);

// The fixed pickup-and-cable tone: a low-pass (guitar 3800 Hz Q 1.5, bass 2600 Hz Q 1.0) then a
// 25 Hz high-pass, in place.
void pickup(std::span<float> samples, bool bass, float rate);

}  // namespace kavori::excite
