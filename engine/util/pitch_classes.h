#pragma once
// The names of the twelve pitch classes and the scales over them, shared by every device, command
// and panel that names a note or a scale.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace util::pitch {

// C first, black keys as sharps: "C#", "D#", "F#", "G#", "A#".
inline constexpr std::array<std::string_view, 12> kSharpNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                 "F#", "G",  "G#", "A",  "A#", "B"};
// C first, black keys as chord charts spell them most: "C#", "Eb", "F#", "Ab", "Bb".
inline constexpr std::array<std::string_view, 12> kChartNames = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                                 "F#", "G",  "Ab", "A",  "Bb", "B"};

// The steps of each scale, in semitones above the tonic, ascending from 0.
namespace steps {
inline constexpr uint8_t kMajor[] = {0, 2, 4, 5, 7, 9, 11};
inline constexpr uint8_t kMinor[] = {0, 2, 3, 5, 7, 8, 10};
inline constexpr uint8_t kHarmonicMinor[] = {0, 2, 3, 5, 7, 8, 11};
inline constexpr uint8_t kMelodicMinor[] = {0, 2, 3, 5, 7, 9, 11};
inline constexpr uint8_t kDorian[] = {0, 2, 3, 5, 7, 9, 10};
inline constexpr uint8_t kPhrygian[] = {0, 1, 3, 5, 7, 8, 10};
inline constexpr uint8_t kLydian[] = {0, 2, 4, 6, 7, 9, 11};
inline constexpr uint8_t kMixolydian[] = {0, 2, 4, 5, 7, 9, 10};
inline constexpr uint8_t kLocrian[] = {0, 1, 3, 5, 6, 8, 10};
inline constexpr uint8_t kMajorPentatonic[] = {0, 2, 4, 7, 9};
inline constexpr uint8_t kMinorPentatonic[] = {0, 3, 5, 7, 10};
inline constexpr uint8_t kBlues[] = {0, 3, 5, 6, 7, 10};
inline constexpr uint8_t kChromatic[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
}  // namespace steps

// The black keys of an octave, C# first.
inline constexpr uint8_t kBlackKeys[] = {1, 3, 6, 8, 10};

}  // namespace util::pitch
