// The 108 recipe rows: slot name, family, picker line, method and its six parameters. Rows are
// in slot order from slot 52.
#include "engine/dsp/ondril/recipes.h"

namespace dsp::ondril::recipes {

// Row i is slot 52 + i, so inserting or removing a row renumbers every later slot. The method text
// must match a name in the method table exactly, or render returns false. The six floats are that
// method's p[0] to p[5], and their meaning changes with the method: for "Sharp Comb", 5, 40, 4, 8
// is source 5, tooth spacing from 40 to 4 and exponent 8. The array size is fixed at 108; with
// fewer rows the rest would be empty entries, not a compile error.
const std::array<Recipe, 108> RECIPES = {{
    {"Soft Saw Stack", "analog", "three saws an octave apart fading in from the bottom", "additive", 16, {64.0f, 1.2f, 2.0f, 0.0f, 0.0f, 0.0f}},  // 52
    {"Triangle Saw", "analog", "triangle sharpening into a saw", "morph", 16, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 53
    {"Pulse Saw", "analog", "narrow pulse crossfading into a saw", "morph", 16, {4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 54
    {"Square Tri", "analog", "square softening into a triangle", "morph", 16, {1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 55
    {"Warm Clip", "analog", "sine driven into soft clipping: sine to rounded square", "fold", 32, {0.0f, 1.0f, 9.0f, 0.0f, 2.0f, 0.0f}},  // 56
    {"Diode Saw", "analog", "saw driven hard and lopsided into a soft clipper: diode buzz", "fold", 32, {2.0f, 1.0f, 5.0f, 0.5f, 2.0f, 0.0f}},  // 57
    {"Bright Saw", "analog", "dull saw opening into a bright one", "morph", 16, {6.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 58
    {"Hollow Morph", "analog", "odd harmonics giving way to even: square to hollow octave", "additive", 32, {80.0f, 1.0f, 0.0f, 3.0f, 0.0f, 0.0f}},  // 59
    {"Soft Sync Saw", "sync", "saw sync with a soft window: smooth vocal sweep, no buzz", "sync", 64, {0.0f, 1.0f, 9.0f, 1.0f, 0.0f, 0.0f}},  // 60
    {"Triangle Sync", "sync", "triangle synced up to ten times, half-soft window: glassy sweep", "sync", 64, {3.0f, 1.0f, 10.0f, 0.4f, 0.0f, 0.0f}},  // 61
    {"Deep Sync", "sync", "hard saw sync from 2 to 16 times: the classic screaming sweep", "sync", 64, {0.0f, 2.0f, 16.0f, 0.0f, 0.0f, 0.0f}},  // 62
    {"Square Sync Soft", "sync", "square sync with a gentle window: hollow and vocal", "sync", 64, {1.0f, 1.0f, 7.0f, 0.7f, 0.0f, 0.0f}},  // 63
    {"Sine Sync Wide", "sync", "windowed sine sync swept to 20 times: a bright resonant peak", "sync", 64, {2.0f, 1.0f, 20.0f, 1.0f, 0.0f, 0.0f}},  // 64
    {"Half Sync", "sync", "saw sync over a short range: a subtle moving edge", "sync", 32, {0.0f, 1.0f, 2.5f, 0.0f, 0.0f, 0.0f}},  // 65
    {"Sync Formant", "sync", "windowed square sync from 3 to 12 times: a gliding formant", "sync", 64, {1.0f, 3.0f, 12.0f, 1.0f, 0.0f, 0.0f}},  // 66
    {"Sine Fold", "digital", "sine through a sine folder: west-coast harmonics sweeping up", "fold", 64, {0.0f, 1.0f, 9.0f, 0.0f, 1.0f, 0.0f}},  // 67
    {"Triangle Wrap", "digital", "triangle wrapped around on itself: hard, stepped brightness", "fold", 64, {1.0f, 1.0f, 7.0f, 0.0f, 3.0f, 0.0f}},  // 68
    {"Asym Fold", "digital", "sine folded with a rising offset: uneven, reedy overtones", "fold", 64, {0.0f, 1.0f, 6.0f, 0.9f, 0.0f, 0.0f}},  // 69
    {"Saw Fold", "digital", "saw pushed into a triangle folder: buzzy and metallic on top", "fold", 64, {2.0f, 1.0f, 8.0f, 0.0f, 0.0f, 0.0f}},  // 70
    {"Phase Knee", "digital", "phase distortion from cosine to a sharp saw-like edge", "pd", 32, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 71
    {"Resonant PD", "digital", "phase-distorted resonance: a ringing peak rising with position", "pd", 64, {1.0f, 1.0f, 14.0f, 0.0f, 0.0f, 0.0f}},  // 72
    {"Double Knee", "digital", "two bent half-cycles per period: phase distortion an octave up", "pd", 32, {2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 73
    {"Crushed Saw", "digital", "saw from 8 bits down to 2", "crush", 32, {0.0f, 8.0f, 2.0f, 256.0f, 256.0f, 0.0f}},  // 74
    {"Downsampled Sine", "digital", "sine held into fewer samples: 64 steps a cycle down to 4", "crush", 32, {3.0f, 12.0f, 12.0f, 64.0f, 4.0f, 0.0f}},  // 75
    {"Lofi Triangle", "digital", "triangle losing bits and samples at once: 6 bits down to 2", "crush", 32, {2.0f, 6.0f, 2.0f, 48.0f, 8.0f, 0.0f}},  // 76
    {"Crushed Square", "digital", "sine crushed from 5 bits to 1.5: steps to a near square", "crush", 16, {3.0f, 5.0f, 1.5f, 32.0f, 6.0f, 0.0f}},  // 77
    {"Partial Shift", "digital", "saw partials shifted upward under a fading sine: hollow, inharmonic edge", "morph", 64, {0.0f, 3.0f, 1.0f, 1.0f, 0.0f, 0.0f}},  // 78
    {"Stretch", "digital", "square partials stretched toward a bright saw: a piano-like sheen", "morph", 32, {1.0f, 5.0f, 3.0f, 1.0f, 0.0f, 0.0f}},  // 79
    {"Window Sweep", "spectral", "a window of partials sweeping up through 48 harmonics", "additive", 64, {48.0f, 0.3f, 0.0f, 1.0f, 0.0f, 0.0f}},  // 80
    {"Rotating Partials", "spectral", "peaks rolling through 64 partials: a turning, phaser-like spectrum", "additive", 64, {64.0f, 0.9f, 0.0f, 2.0f, 0.0f, 0.0f}},  // 81
    {"Prime Partials", "spectral", "fundamental and prime harmonics building up: odd, bell-tinged", "additive", 32, {60.0f, 0.8f, 3.0f, 0.0f, 0.0f, 0.0f}},  // 82
    {"Breathing Partials", "spectral", "32 partials swelling and fading each at its own pace", "additive", 64, {32.0f, 0.9f, 0.0f, 4.0f, 3.0f, 0.0f}},  // 83
    {"Odd Window", "spectral", "a window through the odd harmonics: a moving hollow square", "additive", 64, {60.0f, 0.4f, 1.0f, 1.0f, 0.0f, 0.0f}},  // 84
    {"Thirds Build", "spectral", "harmonics at multiples of 3 and 4 building up: open and organ-like", "additive", 32, {48.0f, 0.7f, 4.0f, 0.0f, 0.0f, 0.0f}},  // 85
    {"Shimmer Partials", "spectral", "200 random-phase partials breathing: a shimmering, airy wash", "additive", 64, {200.0f, 0.6f, 0.0f, 4.0f, 9.0f, 0.0f}},  // 86
    {"Smear", "spectral", "saw smeared into a soft, scattered spectrum", "morph", 32, {0.0f, 7.0f, 2.0f, 1.0f, 0.0f, 0.0f}},  // 87
    {"Square Smear", "spectral", "square smeared toward scattered partials: soft, blurred edges", "morph", 32, {1.0f, 7.0f, 2.0f, 1.5f, 0.0f, 0.0f}},  // 88
    {"Comb Sweep", "spectral", "saw through a comb whose teeth close in: flanger frozen in the wave", "comb", 64, {0.0f, 24.0f, 3.0f, 2.0f, 0.0f, 0.0f}},  // 89
    {"Sharp Comb", "spectral", "bright saw through narrow comb teeth: sparse, whistling peaks", "comb", 64, {5.0f, 40.0f, 4.0f, 8.0f, 0.0f, 0.0f}},  // 90
    {"Hollow Comb", "spectral", "square through a comb whose teeth spread out: hollow to full", "comb", 64, {1.0f, 6.0f, 30.0f, 1.5f, 0.0f, 0.0f}},  // 91
    {"Octave Window", "spectral", "a narrow window over the octaves sweeping up: one octave lit at a time", "additive", 32, {128.0f, 0.2f, 2.0f, 1.0f, 0.0f, 0.0f}},  // 92
    {"Drift A", "evolving", "slow random walk through 24 warm partials: a pad that never sits still", "walk", 64, {1.0f, 24.0f, 1.3f, 1.0f, 0.0f, 0.0f}},  // 93
    {"Drift B", "evolving", "faster random walk through 60 partials: restless and bright", "walk", 64, {7.0f, 60.0f, 1.0f, 1.6f, 0.0f, 0.0f}},  // 94
    {"Drift C", "evolving", "slow drift through 12 soft partials: a gentle, dark pad", "walk", 64, {13.0f, 12.0f, 1.5f, 0.8f, 0.0f, 0.0f}},  // 95
    {"Glass Drift", "evolving", "120 thin partials drifting quickly: glassy, glittering motion", "walk", 64, {21.0f, 120.0f, 0.6f, 2.0f, 0.0f, 0.0f}},  // 96
    {"Slow Ondril", "evolving", "24 partials rotating slowly: a warm pad that turns as it plays", "additive", 64, {24.0f, 1.4f, 0.0f, 2.0f, 0.0f, 0.0f}},  // 97
    {"Aurora", "evolving", "a wide band of scattered partials sweeping upward", "band", 64, {4.0f, 60.0f, 14.0f, 5.0f, 0.3f, 0.0f}},  // 98
    {"Halo", "evolving", "octave partials breathing at random phases: an airy halo", "additive", 64, {96.0f, 0.5f, 2.0f, 4.0f, 5.0f, 0.0f}},  // 99
    {"Morning", "evolving", "dull saw brightening into scattered partials: a slow sunrise", "morph", 64, {6.0f, 7.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 100
    {"Deep Drift", "evolving", "dark random walk through 40 partials: a deep, slowly shifting bed", "walk", 64, {33.0f, 40.0f, 1.8f, 0.5f, 0.0f, 0.0f}},  // 101
    {"Cloud Comb", "evolving", "scattered partials through a widening comb: drifting clouds", "comb", 64, {7.0f, 9.0f, 31.0f, 1.2f, 0.0f, 0.0f}},  // 102
    {"Bass Vowels", "vocal", "a-e-i-o-u from a deep voice", "vocal", 64, {0.0f, 82.0f, 10.0f, 0.5f, 0.0f, 0.0f}},  // 103
    {"Alto Vowels", "vocal", "a-e-i-o-u from an alto voice", "vocal", 64, {0.0f, 220.0f, 7.0f, 0.9f, 0.0f, 0.0f}},  // 104
    {"Ah Oh Oo", "vocal", "a-o-u: a mouth closing from ah to oo", "vocal", 48, {1.0f, 130.0f, 9.0f, 0.7f, 0.0f, 0.0f}},  // 105
    {"Ee Eh Ah", "vocal", "i-e-a: a mouth opening from ee to ah", "vocal", 48, {2.0f, 150.0f, 9.0f, 0.6f, 0.0f, 0.0f}},  // 106
    {"Yoy", "vocal", "u-i-u: a sharp, nasal yoy", "vocal", 64, {3.0f, 90.0f, 14.0f, 0.4f, 0.0f, 0.0f}},  // 107
    {"Wow", "vocal", "u-a-u: a talking wow", "vocal", 64, {5.0f, 100.0f, 12.0f, 0.5f, 0.0f, 0.0f}},  // 108
    {"Yeah", "vocal", "i-e-a-o: a bright, shouted yeah", "vocal", 64, {6.0f, 110.0f, 16.0f, 0.45f, 0.0f, 0.0f}},  // 109
    {"Breath Choir", "vocal", "a-i from a breathy choir with soft formants", "vocal", 48, {7.0f, 190.0f, 5.0f, 1.0f, 0.8f, 0.0f}},  // 110
    {"Oh Ee Oh Ah", "vocal", "o-i-o-a: a low voice that keeps talking", "vocal", 64, {8.0f, 120.0f, 11.0f, 0.55f, 0.0f, 0.0f}},  // 111
    {"Vowel Scramble", "vocal", "all five vowels scrambled: e-u-a-i-o", "vocal", 64, {9.0f, 105.0f, 13.0f, 0.5f, 0.0f, 0.0f}},  // 112
    {"Soprano", "vocal", "o-a-e from a high, slightly airy voice", "vocal", 48, {4.0f, 300.0f, 8.0f, 0.8f, 0.1f, 0.0f}},  // 113
    {"Whisper Vowels", "vocal", "a-e-i-o-u whispered: soft formants at scattered phases", "vocal", 48, {0.0f, 140.0f, 4.0f, 0.3f, 1.0f, 0.0f}},  // 114
    {"FM 1:3 Stack", "fm", "two modulators in series: sine to dense, clangorous buzz", "fm", 64, {1.0f, 1.0f, 5.0f, 3.0f, 1.5f, 0.0f}},  // 115
    {"FM 4:1", "fm", "modulator four times the carrier: sine to a hollow, bright buzz", "fm", 64, {1.0f, 4.0f, 7.0f, 0.0f, 0.0f, 0.0f}},  // 116
    {"FM 5:1", "fm", "modulator five times the carrier: sine to a nasal, reedy edge", "fm", 64, {1.0f, 5.0f, 6.0f, 0.0f, 0.0f, 0.0f}},  // 117
    {"FM 3:2", "fm", "carrier at 3, modulator at 2: a high, metallic growl", "fm", 64, {3.0f, 2.0f, 6.0f, 0.0f, 0.0f, 0.0f}},  // 118
    {"FM Brass", "fm", "a 1:1 pair with feedback: brassy bite growing with position", "fm", 32, {1.0f, 1.0f, 4.0f, 0.0f, 0.0f, 0.8f}},  // 119
    {"FM Clang", "fm", "two stacked modulators at 7 and 11: struck metal", "fm", 64, {3.0f, 7.0f, 4.0f, 11.0f, 1.2f, 0.0f}},  // 120
    {"FM Sub Buzz", "fm", "carrier four times its modulator: a buzz over a low body", "fm", 64, {4.0f, 1.0f, 9.0f, 0.0f, 0.0f, 0.0f}},  // 121
    {"FM Inner Sweep", "fm", "full outer depth, inner modulator sweeping in: a throaty, moving buzz", "fm", 64, {1.0f, 2.0f, -2.5f, 5.0f, 3.0f, 0.0f}},  // 122
    {"FM Feedback Saw", "fm", "feedback growing until the sine becomes a saw", "fm", 64, {1.0f, 1.0f, 1.5f, 0.0f, 0.0f, 1.6f}},  // 123
    {"FM Glass", "fm", "modulator at 9: thin, glassy sidebands", "fm", 64, {1.0f, 9.0f, 3.0f, 0.0f, 0.0f, 0.0f}},  // 124
    {"FM Wood", "fm", "carrier 2, modulator 7 at low depth: a hollow, woody knock", "fm", 32, {2.0f, 7.0f, 1.6f, 0.0f, 0.0f, 0.0f}},  // 125
    {"FM Roar", "fm", "stacked modulators with feedback: a roaring, distorted mid-range", "fm", 64, {1.0f, 2.0f, 6.0f, 3.0f, 2.5f, 0.6f}},  // 126
    {"Growl A", "growl", "two formants crossing, folded: the standard talking growl", "growl", 64, {0.0f, 1.5f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 127
    {"Growl B", "growl", "a swinging formant over a rising one, folded: a wah-like growl", "growl", 64, {1.0f, 2.0f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 128
    {"Growl C", "growl", "low formants bending quickly, folded hard: a thick yawn", "growl", 64, {2.0f, 2.5f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 129
    {"Growl D", "growl", "a falling high formant over a low one, folded: a vocal bark", "growl", 64, {3.0f, 1.2f, 0.4f, 0.0f, 0.0f, 0.0f}},  // 130
    {"Growl E", "growl", "two wobbling formants, folded: a chattering growl", "growl", 64, {4.0f, 2.2f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 131
    {"Growl F", "growl", "two formants rising together, folded hard: a screaming yoi", "growl", 64, {5.0f, 3.0f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 132
    {"Growl G", "growl", "formants moving apart, folded: an opening, talking growl", "growl", 64, {6.0f, 1.8f, 0.4f, 0.0f, 0.0f, 0.0f}},  // 133
    {"Growl H", "growl", "a swinging formant under a falling one, folded hard: a wailing growl", "growl", 64, {7.0f, 2.6f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 134
    {"Sub Growl", "growl", "a gently folded growl over a strong fundamental: for low basses", "growl", 32, {0.0f, 0.6f, 0.9f, 0.0f, 0.0f, 0.0f}},  // 135
    {"Shred", "growl", "rising formants folded very hard: a tearing, shredded tone", "growl", 64, {5.0f, 5.0f, 0.2f, 0.0f, 0.0f, 0.0f}},  // 136
    {"Reese Spectrum", "growl", "saw smeared into scattered partials: the detuned reese colour in one wave", "morph", 32, {0.0f, 7.0f, 2.0f, 0.4f, 0.0f, 0.0f}},  // 137
    {"Hard Sub", "growl", "sine clipped ever harder: sub to nearly a square", "fold", 32, {0.0f, 1.0f, 14.0f, 0.0f, 2.0f, 0.0f}},  // 138
    {"Bronze", "metallic", "12 scattered partials growing brighter: dark bronze bell", "metal", 32, {3.0f, 12.0f, 2.0f, 40.0f, 2.0f, 0.0f}},  // 139
    {"Chime", "metallic", "nine high partials growing in: a bright, clear chime", "metal", 32, {9.0f, 9.0f, 6.0f, 90.0f, 1.5f, 0.0f}},  // 140
    {"Gong", "metallic", "30 low scattered partials swelling slowly: a wide gong", "metal", 48, {17.0f, 30.0f, 2.0f, 60.0f, 3.0f, 0.0f}},  // 141
    {"Cymbal Wash", "metallic", "60 partials scattered high: the wash of a ride cymbal", "metal", 48, {23.0f, 60.0f, 20.0f, 600.0f, 2.0f, 0.0f}},  // 142
    {"Anvil", "metallic", "a few hard partials struck at once: a heavy anvil", "metal", 32, {31.0f, 7.0f, 3.0f, 30.0f, 1.0f, 0.0f}},  // 143
    {"Tin", "metallic", "20 thin, high partials: a small tin can", "metal", 32, {41.0f, 20.0f, 12.0f, 200.0f, 2.5f, 0.0f}},  // 144
    {"Singing Bowl", "metallic", "a few close low partials: a singing bowl's hum", "metal", 32, {55.0f, 4.0f, 2.0f, 14.0f, 0.5f, 0.0f}},  // 145
    {"Steel Plate", "metallic", "45 partials spreading up to the 300th: a ringing steel plate", "metal", 48, {63.0f, 45.0f, 2.0f, 300.0f, 4.0f, 0.0f}},  // 146
    {"Flute to Full", "organ", "single drawbar to all nine", "organ", 16, {0.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 147
    {"Jazz Organ", "organ", "three drawbars to a jazz registration, with a breath of air", "organ", 16, {2.0f, 3.0f, 0.6f, 0.0f, 0.0f, 0.0f}},  // 148
    {"Hollow Organ", "organ", "two drawbars to a hollow, fifth-heavy registration", "organ", 16, {1.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 149
    {"Gospel Organ", "organ", "a bright registration moving to full organ, with air: gospel", "organ", 16, {6.0f, 4.0f, 0.3f, 0.0f, 0.0f, 0.0f}},  // 150
    {"Theatre Organ", "organ", "full organ to a theatre registration", "organ", 16, {4.0f, 7.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 151
    {"Low Band", "noise", "a narrow band of noisy partials climbing through the low harmonics", "band", 48, {3.0f, 30.0f, 4.0f, 2.0f, 0.0f, 0.0f}},  // 152
    {"High Band", "noise", "a wide band of noisy partials sweeping high: breath and hiss", "band", 48, {40.0f, 400.0f, 40.0f, 8.0f, 0.0f, 0.0f}},  // 153
    {"Wide Hiss", "noise", "a broad band of scattered partials high up: airy noise", "band", 32, {150.0f, 300.0f, 120.0f, 4.0f, 0.2f, 0.0f}},  // 154
    {"Rumble", "noise", "a low noisy band just above the fundamental: rumble", "band", 32, {2.0f, 10.0f, 6.0f, 6.0f, 0.5f, 0.0f}},  // 155
    {"Duty Steps", "chiptune", "pulse duty 50, 25, 12.5, 6.25 %: the four console pulse widths", "chip", 16, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 156
    {"Stepped Triangle", "chiptune", "console triangle from 16 steps down to 4", "chip", 16, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 157
    {"Octave Pulse", "chiptune", "square gaining pulses one and two octaves up: an arpeggio in one wave", "chip", 32, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 158
    {"Shift Register", "chiptune", "shift-register noise patterns from short loops to long", "chip", 16, {3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // 159
}};

}  // namespace dsp::ondril::recipes
