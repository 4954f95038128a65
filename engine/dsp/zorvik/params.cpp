/*
 * Defines the synth's parameter table and the lookups over it. A row is known by its position:
 * index() turns a name into that number, and kind() and value() go from the number back to the
 * row. Parameter maps hold values by name instead, and may be incomplete: value() supplies the
 * table's default for a row, and sparse() relies on that when it drops entries that only repeat a
 * default. A compile-time check ties the table to the row-number constants, so a row cannot be
 * added or moved past them without those constants following.
 */
#include "engine/dsp/zorvik/params.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace dsp::zorvik {

// The whole-number rows in semitones are stepped for the host too, so the host's steps agree
// with the rounding that the merge and the processor apply.
constexpr std::array<ParamSpec, kRowCount> PARAMS = {{
    /*   0 */ {"level_db", "dB", "Output level of the synth", -36, 12, -6},
    /*   1 */ {"voicing", "enum", "0 mono, 1 duo (one pitch track or two)", 0, 1, 0},
    /*   2 */ {"priority", "enum", "0 last, 1 low, 2 high (which held key a mono voice plays)", 0, 2, 0},
    /*   3 */ {"glide_ms", "ms", "Glide time between notes", 0, 5000, 0},
    /*   4 */ {"glide_mode", "enum", "0 always, 1 legato (glide on every note or only on overlapping ones)", 0, 1, 0},
    /*   5 */ {"glide_curve", "enum", "0 linear, 1 exponential (shape of the glide)", 0, 1, 1},
    /*   6 */ {"bend_range", "st", "Pitch bend range in semitones", 0, 24, 2, {}, RowKind::Stepped},
    /*   7 */ {"modwheel", "", "Mod wheel position stored with the patch", 0, 1, 0},
    /*   8 */ {"age", "", "Analog drift of pitch and filter", 0, 1, 0.2},
    /*   9 */ {"transpose", "st", "Transposes every note in semitones", -24, 24, 0, {}, RowKind::Stepped},
    /*  10 */ {"tune", "cents", "Fine tuning of every note", -100, 100, 0},
    /*  11 */ {"env_trigger", "enum", "0 retrigger, 1 legato (whether a new key restarts the envelopes)", 0, 1, 0},
    /*  12 */ {"osc1_wave", "enum", "0 triangle, 1 sharktooth, 2 saw, 3 square, 4 wide_pulse, 5 narrow_pulse, 6 variable (waveform of oscillator 1)", 0, 6, 2},
    /*  13 */ {"osc1_shape", "", "Shape of oscillator 1: pulse width or the blend of the variable wave", 0, 1, 0.5},
    /*  14 */ {"osc1_octave", "enum", "0 32, 1 16, 2 8, 3 4, 4 2 (footage of oscillator 1; 8 is the played octave)", 0, 4, 2},
    /*  15 */ {"osc1_semi", "st", "Semitone offset of oscillator 1", -12, 12, 0, {}, RowKind::Stepped},
    /*  16 */ {"osc1_fine", "cents", "Fine tuning of oscillator 1", -100, 100, 0},
    /*  17 */ {"osc2_wave", "enum", "0 triangle, 1 sharktooth, 2 saw, 3 square, 4 wide_pulse, 5 narrow_pulse, 6 variable (waveform of oscillator 2)", 0, 6, 2},
    /*  18 */ {"osc2_shape", "", "Shape of oscillator 2: pulse width or the blend of the variable wave", 0, 1, 0.5},
    /*  19 */ {"osc2_octave", "enum", "0 32, 1 16, 2 8, 3 4, 4 2 (footage of oscillator 2; 8 is the played octave)", 0, 4, 2},
    /*  20 */ {"osc2_semi", "st", "Semitone offset of oscillator 2", -12, 12, 0, {}, RowKind::Stepped},
    /*  21 */ {"osc2_fine", "cents", "Fine tuning of oscillator 2", -100, 100, 6},
    /*  22 */ {"osc3_wave", "enum", "0 triangle, 1 sharktooth, 2 saw, 3 square, 4 wide_pulse, 5 narrow_pulse (waveform of oscillator 3)", 0, 5, 0},
    /*  23 */ {"osc3_shape", "", "Shape of oscillator 3: pulse width or the blend of the variable wave", 0, 1, 0.5},
    /*  24 */ {"osc3_octave", "enum", "0 32, 1 16, 2 8, 3 4, 4 2 (footage of oscillator 3; 8 is the played octave)", 0, 4, 2},
    /*  25 */ {"osc3_semi", "st", "Semitone offset of oscillator 3", -12, 12, 0, {}, RowKind::Stepped},
    /*  26 */ {"osc3_fine", "cents", "Fine tuning of oscillator 3", -100, 100, -5},
    /*  27 */ {"osc2_sync", "bool", "Hard-syncs oscillator 2 to oscillator 1", 0, 1, 0},
    /*  28 */ {"osc3_lfo", "bool", "Oscillator 3 runs at LFO rates as a modulation source", 0, 1, 0},
    /*  29 */ {"osc3_keytrack", "bool", "Oscillator 3 follows the played key", 0, 1, 1},
    /*  30 */ {"sub_octave", "enum", "0 -1, 1 -2 (sub oscillator octaves below oscillator 1)", 0, 1, 0},
    /*  31 */ {"sub_wave", "enum", "0 square, 1 sine (sub oscillator waveform)", 0, 1, 0},
    /*  32 */ {"noise_type", "enum", "0 white, 1 pink (noise colour)", 0, 1, 0},
    /*  33 */ {"mix_osc1", "", "Mixer level of the osc1", 0, 1, 0.8},
    /*  34 */ {"mix_osc2", "", "Mixer level of the osc2", 0, 1, 0.8},
    /*  35 */ {"mix_osc3", "", "Mixer level of the osc3", 0, 1, 0},
    /*  36 */ {"mix_sub", "", "Mixer level of the sub oscillator", 0, 1, 0},
    /*  37 */ {"mix_noise", "", "Mixer level of the noise", 0, 1, 0},
    /*  38 */ {"feedback", "", "Output fed back into the mixer for overdrive", 0, 1, 0},
    /*  39 */ {"cutoff", "Hz", "Ladder filter cutoff frequency", 20, 20000, 1200},
    /*  40 */ {"resonance", "", "Ladder filter resonance; self-oscillates near the top", 0, 1, 0.15},
    /*  41 */ {"slope", "enum", "0 6, 1 12, 2 18, 3 24 (filter slope in dB per octave)", 0, 3, 3},
    /*  42 */ {"drive", "", "Drive into the ladder filter", 0, 1, 0.15},
    /*  43 */ {"keytrack", "enum", "0 off, 1 third, 2 two_thirds, 3 full (how far the cutoff follows the key)", 0, 3, 1},
    /*  44 */ {"env_amount", "", "Filter envelope depth on the cutoff", -1, 1, 0.4},
    /*  45 */ {"bass_comp", "bool", "Keeps the low end when resonance rises", 0, 1, 0},
    /*  46 */ {"filter_velocity", "", "Velocity depth on the cutoff", 0, 1, 0.2},
    /*  47 */ {"fenv_attack_ms", "ms", "Attack time of the filter envelope", 0, 10000, 1},
    /*  48 */ {"fenv_decay_ms", "ms", "Decay time of the filter envelope", 1, 10000, 320},
    /*  49 */ {"fenv_sustain", "", "Sustain level of the filter envelope", 0, 1, 0.25},
    /*  50 */ {"fenv_release_ms", "ms", "Release time of the filter envelope", 1, 10000, 220},
    /*  51 */ {"fenv_loop", "bool", "Loops the filter envelope between attack and decay", 0, 1, 0},
    /*  52 */ {"fenv_velocity", "", "Velocity depth on the filter envelope", 0, 1, 0.3},
    /*  53 */ {"aenv_attack_ms", "ms", "Attack time of the amplifier envelope", 0, 10000, 1},
    /*  54 */ {"aenv_decay_ms", "ms", "Decay time of the amplifier envelope", 1, 10000, 300},
    /*  55 */ {"aenv_sustain", "", "Sustain level of the amplifier envelope", 0, 1, 1},
    /*  56 */ {"aenv_release_ms", "ms", "Release time of the amplifier envelope", 1, 10000, 110},
    /*  57 */ {"aenv_loop", "bool", "Loops the amplifier envelope between attack and decay", 0, 1, 0},
    /*  58 */ {"aenv_velocity", "", "Velocity depth on the amplifier envelope", 0, 1, 0.3},
    /*  59 */ {"lfo1_shape", "enum", "0 triangle, 1 square, 2 saw_up, 3 saw_down, 4 sine, 5 sample_hold, 6 smooth_random (waveform of LFO 1)", 0, 6, 0},
    /*  60 */ {"lfo1_rate", "Hz", "Free rate of LFO 1", 0.02, 50, 5.5},
    /*  61 */ {"lfo1_sync", "enum", "0 off, 1 4/1, 2 2/1, 3 1/1, 4 1/2, 5 1/4d, 6 1/4, 7 1/4t, 8 1/8d, 9 1/8, 10 1/8t, 11 1/16, 12 1/16t, 13 1/32 (tempo-locked cycle of LFO 1; off runs free)", 0, 13, 0},
    /*  62 */ {"lfo1_retrig", "bool", "Restarts LFO 1 on every new note", 0, 1, 0},
    /*  63 */ {"lfo2_shape", "enum", "0 triangle, 1 square, 2 saw_up, 3 saw_down, 4 sine, 5 sample_hold, 6 smooth_random (waveform of LFO 2)", 0, 6, 0},
    /*  64 */ {"lfo2_rate", "Hz", "Free rate of LFO 2", 0.02, 50, 0.4},
    /*  65 */ {"lfo2_sync", "enum", "0 off, 1 4/1, 2 2/1, 3 1/1, 4 1/2, 5 1/4d, 6 1/4, 7 1/4t, 8 1/8d, 9 1/8, 10 1/8t, 11 1/16, 12 1/16t, 13 1/32 (tempo-locked cycle of LFO 2; off runs free)", 0, 13, 0},
    /*  66 */ {"lfo2_retrig", "bool", "Restarts LFO 2 on every new note", 0, 1, 0},
    /*  67 */ {"mod1_src", "enum", "0 none, 1 lfo1, 2 lfo2, 3 osc3, 4 filter_env, 5 amp_env, 6 noise, 7 velocity, 8 keytrack, 9 modwheel, 10 aftertouch (source of modulation row 1)", 0, 10, 1},
    /*  68 */ {"mod1_dst", "enum", "0 none, 1 pitch, 2 osc2_pitch, 3 cutoff, 4 resonance, 5 wave, 6 pwm, 7 amp, 8 drive (destination of modulation row 1)", 0, 8, 1},
    /*  69 */ {"mod1_amount", "", "Depth of modulation row 1", -1, 1, 0.02},
    /*  70 */ {"mod1_wheel", "bool", "Mod wheel scales modulation row 1", 0, 1, 1},
    /*  71 */ {"mod2_src", "enum", "0 none, 1 lfo1, 2 lfo2, 3 osc3, 4 filter_env, 5 amp_env, 6 noise, 7 velocity, 8 keytrack, 9 modwheel, 10 aftertouch (source of modulation row 2)", 0, 10, 0},
    /*  72 */ {"mod2_dst", "enum", "0 none, 1 pitch, 2 osc2_pitch, 3 cutoff, 4 resonance, 5 wave, 6 pwm, 7 amp, 8 drive (destination of modulation row 2)", 0, 8, 0},
    /*  73 */ {"mod2_amount", "", "Depth of modulation row 2", -1, 1, 0},
    /*  74 */ {"mod2_wheel", "bool", "Mod wheel scales modulation row 2", 0, 1, 0},
    /*  75 */ {"mod3_src", "enum", "0 none, 1 lfo1, 2 lfo2, 3 osc3, 4 filter_env, 5 amp_env, 6 noise, 7 velocity, 8 keytrack, 9 modwheel, 10 aftertouch (source of modulation row 3)", 0, 10, 0},
    /*  76 */ {"mod3_dst", "enum", "0 none, 1 pitch, 2 osc2_pitch, 3 cutoff, 4 resonance, 5 wave, 6 pwm, 7 amp, 8 drive (destination of modulation row 3)", 0, 8, 0},
    /*  77 */ {"mod3_amount", "", "Depth of modulation row 3", -1, 1, 0},
    /*  78 */ {"mod3_wheel", "bool", "Mod wheel scales modulation row 3", 0, 1, 0},
    /*  79 */ {"mod4_src", "enum", "0 none, 1 lfo1, 2 lfo2, 3 osc3, 4 filter_env, 5 amp_env, 6 noise, 7 velocity, 8 keytrack, 9 modwheel, 10 aftertouch (source of modulation row 4)", 0, 10, 0},
    /*  80 */ {"mod4_dst", "enum", "0 none, 1 pitch, 2 osc2_pitch, 3 cutoff, 4 resonance, 5 wave, 6 pwm, 7 amp, 8 drive (destination of modulation row 4)", 0, 8, 0},
    /*  81 */ {"mod4_amount", "", "Depth of modulation row 4", -1, 1, 0},
    /*  82 */ {"mod4_wheel", "bool", "Mod wheel scales modulation row 4", 0, 1, 0},
    /*  83 */ {"mod5_src", "enum", "0 none, 1 lfo1, 2 lfo2, 3 osc3, 4 filter_env, 5 amp_env, 6 noise, 7 velocity, 8 keytrack, 9 modwheel, 10 aftertouch (source of modulation row 5)", 0, 10, 0},
    /*  84 */ {"mod5_dst", "enum", "0 none, 1 pitch, 2 osc2_pitch, 3 cutoff, 4 resonance, 5 wave, 6 pwm, 7 amp, 8 drive (destination of modulation row 5)", 0, 8, 0},
    /*  85 */ {"mod5_amount", "", "Depth of modulation row 5", -1, 1, 0},
    /*  86 */ {"mod5_wheel", "bool", "Mod wheel scales modulation row 5", 0, 1, 0},
    /*  87 */ {"mod6_src", "enum", "0 none, 1 lfo1, 2 lfo2, 3 osc3, 4 filter_env, 5 amp_env, 6 noise, 7 velocity, 8 keytrack, 9 modwheel, 10 aftertouch (source of modulation row 6)", 0, 10, 0},
    /*  88 */ {"mod6_dst", "enum", "0 none, 1 pitch, 2 osc2_pitch, 3 cutoff, 4 resonance, 5 wave, 6 pwm, 7 amp, 8 drive (destination of modulation row 6)", 0, 8, 0},
    /*  89 */ {"mod6_amount", "", "Depth of modulation row 6", -1, 1, 0},
    /*  90 */ {"mod6_wheel", "bool", "Mod wheel scales modulation row 6", 0, 1, 0},
    /*  91 */ {"arp_on", "bool", "Plays held keys as an arpeggio", 0, 1, 0},
    /*  92 */ {"arp_mode", "enum", "0 up, 1 down, 2 up_down, 3 order, 4 random (arpeggio order)", 0, 4, 0},
    /*  93 */ {"arp_octaves", "oct", "Octaves the arpeggio spans", 1, 4, 1},
    /*  94 */ {"arp_rate", "enum", "0 1/4, 1 1/8d, 2 1/8, 3 1/8t, 4 1/16, 5 1/16t, 6 1/32 (arpeggio step length)", 0, 6, 4},
    /*  95 */ {"arp_gate", "", "Arpeggio note length as a fraction of a step", 0.05, 1, 0.5},
    /*  96 */ {"arp_swing", "", "Delays every second arpeggio step", 0, 0.5, 0},
    /*  97 */ {"arp_latch", "bool", "Keeps the arpeggio playing after the keys are released", 0, 1, 0},
    /*  98 */ {"seq_on", "bool", "Plays the step sequence from the held key", 0, 1, 0},
    /*  99 */ {"seq_rate", "enum", "0 1/4, 1 1/8d, 2 1/8, 3 1/8t, 4 1/16, 5 1/16t, 6 1/32 (sequencer step length)", 0, 6, 4},
    /* 100 */ {"seq_length", "steps", "Number of sequencer steps before the pattern repeats", 1, 16, 16},
    /* 101 */ {"seq_gate", "", "Sequencer note length as a fraction of a step", 0.05, 1, 0.5},
    /* 102 */ {"seq_swing", "", "Delays every second sequencer step", 0, 0.5, 0},
    /* 103 */ {"seq_latch", "bool", "Keeps the sequence playing after the key is released", 0, 1, 0},
    /* 104 */ {"seq_s1_note", "st", "Step 1 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 105 */ {"seq_s1_on", "bool", "Step 1 plays; off is a rest", 0, 1, 1},
    /* 106 */ {"seq_s1_tie", "bool", "Step 1 holds the previous note on", 0, 1, 0},
    /* 107 */ {"seq_s1_accent", "bool", "Step 1 plays accented at full velocity", 0, 1, 0},
    /* 108 */ {"seq_s1_glide", "bool", "Step 1 glides from the previous note", 0, 1, 0},
    /* 109 */ {"seq_s2_note", "st", "Step 2 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 110 */ {"seq_s2_on", "bool", "Step 2 plays; off is a rest", 0, 1, 1},
    /* 111 */ {"seq_s2_tie", "bool", "Step 2 holds the previous note on", 0, 1, 0},
    /* 112 */ {"seq_s2_accent", "bool", "Step 2 plays accented at full velocity", 0, 1, 0},
    /* 113 */ {"seq_s2_glide", "bool", "Step 2 glides from the previous note", 0, 1, 0},
    /* 114 */ {"seq_s3_note", "st", "Step 3 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 115 */ {"seq_s3_on", "bool", "Step 3 plays; off is a rest", 0, 1, 1},
    /* 116 */ {"seq_s3_tie", "bool", "Step 3 holds the previous note on", 0, 1, 0},
    /* 117 */ {"seq_s3_accent", "bool", "Step 3 plays accented at full velocity", 0, 1, 0},
    /* 118 */ {"seq_s3_glide", "bool", "Step 3 glides from the previous note", 0, 1, 0},
    /* 119 */ {"seq_s4_note", "st", "Step 4 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 120 */ {"seq_s4_on", "bool", "Step 4 plays; off is a rest", 0, 1, 1},
    /* 121 */ {"seq_s4_tie", "bool", "Step 4 holds the previous note on", 0, 1, 0},
    /* 122 */ {"seq_s4_accent", "bool", "Step 4 plays accented at full velocity", 0, 1, 0},
    /* 123 */ {"seq_s4_glide", "bool", "Step 4 glides from the previous note", 0, 1, 0},
    /* 124 */ {"seq_s5_note", "st", "Step 5 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 125 */ {"seq_s5_on", "bool", "Step 5 plays; off is a rest", 0, 1, 1},
    /* 126 */ {"seq_s5_tie", "bool", "Step 5 holds the previous note on", 0, 1, 0},
    /* 127 */ {"seq_s5_accent", "bool", "Step 5 plays accented at full velocity", 0, 1, 0},
    /* 128 */ {"seq_s5_glide", "bool", "Step 5 glides from the previous note", 0, 1, 0},
    /* 129 */ {"seq_s6_note", "st", "Step 6 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 130 */ {"seq_s6_on", "bool", "Step 6 plays; off is a rest", 0, 1, 1},
    /* 131 */ {"seq_s6_tie", "bool", "Step 6 holds the previous note on", 0, 1, 0},
    /* 132 */ {"seq_s6_accent", "bool", "Step 6 plays accented at full velocity", 0, 1, 0},
    /* 133 */ {"seq_s6_glide", "bool", "Step 6 glides from the previous note", 0, 1, 0},
    /* 134 */ {"seq_s7_note", "st", "Step 7 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 135 */ {"seq_s7_on", "bool", "Step 7 plays; off is a rest", 0, 1, 1},
    /* 136 */ {"seq_s7_tie", "bool", "Step 7 holds the previous note on", 0, 1, 0},
    /* 137 */ {"seq_s7_accent", "bool", "Step 7 plays accented at full velocity", 0, 1, 0},
    /* 138 */ {"seq_s7_glide", "bool", "Step 7 glides from the previous note", 0, 1, 0},
    /* 139 */ {"seq_s8_note", "st", "Step 8 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 140 */ {"seq_s8_on", "bool", "Step 8 plays; off is a rest", 0, 1, 1},
    /* 141 */ {"seq_s8_tie", "bool", "Step 8 holds the previous note on", 0, 1, 0},
    /* 142 */ {"seq_s8_accent", "bool", "Step 8 plays accented at full velocity", 0, 1, 0},
    /* 143 */ {"seq_s8_glide", "bool", "Step 8 glides from the previous note", 0, 1, 0},
    /* 144 */ {"seq_s9_note", "st", "Step 9 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 145 */ {"seq_s9_on", "bool", "Step 9 plays; off is a rest", 0, 1, 1},
    /* 146 */ {"seq_s9_tie", "bool", "Step 9 holds the previous note on", 0, 1, 0},
    /* 147 */ {"seq_s9_accent", "bool", "Step 9 plays accented at full velocity", 0, 1, 0},
    /* 148 */ {"seq_s9_glide", "bool", "Step 9 glides from the previous note", 0, 1, 0},
    /* 149 */ {"seq_s10_note", "st", "Step 10 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 150 */ {"seq_s10_on", "bool", "Step 10 plays; off is a rest", 0, 1, 1},
    /* 151 */ {"seq_s10_tie", "bool", "Step 10 holds the previous note on", 0, 1, 0},
    /* 152 */ {"seq_s10_accent", "bool", "Step 10 plays accented at full velocity", 0, 1, 0},
    /* 153 */ {"seq_s10_glide", "bool", "Step 10 glides from the previous note", 0, 1, 0},
    /* 154 */ {"seq_s11_note", "st", "Step 11 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 155 */ {"seq_s11_on", "bool", "Step 11 plays; off is a rest", 0, 1, 1},
    /* 156 */ {"seq_s11_tie", "bool", "Step 11 holds the previous note on", 0, 1, 0},
    /* 157 */ {"seq_s11_accent", "bool", "Step 11 plays accented at full velocity", 0, 1, 0},
    /* 158 */ {"seq_s11_glide", "bool", "Step 11 glides from the previous note", 0, 1, 0},
    /* 159 */ {"seq_s12_note", "st", "Step 12 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 160 */ {"seq_s12_on", "bool", "Step 12 plays; off is a rest", 0, 1, 1},
    /* 161 */ {"seq_s12_tie", "bool", "Step 12 holds the previous note on", 0, 1, 0},
    /* 162 */ {"seq_s12_accent", "bool", "Step 12 plays accented at full velocity", 0, 1, 0},
    /* 163 */ {"seq_s12_glide", "bool", "Step 12 glides from the previous note", 0, 1, 0},
    /* 164 */ {"seq_s13_note", "st", "Step 13 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 165 */ {"seq_s13_on", "bool", "Step 13 plays; off is a rest", 0, 1, 1},
    /* 166 */ {"seq_s13_tie", "bool", "Step 13 holds the previous note on", 0, 1, 0},
    /* 167 */ {"seq_s13_accent", "bool", "Step 13 plays accented at full velocity", 0, 1, 0},
    /* 168 */ {"seq_s13_glide", "bool", "Step 13 glides from the previous note", 0, 1, 0},
    /* 169 */ {"seq_s14_note", "st", "Step 14 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 170 */ {"seq_s14_on", "bool", "Step 14 plays; off is a rest", 0, 1, 1},
    /* 171 */ {"seq_s14_tie", "bool", "Step 14 holds the previous note on", 0, 1, 0},
    /* 172 */ {"seq_s14_accent", "bool", "Step 14 plays accented at full velocity", 0, 1, 0},
    /* 173 */ {"seq_s14_glide", "bool", "Step 14 glides from the previous note", 0, 1, 0},
    /* 174 */ {"seq_s15_note", "st", "Step 15 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 175 */ {"seq_s15_on", "bool", "Step 15 plays; off is a rest", 0, 1, 1},
    /* 176 */ {"seq_s15_tie", "bool", "Step 15 holds the previous note on", 0, 1, 0},
    /* 177 */ {"seq_s15_accent", "bool", "Step 15 plays accented at full velocity", 0, 1, 0},
    /* 178 */ {"seq_s15_glide", "bool", "Step 15 glides from the previous note", 0, 1, 0},
    /* 179 */ {"seq_s16_note", "st", "Step 16 note in semitones from the held key", -24, 24, 0, {}, RowKind::Stepped},
    /* 180 */ {"seq_s16_on", "bool", "Step 16 plays; off is a rest", 0, 1, 1},
    /* 181 */ {"seq_s16_tie", "bool", "Step 16 holds the previous note on", 0, 1, 0},
    /* 182 */ {"seq_s16_accent", "bool", "Step 16 plays accented at full velocity", 0, 1, 0},
    /* 183 */ {"seq_s16_glide", "bool", "Step 16 glides from the previous note", 0, 1, 0},
    /* 184 */ {"out_drive", "", "Saturation of the output stage", 0, 1, 0},
    /* 185 */ {"delay_on", "bool", "Switches the tape delay on", 0, 1, 0},
    /* 186 */ {"delay_sync", "enum", "0 off, 1 4/1, 2 2/1, 3 1/1, 4 1/2, 5 1/4d, 6 1/4, 7 1/4t, 8 1/8d, 9 1/8, 10 1/8t, 11 1/16, 12 1/16t, 13 1/32 (tempo-locked delay time; off uses delay_ms)", 0, 13, 9},
    /* 187 */ {"delay_ms", "ms", "Free delay time", 10, 2000, 350},
    /* 188 */ {"delay_feedback", "", "Tape delay feedback", 0, 0.95, 0.35},
    /* 189 */ {"delay_mix", "", "Tape delay wet level", 0, 1, 0.22},
    /* 190 */ {"delay_tone", "Hz", "Low-pass in the tape delay loop", 500, 12000, 3500},
    /* 191 */ {"spring_on", "bool", "Switches the spring reverb on", 0, 1, 0},
    /* 192 */ {"spring_decay", "", "Spring reverb decay", 0, 1, 0.5},
    /* 193 */ {"spring_mix", "", "Spring reverb wet level", 0, 1, 0.2},
    /* 194 */ {"spring_tone", "", "Spring reverb brightness", 0, 1, 0.5},
}};

namespace {

// Checks the table while compiling. An array initialiser may list fewer rows than kRowCount, and
// the rest are then filled in with empty names instead of being an error, so the empty-name test
// is what notices a count raised without its row. A row too many is already refused by the
// language.
constexpr bool whole_table() {
  // The range test is written as a negated "min <= def <= max" so that a NaN in any of the three
  // fails too, since every ordered comparison with NaN is false. For level_db it reads -36 <= -6
  // <= 12 and passes.
  for (const ParamSpec& r : PARAMS)
    if (r.name.empty() || !(r.min <= r.def && r.def <= r.max)) return false;
  // These names pin the blocks whose rows can be reached by arithmetic: four rows per modulation
  // slot from 67 and five per sequencer step from 104. So mod3_dst is 67 + 2 x 4 + 1 = 76 and
  // seq_s5_tie is 104 + 4 x 5 + 2 = 126. A row inserted ahead of mod1_src shifts all three names,
  // and kModRow0, kStepRow0 and kRowCount must then grow by one in the same edit.
  return PARAMS[kModRow0].name == "mod1_src" && PARAMS[kStepRow0].name == "seq_s1_note" &&
         PARAMS[kRowCount - 1].name == "spring_tone";
}
// The check costs nothing at run time. When it fails the message does not say which row is at
// fault, so look first at the row edited last and at the three constants.
static_assert(whole_table(), "every Zorvik row is written, in order, with its default in range");

}  // namespace

// Does not return: abort ends the process without unwinding the stack or running the destructors
// of statics, so a caller needs no fallback value after it. Valid rows are 0 to 194, and a call
// with 195 prints "row 195 is past the 195 parameter rows".
void row_out_of_range(size_t row) {
  // The message has to be written before the abort, which need not flush open streams; stderr is
  // not fully buffered, so the text is not left waiting in memory.
  std::fprintf(stderr, "zorvik: row %zu is past the %zu parameter rows\n", row, kRowCount);
  std::abort();
}

// Finds the row number of an exact name: "cutoff" gives 39, while "Cutoff" and "cut_off" give
// nothing. The looser matching through key() belongs to the suggestions for a mistyped name, not
// to this lookup, so a near miss can never set the wrong parameter. The hash map spares merge()
// and sparse(), which call this for every entry they visit, a walk over the 195 rows each time.
std::optional<size_t> index(std::string_view name) {
  // A once-initialised static: the compiler's one-time guard makes the first callers wait for
  // the build; afterwards lookups only read.
  static const std::unordered_map<std::string_view, uint16_t> kIndex = [] {
    // The keys are views of the names in the table, which lives as long as the program, so no text
    // is copied and no key can dangle. A key made from a temporary string would break that.
    std::unordered_map<std::string_view, uint16_t> m;
    // Room for 390 entries is set aside for 195, so the map does not rehash while it is filled,
    // and with the default load limit of 1 it ends up at most half full.
    m.reserve(kRowCount * 2);
    // emplace keeps the first of two equal names, so a repeated name would leave the later row out
    // of reach of this lookup; names have to be unique. The 16-bit row number has ample room for
    // 195 rows but would wrap past 65535.
    for (size_t i = 0; i < kRowCount; ++i) m.emplace(PARAMS[i].name, uint16_t(i));
    return m;
  }();
  auto it = kIndex.find(name);
  // A miss is an empty optional and not a special number, because 0 is a real row (level_db).
  // Callers must test whether there is a result, not whether the number is nonzero. Looking up
  // with find also leaves the shared map unchanged for an unknown name.
  if (it == kIndex.end()) return std::nullopt;
  return it->second;
}

// Sorts a row by the text of its unit alone; the RowKind entry some rows carry is not consulted.
// The answer decides whether merge() rounds a value, so changing a unit string in the table can
// change what gets stored, not only what is displayed.
Kind kind(size_t row) {
  const std::string_view u = row_spec(row).unit;
  // A switch is rounded like the other whole-number kinds: merge() stores 0.4 as 0 and 0.5 as 1,
  // because std::round takes halves away from zero.
  if (u == "bool") return kSwitch;
  // The value of a choice is the number in front of its label in the description, so osc1_wave
  // given as 2.6 is stored as 3, which is square. Reordering the labels would change the meaning
  // of values already stored.
  if (u == "enum") return kChoice;
  // These units count things that have no fractions: semitones, octaves and steps. A transpose of
  // -3.5 is stored as -4, and an arp_octaves of 9 is first clamped to 4. A new whole-number unit
  // has to be added here, or its rows fall through to the continuous kind and keep their
  // fractions.
  if (u == "st" || u == "oct" || u == "steps") return kWhole;
  // Whatever is left keeps its fraction, including Hz, ms, dB, cents and rows with an empty unit:
  // a tune of 12.5 cents stays 12.5.
  return kContinuous;
}

// Reduces text to a form in which spelling variants compare equal: "Osc1 Wave" and "osc1_wave"
// both give "osc1wave". The result is empty when nothing survives, as for "__", and a caller that
// searches with it must test for that, because an empty string is found in every name; similar()
// does so before it scans the table.
std::string key(std::string_view text) {
  std::string out;
  // The result is never longer than the input, since each character is either kept or dropped, so
  // one reservation is enough.
  out.reserve(text.size());
  for (char c : text) {
    // Letters are folded by their ASCII ranges and not with the C library's tolower, so the result
    // does not depend on the locale and a negative char is no problem. 'C' is 67 and becomes 67 -
    // 65 + 97 = 99, which is 'c'.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // '-' and '/' survive because labels in the table differ by them: without '/' the label "1/16"
    // would shrink to "116", and without '-' the sub octave "-1" would turn into "1". Spaces, '_'
    // and the bytes of non-ASCII characters fail every test here and vanish, so "two_thirds"
    // becomes "twothirds". One consequence is that "cut-off" keeps its hyphen and does not match
    // cutoff.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/') out.push_back(c);
  }
  return out;
}

// Reads one row from a map that may lack it; the table's default goes along for that case, so a
// map without cutoff gives 1200. Nothing is clamped or rounded at this point. That is done by
// merge() when a value is written, so an entry put into the map by other means is not checked
// here.
double value(const ParamMap& map, size_t row) {
  const ParamSpec& r = row_spec(row);
  return param_or(map, r.name, r.def);
}

// Works from the whole table, so a new row needs no second list of defaults to be kept in step.
// The map is returned by value and belongs to the caller, who may change it without touching the
// table.
ParamMap defaults() { return defaults_of(PARAMS); }

// Keeps only what differs from the defaults: {cutoff 1200, resonance 0.4} becomes {resonance 0.4}.
// Names the table does not know are dropped as well. Reading the result through value() gives the
// same settings to within the tolerance, but only while the defaults stand: a row left out looks
// the same as one never set, so changing a default in the table also changes what an existing
// sparse map means.
ParamMap sparse(const ParamMap& map) {
  ParamMap out;
  for (const auto& [name, v] : map) {
    auto row = index(name);
    // The row is tested first because an empty optional must not be dereferenced. The small
    // tolerance treats rounding noise as equal: a resonance worked out as 0.1 + 0.05 misses 0.15
    // by about 3e-17 and is still dropped. A NaN is dropped too, as its comparison is false, while
    // an infinite value is kept. The input map is only read; the entries that remain go into a new
    // one.
    if (row && std::fabs(v - PARAMS[*row].def) > 1e-9) out.emplace(name, v);
  }
  return out;
}

}  // namespace dsp::zorvik
