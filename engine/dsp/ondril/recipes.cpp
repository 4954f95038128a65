// The 108 recipe rows and their rendering. The methods are not built yet: `render` knows none,
// so every recipe frame normalises to a sine until they are.
#include "engine/dsp/ondril/recipes.h"

namespace dsp::ondril::recipes {

const std::array<Recipe, 108> RECIPES = {{
    {"Soft Saw Stack", "analog", "three saws an octave apart fading in from the bottom", "additive", 16, {64.0f, 1.2f, 2.0f, 0.0f, 0.0f, 0.0f}},  // 52
    {"Triangle Saw", "analog", "triangle sharpening into a saw", "morph", 16, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 53
    {"Pulse Saw", "analog", "", "morph", 16, {4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 54
    {"Square Tri", "analog", "", "morph", 16, {1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 55
    {"Warm Clip", "analog", "sine driven into soft clipping: sine to rounded square", "fold", 32, {0.0f, 1.0f, 9.0f, 0.0f, 2.0f, 0.0f}},  // 56
    {"Diode Saw", "analog", "", "fold", 32, {2.0f, 1.0f, 5.0f, 0.5f, 2.0f, 0.0f}},  // 57
    {"Bright Saw", "analog", "", "morph", 16, {6.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 58
    {"Hollow Morph", "analog", "", "additive", 32, {80.0f, 1.0f, 0.0f, 3.0f, 0.0f, 0.0f}},  // 59
    {"Soft Sync Saw", "sync", "saw sync with a soft window: smooth vocal sweep, no buzz", "sync", 64, {0.0f, 1.0f, 9.0f, 1.0f, 0.0f, 0.0f}},  // 60
    {"Triangle Sync", "sync", "", "sync", 64, {3.0f, 1.0f, 10.0f, 0.4f, 0.0f, 0.0f}},  // 61
    {"Deep Sync", "sync", "", "sync", 64, {0.0f, 2.0f, 16.0f, 0.0f, 0.0f, 0.0f}},  // 62
    {"Square Sync Soft", "sync", "", "sync", 64, {1.0f, 1.0f, 7.0f, 0.7f, 0.0f, 0.0f}},  // 63
    {"Sine Sync Wide", "sync", "", "sync", 64, {2.0f, 1.0f, 20.0f, 1.0f, 0.0f, 0.0f}},  // 64
    {"Half Sync", "sync", "", "sync", 32, {0.0f, 1.0f, 2.5f, 0.0f, 0.0f, 0.0f}},  // 65
    {"Sync Formant", "sync", "", "sync", 64, {1.0f, 3.0f, 12.0f, 1.0f, 0.0f, 0.0f}},  // 66
    {"Sine Fold", "digital", "", "fold", 64, {0.0f, 1.0f, 9.0f, 0.0f, 1.0f, 0.0f}},  // 67
    {"Triangle Wrap", "digital", "", "fold", 64, {1.0f, 1.0f, 7.0f, 0.0f, 3.0f, 0.0f}},  // 68
    {"Asym Fold", "digital", "", "fold", 64, {0.0f, 1.0f, 6.0f, 0.9f, 0.0f, 0.0f}},  // 69
    {"Saw Fold", "digital", "", "fold", 64, {2.0f, 1.0f, 8.0f, 0.0f, 0.0f, 0.0f}},  // 70
    {"Phase Knee", "digital", "phase distortion from cosine to a sharp saw-like edge", "pd", 32, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 71
    {"Resonant PD", "digital", "", "pd", 64, {1.0f, 1.0f, 14.0f, 0.0f, 0.0f, 0.0f}},  // 72
    {"Double Knee", "digital", "", "pd", 32, {2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 73
    {"Crushed Saw", "digital", "saw from 8 bits down to 2", "crush", 32, {0.0f, 8.0f, 2.0f, 256.0f, 256.0f, 0.0f}},  // 74
    {"Downsampled Sine", "digital", "", "crush", 32, {3.0f, 12.0f, 12.0f, 64.0f, 4.0f, 0.0f}},  // 75
    {"Lofi Triangle", "digital", "", "crush", 32, {2.0f, 6.0f, 2.0f, 48.0f, 8.0f, 0.0f}},  // 76
    {"Crushed Square", "digital", "", "crush", 16, {3.0f, 5.0f, 1.5f, 32.0f, 6.0f, 0.0f}},  // 77
    {"Partial Shift", "digital", "", "morph", 64, {0.0f, 3.0f, 1.0f, 1.0f, 0.0f, 0.0f}},  // 78
    {"Stretch", "digital", "", "morph", 32, {1.0f, 5.0f, 3.0f, 1.0f, 0.0f, 0.0f}},  // 79
    {"Window Sweep", "spectral", "", "additive", 64, {48.0f, 0.3f, 0.0f, 1.0f, 0.0f, 0.0f}},  // 80
    {"Rotating Partials", "spectral", "", "additive", 64, {64.0f, 0.9f, 0.0f, 2.0f, 0.0f, 0.0f}},  // 81
    {"Prime Partials", "spectral", "", "additive", 32, {60.0f, 0.8f, 3.0f, 0.0f, 0.0f, 0.0f}},  // 82
    {"Breathing Partials", "spectral", "", "additive", 64, {32.0f, 0.9f, 0.0f, 4.0f, 3.0f, 0.0f}},  // 83
    {"Odd Window", "spectral", "", "additive", 64, {60.0f, 0.4f, 1.0f, 1.0f, 0.0f, 0.0f}},  // 84
    {"Thirds Build", "spectral", "", "additive", 32, {48.0f, 0.7f, 4.0f, 0.0f, 0.0f, 0.0f}},  // 85
    {"Shimmer Partials", "spectral", "", "additive", 64, {200.0f, 0.6f, 0.0f, 4.0f, 9.0f, 0.0f}},  // 86
    {"Smear", "spectral", "", "morph", 32, {0.0f, 7.0f, 2.0f, 1.0f, 0.0f, 0.0f}},  // 87
    {"Square Smear", "spectral", "", "morph", 32, {1.0f, 7.0f, 2.0f, 1.5f, 0.0f, 0.0f}},  // 88
    {"Comb Sweep", "spectral", "saw through a comb whose teeth close in: flanger frozen in the wave", "comb", 64, {0.0f, 24.0f, 3.0f, 2.0f, 0.0f, 0.0f}},  // 89
    {"Sharp Comb", "spectral", "", "comb", 64, {5.0f, 40.0f, 4.0f, 8.0f, 0.0f, 0.0f}},  // 90
    {"Hollow Comb", "spectral", "", "comb", 64, {1.0f, 6.0f, 30.0f, 1.5f, 0.0f, 0.0f}},  // 91
    {"Octave Window", "spectral", "", "additive", 32, {128.0f, 0.2f, 2.0f, 1.0f, 0.0f, 0.0f}},  // 92
    {"Drift A", "evolving", "slow random walk through 24 warm partials: a pad that never sits still", "walk", 64, {1.0f, 24.0f, 1.3f, 1.0f, 0.0f, 0.0f}},  // 93
    {"Drift B", "evolving", "", "walk", 64, {7.0f, 60.0f, 1.0f, 1.6f, 0.0f, 0.0f}},  // 94
    {"Drift C", "evolving", "", "walk", 64, {13.0f, 12.0f, 1.5f, 0.8f, 0.0f, 0.0f}},  // 95
    {"Glass Drift", "evolving", "", "walk", 64, {21.0f, 120.0f, 0.6f, 2.0f, 0.0f, 0.0f}},  // 96
    {"Slow Ondril", "evolving", "", "additive", 64, {24.0f, 1.4f, 0.0f, 2.0f, 0.0f, 0.0f}},  // 97
    {"Aurora", "evolving", "a wide band of scattered partials sweeping upward", "band", 64, {4.0f, 60.0f, 14.0f, 5.0f, 0.3f, 0.0f}},  // 98
    {"Halo", "evolving", "", "additive", 64, {96.0f, 0.5f, 2.0f, 4.0f, 5.0f, 0.0f}},  // 99
    {"Morning", "evolving", "", "morph", 64, {6.0f, 7.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 100
    {"Deep Drift", "evolving", "", "walk", 64, {33.0f, 40.0f, 1.8f, 0.5f, 0.0f, 0.0f}},  // 101
    {"Cloud Comb", "evolving", "", "comb", 64, {7.0f, 9.0f, 31.0f, 1.2f, 0.0f, 0.0f}},  // 102
    {"Bass Vowels", "vocal", "a-e-i-o-u from a deep voice", "vocal", 64, {0.0f, 82.0f, 10.0f, 0.5f, 0.0f, 0.0f}},  // 103
    {"Alto Vowels", "vocal", "", "vocal", 64, {0.0f, 220.0f, 7.0f, 0.9f, 0.0f, 0.0f}},  // 104
    {"Ah Oh Oo", "vocal", "", "vocal", 48, {1.0f, 130.0f, 9.0f, 0.7f, 0.0f, 0.0f}},  // 105
    {"Ee Eh Ah", "vocal", "", "vocal", 48, {2.0f, 150.0f, 9.0f, 0.6f, 0.0f, 0.0f}},  // 106
    {"Yoy", "vocal", "", "vocal", 64, {3.0f, 90.0f, 14.0f, 0.4f, 0.0f, 0.0f}},  // 107
    {"Wow", "vocal", "", "vocal", 64, {5.0f, 100.0f, 12.0f, 0.5f, 0.0f, 0.0f}},  // 108
    {"Yeah", "vocal", "", "vocal", 64, {6.0f, 110.0f, 16.0f, 0.45f, 0.0f, 0.0f}},  // 109
    {"Breath Choir", "vocal", "", "vocal", 48, {7.0f, 190.0f, 5.0f, 1.0f, 0.8f, 0.0f}},  // 110
    {"Oh Ee Oh Ah", "vocal", "", "vocal", 64, {8.0f, 120.0f, 11.0f, 0.55f, 0.0f, 0.0f}},  // 111
    {"Vowel Scramble", "vocal", "", "vocal", 64, {9.0f, 105.0f, 13.0f, 0.5f, 0.0f, 0.0f}},  // 112
    {"Soprano", "vocal", "", "vocal", 48, {4.0f, 300.0f, 8.0f, 0.8f, 0.1f, 0.0f}},  // 113
    {"Whisper Vowels", "vocal", "", "vocal", 48, {0.0f, 140.0f, 4.0f, 0.3f, 1.0f, 0.0f}},  // 114
    {"FM 1:3 Stack", "fm", "two modulators in series: sine to dense, clangorous buzz", "fm", 64, {1.0f, 1.0f, 5.0f, 3.0f, 1.5f, 0.0f}},  // 115
    {"FM 4:1", "fm", "", "fm", 64, {1.0f, 4.0f, 7.0f, 0.0f, 0.0f, 0.0f}},  // 116
    {"FM 5:1", "fm", "", "fm", 64, {1.0f, 5.0f, 6.0f, 0.0f, 0.0f, 0.0f}},  // 117
    {"FM 3:2", "fm", "", "fm", 64, {3.0f, 2.0f, 6.0f, 0.0f, 0.0f, 0.0f}},  // 118
    {"FM Brass", "fm", "", "fm", 32, {1.0f, 1.0f, 4.0f, 0.0f, 0.0f, 0.8f}},  // 119
    {"FM Clang", "fm", "", "fm", 64, {3.0f, 7.0f, 4.0f, 11.0f, 1.2f, 0.0f}},  // 120
    {"FM Sub Buzz", "fm", "", "fm", 64, {4.0f, 1.0f, 9.0f, 0.0f, 0.0f, 0.0f}},  // 121
    {"FM Inner Sweep", "fm", "", "fm", 64, {1.0f, 2.0f, -2.5f, 5.0f, 3.0f, 0.0f}},  // 122
    {"FM Feedback Saw", "fm", "", "fm", 64, {1.0f, 1.0f, 1.5f, 0.0f, 0.0f, 1.6f}},  // 123
    {"FM Glass", "fm", "", "fm", 64, {1.0f, 9.0f, 3.0f, 0.0f, 0.0f, 0.0f}},  // 124
    {"FM Wood", "fm", "", "fm", 32, {2.0f, 7.0f, 1.6f, 0.0f, 0.0f, 0.0f}},  // 125
    {"FM Roar", "fm", "", "fm", 64, {1.0f, 2.0f, 6.0f, 3.0f, 2.5f, 0.6f}},  // 126
    {"Growl A", "growl", "two formants crossing, folded: the standard talking growl", "growl", 64, {0.0f, 1.5f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 127
    {"Growl B", "growl", "", "growl", 64, {1.0f, 2.0f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 128
    {"Growl C", "growl", "", "growl", 64, {2.0f, 2.5f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 129
    {"Growl D", "growl", "", "growl", 64, {3.0f, 1.2f, 0.4f, 0.0f, 0.0f, 0.0f}},  // 130
    {"Growl E", "growl", "", "growl", 64, {4.0f, 2.2f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 131
    {"Growl F", "growl", "", "growl", 64, {5.0f, 3.0f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 132
    {"Growl G", "growl", "", "growl", 64, {6.0f, 1.8f, 0.4f, 0.0f, 0.0f, 0.0f}},  // 133
    {"Growl H", "growl", "", "growl", 64, {7.0f, 2.6f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 134
    {"Sub Growl", "growl", "", "growl", 32, {0.0f, 0.6f, 0.9f, 0.0f, 0.0f, 0.0f}},  // 135
    {"Shred", "growl", "", "growl", 64, {5.0f, 5.0f, 0.2f, 0.0f, 0.0f, 0.0f}},  // 136
    {"Reese Spectrum", "growl", "", "morph", 32, {0.0f, 7.0f, 2.0f, 0.4f, 0.0f, 0.0f}},  // 137
    {"Hard Sub", "growl", "", "fold", 32, {0.0f, 1.0f, 14.0f, 0.0f, 2.0f, 0.0f}},  // 138
    {"Bronze", "metallic", "12 scattered partials growing brighter: dark bronze bell", "metal", 32, {3.0f, 12.0f, 2.0f, 40.0f, 2.0f, 0.0f}},  // 139
    {"Chime", "metallic", "", "metal", 32, {9.0f, 9.0f, 6.0f, 90.0f, 1.5f, 0.0f}},  // 140
    {"Gong", "metallic", "", "metal", 48, {17.0f, 30.0f, 2.0f, 60.0f, 3.0f, 0.0f}},  // 141
    {"Cymbal Wash", "metallic", "", "metal", 48, {23.0f, 60.0f, 20.0f, 600.0f, 2.0f, 0.0f}},  // 142
    {"Anvil", "metallic", "", "metal", 32, {31.0f, 7.0f, 3.0f, 30.0f, 1.0f, 0.0f}},  // 143
    {"Tin", "metallic", "", "metal", 32, {41.0f, 20.0f, 12.0f, 200.0f, 2.5f, 0.0f}},  // 144
    {"Singing Bowl", "metallic", "", "metal", 32, {55.0f, 4.0f, 2.0f, 14.0f, 0.5f, 0.0f}},  // 145
    {"Steel Plate", "metallic", "", "metal", 48, {63.0f, 45.0f, 2.0f, 300.0f, 4.0f, 0.0f}},  // 146
    {"Flute to Full", "organ", "single drawbar to all nine", "organ", 16, {0.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 147
    {"Jazz Organ", "organ", "", "organ", 16, {2.0f, 3.0f, 0.6f, 0.0f, 0.0f, 0.0f}},  // 148
    {"Hollow Organ", "organ", "", "organ", 16, {1.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 149
    {"Gospel Organ", "organ", "", "organ", 16, {6.0f, 4.0f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 150
    {"Theatre Organ", "organ", "", "organ", 16, {4.0f, 7.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 151
    {"Low Band", "noise", "", "band", 48, {3.0f, 30.0f, 4.0f, 2.0f, 0.0f, 0.0f}},  // 152
    {"High Band", "noise", "", "band", 48, {40.0f, 400.0f, 40.0f, 8.0f, 0.0f, 0.0f}},  // 153
    {"Wide Hiss", "noise", "", "band", 32, {150.0f, 300.0f, 120.0f, 4.0f, 0.2f, 0.0f}},  // 154
    {"Rumble", "noise", "", "band", 32, {2.0f, 10.0f, 6.0f, 6.0f, 0.5f, 0.0f}},  // 155
    {"Duty Steps", "chiptune", "pulse duty 50, 25, 12.5, 6.25 %: the four console pulse widths", "chip", 16, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 156
    {"Stepped Triangle", "chiptune", "", "chip", 16, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 157
    {"Octave Pulse", "chiptune", "", "chip", 32, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 158
    {"Shift Register", "chiptune", "", "chip", 16, {3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 159
}};

bool render(std::string_view method, const std::array<float, 6>& p, std::span<std::complex<float>> bins, float x) {
  return false;
}

}  // namespace dsp::ondril::recipes
