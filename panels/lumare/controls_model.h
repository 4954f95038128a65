#pragma once
// The chord panel's control cards apart from drawing: the choice tables, the index each choice
// shows for a live value, and the knobs' value texts.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lumare {

inline constexpr std::array<std::string_view, 8> kStyleLabels = {"Producer", "Close",  "Open",  "Spread",
                                                                 "Drop 2",   "Drop 3", "Shell", "Quartal"};
inline constexpr std::array<std::string_view, 4> kBassLabels = {"Set", "Off", "\xE2\x88\x92" "1", "\xE2\x88\x92" "2"};
inline constexpr std::array<std::string_view, 5> kComplexityLabels = {"Triad", "7th", "Set", "+1", "+2"};
inline constexpr std::array<std::string_view, 6> kTopLabels = {"Any", "Root", "3rd", "5th", "7th", "Tension"};
inline constexpr std::array<double, 6> kTopValues = {0, 1, 3, 5, 7, 9};
inline constexpr std::array<std::string_view, 3> kStrumLabels = {"Up", "Down", "Alt"};
inline constexpr std::array<std::string_view, 7> kArpLabels = {"Off", "Up", "Down", "Up-dn", "Rand", "Chord", "Rhythm"};
inline constexpr std::array<std::string_view, 6> kRateLabels = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
inline constexpr std::array<double, 6> kRateBeats = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
inline constexpr size_t kRateFallback = 3;  // "1/16"
inline constexpr double kRhythmArp = 6;      // the arpeggiator's Rhythm mode

// The value rounded (halves away from zero) as an index into n labels: 0 when negative, the last
// when beyond.
size_t rounded_index(double v, size_t n);
// "Set" for a negative bass, else the rounded value plus 1.
size_t bass_index(double bass);
// The first top value within 0.5 of the rounded value, else 0.
size_t top_index(double top);
// The first rate within 0.001 beats of the value, else "1/16".
size_t rate_index(double beats);

std::string voices_text(double v);    // "set" below 0.5, else rounded
std::string register_text(double v);  // "set" below 36, else "C4"
std::string velocity_text(double v);  // "played" below 0.5, else rounded
std::string octaves_text(double v);   // "2 oct"
std::string gate_text(double v);      // "60%"

}  // namespace lumare
