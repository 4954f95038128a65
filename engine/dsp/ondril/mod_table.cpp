// The Ondril parameter table: 501 rows in their fixed order, and the value names of its choice
// rows. The synth keeps its per-row value arrays in this order and patches store destination
// positions derived from it, so the order is fixed.
#include <array>

#include "engine/dsp/ondril/mod.h"

namespace dsp::ondril {

namespace {

using Names = std::span<const std::string_view>;

// The position of a word in this and the following lists is the number a device map holds for it,
// so a word inserted or moved changes what stored numbers mean. Row 2 runs from 0 to 2 and covers
// the three words exactly, with 0, "poly", as its default. A fourth word would also need the row's
// maximum raised to 3: choice stops labelling at the maximum, and merge clamps to it before it
// looks at the names, so a 3 would still be stored as 2.
constexpr std::string_view kMode[] = {"poly", "mono", "legato"};
// Row 9 defaults to 0, and merge removes a value equal to the default, so choosing "serial" leaves
// no routing entry in the map, while "parallel" is stored as 1. A map without the entry reads as
// serial through value. Exchanging the two words would show "parallel" for such maps although
// nothing in them had changed. The choice also decides how filter_balance in row 10 is to be read,
// since its help text gives that knob a separate meaning for each of the two words.
constexpr std::string_view kRouting[] = {"serial", "parallel"};
// Shared by the three oscillators in rows 33, 51 and 69, which is offset 14 in each block of
// kOscRows = 18 rows counted from kOscRow = 19. The ten words fill the range 0..9. The help text
// of those rows spells the words out again as a separate literal, so a renamed word has to be
// changed there too. Words 6 and 7, "fm" and "ring", are the ones for which the help of the
// oscN_warp_src rows names a modulator. A merged 6.5 rounds away from zero to 7 and so selects
// "ring".
constexpr std::string_view kWarp[] = {"off", "sync", "bend_plus", "bend_minus", "pwm",
                                      "mirror", "fm", "ring", "phase_dist", "quantize"};
// The stored number is one less than the oscillator number in the word: 0 is "osc1", 1 is "osc2",
// 2 is "osc3", and 3 is the sub. Rows 35, 53 and 71 use the list with different defaults, 1 for
// the first oscillator and 0 for the other two, so that with nothing set an oscillator does not
// name itself as its modulator. The range 0..3 does not exclude the oscillator's own name, so code
// that reads the row has to expect it.
constexpr std::string_view kWarpSrc[] = {"osc1", "osc2", "osc3", "sub"};
// The numbers are plain choices and not a bit mask: "both" is 2, and 3 is "direct", which skips
// the filters. Rows 36, 54, 72, 78 and 85 share the list, for the three oscillators, the sub and
// the noise. The sub in row 78 defaults to 3 and the other four to 0, so an absent sub_route reads
// as "direct" while an absent noise_route reads as "filter1". Reordering the words would change
// the meaning of all five rows at once.
constexpr std::string_view kRoute[] = {"filter1", "filter2", "both", "direct"};
// Used by row 74. The order agrees with kLfoShape only in the first two words: 2 is "saw" here and
// "saw_up" there, and 3 is "square" here but "saw_down" there, where "square" is 4. A number can
// therefore not be carried over from one kind of row to the other. "sine" at 0 is the default, so
// selecting it removes sub_shape from the map instead of writing a 0.
constexpr std::string_view kSubShape[] = {"sine", "triangle", "saw", "square"};
// Used by row 80 with the range 0..3. Since merge clamps first and rounds afterwards, 7 ends as 3,
// "digital", 2.6 rounds to the same 3, and -1 ends as 0, "white", which is the default and removes
// the entry. The type itself cannot be modulated: build_dests names noise_level, noise_pan and
// noise_color as destinations, but not this row.
constexpr std::string_view kNoiseType[] = {"white", "pink", "brown", "digital"};
// Serves both voice filters, in rows 87 and 95, which lie kFilterRows = 8 apart. The slope is part
// of the word, so "lp12" and "lp24" take separate numbers, 0 and 1, and the high-pass pair follows
// as 2 and 3. For 8 and 9, "comb" and "formant", the help of the cutoff row gives that knob
// another meaning: a stored cutoff of 1000 is the pitch of the comb under 8 and the natural vowel
// under 9. The rack's own filter has a shorter list with other numbers.
constexpr std::string_view kFilterType[] = {"lp12", "lp24", "hp12", "hp24", "bp",
                                            "notch", "peak", "ladder", "comb", "formant"};
// The order must match the numbering of LfoSettings::shape in lfo.h, where 0 is sine and 7 is
// steps, because lfo_params is handed the rows as floats and not as words. Rows 134, 159, 184 and
// 209 use the list, kLfoRows = 25 apart. The step values s1 to s16, the step count and the
// smoothing in the same block are described for word 7, "steps". A ninth shape would need the
// maximum of 7 raised in all four rows, or merge would clamp its number back to "steps".
constexpr std::string_view kLfoShape[] = {"sine", "triangle", "saw_up", "saw_down",
                                          "square", "sample_hold", "smooth_random", "steps"};
// The tempo divisions; the gate and pump rates start at 1, so they never offer "off".
constexpr std::string_view kSync[] = {"off", "4/1", "2/1", "1/1", "1/2", "1/2t", "1/4d", "1/4",
                                      "1/4t", "1/8d", "1/8", "1/8t", "1/16d", "1/16", "1/16t", "1/32"};
// A list is not checked against the row that uses it. This one has ten words, as kWarp and
// kFilterType do, so passing one of those to row 364 would still compile and would show up only as
// wrong labels. The kChoiceNames entry for row 364 names the list a second time and has to agree.
// A stored 8 reads as "downsample", and a 12 given to merge is clamped to 9, "asym".
constexpr std::string_view kDistType[] = {"soft", "tube", "hard", "fuzz", "fold",
                                          "bitcrush", "diode", "sinefold", "downsample", "asym"};
// The number is an index and not the oversampling factor: 1 is "2x" and 2 is "4x". Counting "off"
// as a factor of one, the factor is 2 to the power of the index. A 2 in the map therefore means
// four-fold oversampling, and a 4 given to merge is clamped to the maximum of row 370, which is 2,
// and so also selects "4x". Code that used the stored number as the factor itself would get 2
// where 4 is meant.
constexpr std::string_view kDistQuality[] = {"off", "2x", "4x"};
// The rack filter in row 378 numbers its types differently from the voice filters, because no
// slope is chosen here: 1 is "hp" where kFilterType has "lp24", 2 is "bp" where it has "hp12", and
// 3 is "notch" where it has "hp24". Only 0 is a low-pass in both. Copying a type from filter1_type
// to fx_filter_type has to go through the word and not the number, and words such as "ladder" have
// no counterpart in this list.
constexpr std::string_view kFxFilterType[] = {"lp", "hp", "bp", "notch"};
// Row 415 defaults to 0, "compressor". The help of the neighbouring rows follows this choice:
// fx_comp_amount in row 416 is described for "multiband", and the threshold in row 417 for the
// compressor. The mode differs from rows 417 to 421 in another way: control_rate answers true for
// those five and false for the mode. As a choice row it has kind 3, so build_dests leaves it out
// of the modulation destinations.
constexpr std::string_view kCompMode[] = {"compressor", "multiband"};
// The order is not by size of the shift: "octave_down" comes last, at 3, after "two_octaves" at 2.
// The key of a text drops the underscore, so "octave_down" is matched as "octavedown" and
// "two_octaves" as "twooctaves", and both of these contain "octave". The rule in mod.h that an
// exact key match is tried before a containing one is what lets the plain word "octave" stand for
// 0 instead of being ambiguous. A new word should be checked against that rule too.
constexpr std::string_view kShimmerPitch[] = {"octave", "fifth", "two_octaves", "octave_down"};
// Words are looked up per row, so the same word may carry different numbers: "ring" is 1 in row
// 462 and 7 in kWarp. Both modes take their frequency from fx_shifter_hz in row 461, just before
// this one. That row has the unit "Hz" but starts at -2000, so it gets a linear curve instead of
// the logarithmic one, and its middle position, 0.5, is 0 Hz.
constexpr std::string_view kShifterMode[] = {"shift", "ring"};
// The default of row 469 is 2, "fifths", and not the first word. An absent fx_resonator_chord
// therefore reads as "fifths", merging 2 removes the name, and "unison" is kept in the map as an
// explicit 0. Code that treated a missing entry as 0 would choose the wrong chord, which is why
// readers go through value. A word inserted before "fifths" would need the default moved along
// with it to keep the same chord.
constexpr std::string_view kResonatorChord[] = {"unison", "octaves", "fifths", "major", "minor", "sus"};
// The words carry no duration of their own: the length of a step comes from fx_gate_rate in row
// 475. With that row's default of 13, "1/16", a step is 0.25 beats and the 16 steps of a pattern
// last 4 beats; with 10, "1/8", the same pattern lasts 8 beats. Row 476 covers 0..7 and defaults
// to 3, "gallop", so it is the stored 0 that selects "eighths", while a missing entry does not.
constexpr std::string_view kGatePattern[] = {"eighths", "sixteenths", "offbeat", "gallop",
                                             "tresillo", "syncopated", "broken", "rolling"};
// The order is the one wah.h gives for its direction value, 0 up and 1 down. The unit receives its
// rows without the on switch and the position, so row 489 reaches it as entry 4: 489 - (483 + 2).
// The words and the unit meet only in the number, so exchanging the words here would leave the
// sound alone and label each direction with the opposite name.
constexpr std::string_view kWahDirection[] = {"up", "down"};
// Band-pass comes first, as in the type value of wah.h, where 0 is band-pass and 1 is low-pass.
// That is the reverse of what the rack filter's list suggests: there "lp" is 0 and "bp" is 2, so
// the two rows cannot share a list. Row 490 reaches the unit as entry 5 of its parameters, right
// after the direction. The default 0 makes a map without the name a band-pass wah.
constexpr std::string_view kWahType[] = {"bp", "lp"};
// Word 0, "sidechain", names a shape and does not choose what starts the ducking: that is
// fx_pump_trigger in row 500, which has a "sidechain" of its own at 1. With both rows absent the
// shape is "sidechain" while the trigger is "tempo". "offbeat" is likewise found in two lists, at
// 4 here and at 2 in kGatePattern. Row 496 runs from 0 to 6, which covers the seven words, so an
// eighth would also need a higher maximum.
constexpr std::string_view kPumpShape[] = {"sidechain", "hard", "swell", "reverse", "offbeat", "chop", "tremolo"};
// Used by row 500, the last row of the table, so it is the one next to the end marks: kFxRow plus
// the last FX_START entry is 362 + 139 = 501, which is kRows. A row added after it would need both
// of those numbers raised, or the pump's block would end before the new row. The default 0,
// "tempo", is also what the row's help promises when no sidechain source is present.
constexpr std::string_view kPumpTrigger[] = {"tempo", "sidechain"};

// A choice row, labelled from its value names (the labels start at the row's minimum). Rows
// whose names live elsewhere (wavetables, destinations) pass none.
constexpr ParamSpec choice(std::string_view name, std::string_view help, double min, double max, double def,
                           Names names) {
  // With an empty names span the loop below adds no label, as for osc1_table or mod1_dst. Such a
  // row is still a choice row through its kind, and enum_names supplies its words from the
  // wavetable slots or the destination list. An empty label list therefore does not mean that the
  // row takes free numbers.
  RowLabels labels;
  // Walks the values of the row and not just the positions of the list: fx_gate_rate has the range
  // 1..15, so v starts at 1, "off" is skipped, and the first label is "4/1", which means that
  // label i stands for value i + 1 there. For mode it runs 0, 1, 2. The walk ends at the end of
  // the list, at the row's maximum or when RowLabels is full, whichever comes first. The minimum
  // must not be negative, because the conversion to size_t is undefined for it; in the constexpr
  // table that would stop the build.
  for (size_t v = size_t(min); v < names.size() && v <= size_t(max) && labels.count < RowLabels::kMax; ++v)
    labels.items[labels.count++] = names[v];
  // The kind given here is what the lookups act on: kind turns RowKind::Choice into 3, for which
  // merge rounds the value and keeps it within the names. The unit "enum" is none of "Hz", "s" and
  // "ms", so to_norm and meta treat the row as linear: lfo1_sync, with the range 0..15, has value
  // 3 at position 0.2. The minimum is stored as given, so a row that starts at 1 has its 0 clamped
  // up to 1 by merge.
  return ParamSpec{name, "enum", help, min, max, def, {}, RowKind::Choice, RowScale::Linear, labels};
}

}  // namespace

// The layout constants in mod.h must agree with the positions here: kOscRow + kOscRows is 19 + 18
// = 37, osc2_on, and kFxRow + FX_START[15] is 362 + 121 = 483, fx_wah_on. Inserting a row also
// shifts kChoiceNames below and the row numbers written out in control_rate. The unit text has
// effects too: "Hz", "s" and "ms" select the value curve. Changing a default alters existing maps,
// because merge drops a value equal to the default and value fills it in again. It stands outside
// the unnamed namespaces to define the extern array of mod.h.
constexpr std::array<ParamSpec, kRows> PARAMS = {{
    {"level_db", "dB", "output level, after the effects. Above -3 dBFS the output is soft-clipped, never hard", -36, 24, -6},  // 0
    {"voices", "voices", "polyphony limit (poly mode)", 1, 32, 12},  // 1
    choice("mode", "poly, mono (retriggers envelopes), legato (overlapping notes slide without retriggering)", 0, 2, 0, kMode),  // 2
    {"glide_ms", "ms", "portamento time between notes; 0 = off", 0, 3000, 0},  // 3
    {"glide_legato", "bool", "glide only between overlapping notes", 0, 1, 0},  // 4
    {"bend_range", "st", "pitch-bend range in semitones", 0, 24, 2},  // 5
    {"pitch", "st", "transpose all oscillators; modulate for pitch sweeps (amount 1 = 48 st)", -24, 24, 0},  // 6
    {"fine", "cents", "fine tune all oscillators; modulate for vibrato (amount 0.1 = +/-20 cents)", -100, 100, 0},  // 7
    {"velocity_amp", "", "how much velocity controls loudness: 0 = every note full level", 0, 1, 0.6},  // 8
    choice("routing", "serial (filter1 into filter2) or parallel", 0, 1, 0, kRouting),  // 9
    {"filter_balance", "", "parallel: 0 = filter1 only, 0.5 = both, 1 = filter2 only. serial: below 0.5 mixes filter1's own output back in", 0, 1, 0.5},  // 10
    {"macro1", "", "macro knob 1, a modulation source; presets map it to their most useful control", 0, 1, 0},  // 11
    {"macro2", "", "macro knob 2", 0, 1, 0},  // 12
    {"macro3", "", "macro knob 3", 0, 1, 0},  // 13
    {"macro4", "", "macro knob 4", 0, 1, 0},  // 14
    {"chaos_rate", "Hz", "speed of the chaos source: a smooth, never-repeating wander between -1 and 1", 0.02, 30, 1},  // 15
    {"mpe_bend_range", "st", "per-note pitch-bend range for notes arriving on their own MIDI channel", 0, 96, 48},  // 16
    {"mono_below", "Hz", "keep everything below this frequency mono (centred) at the output; 0 = off. 120-150 for basses with a wide top", 0, 500, 0},  // 17
    {"soft_clip", "bool", "output safety: above -3 dBFS the signal eases into full scale instead of going over. Off = plain output that can exceed 0 dBFS", 0, 1, 1},  // 18
    {"osc1_on", "bool", "oscillator on/off", 0, 1, 1},  // 19
    choice("osc1_table", "wavetable by name or index (synth_tables lists them)", 0, 162, 0, {}),  // 20
    {"osc1_pos", "", "position in the wavetable: sweeps through its frames", 0, 1, 0},  // 21
    {"osc1_octave", "oct", "octave shift", -4, 4, 0},  // 22
    {"osc1_semi", "st", "semitone shift", -12, 12, 0},  // 23
    {"osc1_fine", "cents", "fine tune", -100, 100, 0},  // 24
    {"osc1_level", "", "level", 0, 1, 0.7},  // 25
    {"osc1_pan", "", "pan", -1, 1, 0},  // 26
    {"osc1_phase", "", "start phase of each note", 0, 1, 0},  // 27
    {"osc1_phase_rand", "", "random start phase: 1 = free (smooth pads, natural unison), 0 = every note identical (tight bass, drums)", 0, 1, 1},  // 28
    {"osc1_unison", "voices", "stacked detuned copies", 1, 16, 1},  // 29
    {"osc1_detune", "", "unison spread: 1 = +/-100 cents, 0.2 = classic supersaw", 0, 1, 0.2},  // 30
    {"osc1_blend", "", "level of the detuned copies against the centre: 0 = centre only, 1 = all equal", 0, 1, 0.8},  // 31
    {"osc1_width", "", "stereo spread of the unison copies: up to 1 they fan out from the centre, 2 = every detuned copy hard left or right (the widest stack)", 0, 2, 0.8},  // 32
    choice("osc1_warp", "off, sync, bend_plus, bend_minus, pwm, mirror, fm, ring, phase_dist, quantize", 0, 9, 0, kWarp),  // 33
    {"osc1_warp_amt", "", "warp depth", 0, 1, 0},  // 34
    choice("osc1_warp_src", "modulator for fm and ring warp: osc1, osc2, osc3, sub (it need not be switched on)", 0, 3, 1, kWarpSrc),  // 35
    choice("osc1_route", "filter1, filter2, both, direct (skips the filters)", 0, 3, 0, kRoute),  // 36
    {"osc2_on", "bool", "oscillator on/off", 0, 1, 0},  // 37
    choice("osc2_table", "wavetable by name or index (synth_tables lists them)", 0, 162, 0, {}),  // 38
    {"osc2_pos", "", "position in the wavetable: sweeps through its frames", 0, 1, 0},  // 39
    {"osc2_octave", "oct", "octave shift", -4, 4, 0},  // 40
    {"osc2_semi", "st", "semitone shift", -12, 12, 0},  // 41
    {"osc2_fine", "cents", "fine tune", -100, 100, 0},  // 42
    {"osc2_level", "", "level", 0, 1, 0.7},  // 43
    {"osc2_pan", "", "pan", -1, 1, 0},  // 44
    {"osc2_phase", "", "start phase of each note", 0, 1, 0},  // 45
    {"osc2_phase_rand", "", "random start phase: 1 = free (smooth pads, natural unison), 0 = every note identical (tight bass, drums)", 0, 1, 1},  // 46
    {"osc2_unison", "voices", "stacked detuned copies", 1, 16, 1},  // 47
    {"osc2_detune", "", "unison spread: 1 = +/-100 cents, 0.2 = classic supersaw", 0, 1, 0.2},  // 48
    {"osc2_blend", "", "level of the detuned copies against the centre: 0 = centre only, 1 = all equal", 0, 1, 0.8},  // 49
    {"osc2_width", "", "stereo spread of the unison copies: up to 1 they fan out from the centre, 2 = every detuned copy hard left or right (the widest stack)", 0, 2, 0.8},  // 50
    choice("osc2_warp", "off, sync, bend_plus, bend_minus, pwm, mirror, fm, ring, phase_dist, quantize", 0, 9, 0, kWarp),  // 51
    {"osc2_warp_amt", "", "warp depth", 0, 1, 0},  // 52
    choice("osc2_warp_src", "modulator for fm and ring warp: osc1, osc2, osc3, sub (it need not be switched on)", 0, 3, 0, kWarpSrc),  // 53
    choice("osc2_route", "filter1, filter2, both, direct (skips the filters)", 0, 3, 0, kRoute),  // 54
    {"osc3_on", "bool", "oscillator on/off", 0, 1, 0},  // 55
    choice("osc3_table", "wavetable by name or index (synth_tables lists them)", 0, 162, 0, {}),  // 56
    {"osc3_pos", "", "position in the wavetable: sweeps through its frames", 0, 1, 0},  // 57
    {"osc3_octave", "oct", "octave shift", -4, 4, 0},  // 58
    {"osc3_semi", "st", "semitone shift", -12, 12, 0},  // 59
    {"osc3_fine", "cents", "fine tune", -100, 100, 0},  // 60
    {"osc3_level", "", "level", 0, 1, 0.7},  // 61
    {"osc3_pan", "", "pan", -1, 1, 0},  // 62
    {"osc3_phase", "", "start phase of each note", 0, 1, 0},  // 63
    {"osc3_phase_rand", "", "random start phase: 1 = free (smooth pads, natural unison), 0 = every note identical (tight bass, drums)", 0, 1, 1},  // 64
    {"osc3_unison", "voices", "stacked detuned copies", 1, 16, 1},  // 65
    {"osc3_detune", "", "unison spread: 1 = +/-100 cents, 0.2 = classic supersaw", 0, 1, 0.2},  // 66
    {"osc3_blend", "", "level of the detuned copies against the centre: 0 = centre only, 1 = all equal", 0, 1, 0.8},  // 67
    {"osc3_width", "", "stereo spread of the unison copies: up to 1 they fan out from the centre, 2 = every detuned copy hard left or right (the widest stack)", 0, 2, 0.8},  // 68
    choice("osc3_warp", "off, sync, bend_plus, bend_minus, pwm, mirror, fm, ring, phase_dist, quantize", 0, 9, 0, kWarp),  // 69
    {"osc3_warp_amt", "", "warp depth", 0, 1, 0},  // 70
    choice("osc3_warp_src", "modulator for fm and ring warp: osc1, osc2, osc3, sub (it need not be switched on)", 0, 3, 0, kWarpSrc),  // 71
    choice("osc3_route", "filter1, filter2, both, direct (skips the filters)", 0, 3, 0, kRoute),  // 72
    {"sub_on", "bool", "sub oscillator on/off", 0, 1, 0},  // 73
    choice("sub_shape", "sine, triangle, saw, square", 0, 3, 0, kSubShape),  // 74
    {"sub_octave", "oct", "octaves below the note", -3, 0, -1},  // 75
    {"sub_level", "", "level", 0, 1, 0.6},  // 76
    {"sub_pan", "", "pan", -1, 1, 0},  // 77
    choice("sub_route", "filter1, filter2, both, direct (skips the filters)", 0, 3, 3, kRoute),  // 78
    {"noise_on", "bool", "noise on/off", 0, 1, 0},  // 79
    choice("noise_type", "white, pink, brown, digital (stepped, pitch follows the note)", 0, 3, 0, kNoiseType),  // 80
    {"noise_level", "", "level", 0, 1, 0.3},  // 81
    {"noise_pan", "", "pan", -1, 1, 0},  // 82
    {"noise_width", "", "stereo width: 0 = mono noise", 0, 1, 1},  // 83
    {"noise_color", "", "tone: negative darkens (low-pass), positive thins (high-pass)", -1, 1, 0},  // 84
    choice("noise_route", "filter1, filter2, both, direct (skips the filters)", 0, 3, 0, kRoute),  // 85
    {"filter1_on", "bool", "filter on/off", 0, 1, 0},  // 86
    choice("filter1_type", "lp12, lp24, hp12, hp24, bp, notch, peak, ladder, comb, formant", 0, 9, 0, kFilterType),  // 87
    {"filter1_cutoff", "Hz", "cutoff (comb: pitch of the comb; formant: 1000 = natural vowel, higher = smaller mouth)", 20, 20000, 20000},  // 88
    {"filter1_res", "", "resonance (comb: feedback; formant: sharpness)", 0, 1, 0.1},  // 89
    {"filter1_drive", "", "saturation into the filter", 0, 1, 0},  // 90
    {"filter1_keytrack", "", "cutoff follows the note: 1 = one octave per octave, centred on C4", -1, 1, 0},  // 91
    {"filter1_morph", "", "formant: vowel a-e-i-o-u; comb: damping; peak: boost", 0, 1, 0},  // 92
    {"filter1_mix", "", "dry/wet", 0, 1, 1},  // 93
    {"filter2_on", "bool", "filter on/off", 0, 1, 0},  // 94
    choice("filter2_type", "lp12, lp24, hp12, hp24, bp, notch, peak, ladder, comb, formant", 0, 9, 0, kFilterType),  // 95
    {"filter2_cutoff", "Hz", "cutoff (comb: pitch of the comb; formant: 1000 = natural vowel, higher = smaller mouth)", 20, 20000, 20000},  // 96
    {"filter2_res", "", "resonance (comb: feedback; formant: sharpness)", 0, 1, 0.1},  // 97
    {"filter2_drive", "", "saturation into the filter", 0, 1, 0},  // 98
    {"filter2_keytrack", "", "cutoff follows the note: 1 = one octave per octave, centred on C4", -1, 1, 0},  // 99
    {"filter2_morph", "", "formant: vowel a-e-i-o-u; comb: damping; peak: boost", 0, 1, 0},  // 100
    {"filter2_mix", "", "dry/wet", 0, 1, 1},  // 101
    {"env1_attack_ms", "ms", "amp envelope: attack", 0, 10000, 2},  // 102
    {"env1_hold_ms", "ms", "hold at peak before the decay", 0, 5000, 0},  // 103
    {"env1_decay_ms", "ms", "decay time to the sustain level", 1, 15000, 300},  // 104
    {"env1_sustain", "", "sustain level", 0, 1, 1},  // 105
    {"env1_release_ms", "ms", "release time to silence", 1, 15000, 120},  // 106
    {"env1_attack_curve", "", "attack shape: 0 linear, positive rises fast then eases, negative starts slow", -1, 1, 0},  // 107
    {"env1_decay_curve", "", "decay shape: positive drops fast then eases (natural), 0 linear, negative holds then falls", -1, 1, 0.5},  // 108
    {"env1_release_curve", "", "release shape, as decay", -1, 1, 0.5},  // 109
    {"env2_attack_ms", "ms", "modulation envelope 2: attack", 0, 10000, 2},  // 110
    {"env2_hold_ms", "ms", "hold at peak before the decay", 0, 5000, 0},  // 111
    {"env2_decay_ms", "ms", "decay time to the sustain level", 1, 15000, 400},  // 112
    {"env2_sustain", "", "sustain level", 0, 1, 0},  // 113
    {"env2_release_ms", "ms", "release time to silence", 1, 15000, 200},  // 114
    {"env2_attack_curve", "", "attack shape: 0 linear, positive rises fast then eases, negative starts slow", -1, 1, 0},  // 115
    {"env2_decay_curve", "", "decay shape: positive drops fast then eases (natural), 0 linear, negative holds then falls", -1, 1, 0.5},  // 116
    {"env2_release_curve", "", "release shape, as decay", -1, 1, 0.5},  // 117
    {"env3_attack_ms", "ms", "modulation envelope 3: attack", 0, 10000, 2},  // 118
    {"env3_hold_ms", "ms", "hold at peak before the decay", 0, 5000, 0},  // 119
    {"env3_decay_ms", "ms", "decay time to the sustain level", 1, 15000, 400},  // 120
    {"env3_sustain", "", "sustain level", 0, 1, 0},  // 121
    {"env3_release_ms", "ms", "release time to silence", 1, 15000, 200},  // 122
    {"env3_attack_curve", "", "attack shape: 0 linear, positive rises fast then eases, negative starts slow", -1, 1, 0},  // 123
    {"env3_decay_curve", "", "decay shape: positive drops fast then eases (natural), 0 linear, negative holds then falls", -1, 1, 0.5},  // 124
    {"env3_release_curve", "", "release shape, as decay", -1, 1, 0.5},  // 125
    {"env4_attack_ms", "ms", "modulation envelope 4: attack", 0, 10000, 2},  // 126
    {"env4_hold_ms", "ms", "hold at peak before the decay", 0, 5000, 0},  // 127
    {"env4_decay_ms", "ms", "decay time to the sustain level", 1, 15000, 400},  // 128
    {"env4_sustain", "", "sustain level", 0, 1, 0},  // 129
    {"env4_release_ms", "ms", "release time to silence", 1, 15000, 200},  // 130
    {"env4_attack_curve", "", "attack shape: 0 linear, positive rises fast then eases, negative starts slow", -1, 1, 0},  // 131
    {"env4_decay_curve", "", "decay shape: positive drops fast then eases (natural), 0 linear, negative holds then falls", -1, 1, 0.5},  // 132
    {"env4_release_curve", "", "release shape, as decay", -1, 1, 0.5},  // 133
    choice("lfo1_shape", "sine, triangle, saw_up, saw_down, square, sample_hold, smooth_random, steps (drawn: lfo1_s1..s16)", 0, 7, 0, kLfoShape),  // 134
    {"lfo1_rate", "Hz", "rate when sync is off", 0.01, 100, 2},  // 135
    choice("lfo1_sync", "tempo-synced cycle length: off, 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, 1/16t, 1/32", 0, 15, 0, kSync),  // 136
    {"lfo1_retrig", "bool", "restart on each note; 0 = free running (follows the song position when synced)", 0, 1, 1},  // 137
    {"lfo1_poly", "bool", "one LFO per voice instead of one shared by all notes", 0, 1, 0},  // 138
    {"lfo1_phase", "", "start phase", 0, 1, 0},  // 139
    {"lfo1_fade_ms", "ms", "fade-in time after the note starts (delayed vibrato)", 0, 10000, 0},  // 140
    {"lfo1_smooth", "", "steps shape: 0 = hard steps, 1 = straight lines between the points", 0, 1, 0},  // 141
    {"lfo1_steps", "steps", "how many of s1..s16 make one cycle", 2, 16, 8},  // 142
    {"lfo1_s1", "", "step/point value for the steps shape", -1, 1, 0},  // 143
    {"lfo1_s2", "", "step/point value for the steps shape", -1, 1, 0},  // 144
    {"lfo1_s3", "", "step/point value for the steps shape", -1, 1, 0},  // 145
    {"lfo1_s4", "", "step/point value for the steps shape", -1, 1, 0},  // 146
    {"lfo1_s5", "", "step/point value for the steps shape", -1, 1, 0},  // 147
    {"lfo1_s6", "", "step/point value for the steps shape", -1, 1, 0},  // 148
    {"lfo1_s7", "", "step/point value for the steps shape", -1, 1, 0},  // 149
    {"lfo1_s8", "", "step/point value for the steps shape", -1, 1, 0},  // 150
    {"lfo1_s9", "", "step/point value for the steps shape", -1, 1, 0},  // 151
    {"lfo1_s10", "", "step/point value for the steps shape", -1, 1, 0},  // 152
    {"lfo1_s11", "", "step/point value for the steps shape", -1, 1, 0},  // 153
    {"lfo1_s12", "", "step/point value for the steps shape", -1, 1, 0},  // 154
    {"lfo1_s13", "", "step/point value for the steps shape", -1, 1, 0},  // 155
    {"lfo1_s14", "", "step/point value for the steps shape", -1, 1, 0},  // 156
    {"lfo1_s15", "", "step/point value for the steps shape", -1, 1, 0},  // 157
    {"lfo1_s16", "", "step/point value for the steps shape", -1, 1, 0},  // 158
    choice("lfo2_shape", "sine, triangle, saw_up, saw_down, square, sample_hold, smooth_random, steps (drawn: lfo2_s1..s16)", 0, 7, 0, kLfoShape),  // 159
    {"lfo2_rate", "Hz", "rate when sync is off", 0.01, 100, 2},  // 160
    choice("lfo2_sync", "tempo-synced cycle length: off, 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, 1/16t, 1/32", 0, 15, 0, kSync),  // 161
    {"lfo2_retrig", "bool", "restart on each note; 0 = free running (follows the song position when synced)", 0, 1, 1},  // 162
    {"lfo2_poly", "bool", "one LFO per voice instead of one shared by all notes", 0, 1, 0},  // 163
    {"lfo2_phase", "", "start phase", 0, 1, 0},  // 164
    {"lfo2_fade_ms", "ms", "fade-in time after the note starts (delayed vibrato)", 0, 10000, 0},  // 165
    {"lfo2_smooth", "", "steps shape: 0 = hard steps, 1 = straight lines between the points", 0, 1, 0},  // 166
    {"lfo2_steps", "steps", "how many of s1..s16 make one cycle", 2, 16, 8},  // 167
    {"lfo2_s1", "", "step/point value for the steps shape", -1, 1, 0},  // 168
    {"lfo2_s2", "", "step/point value for the steps shape", -1, 1, 0},  // 169
    {"lfo2_s3", "", "step/point value for the steps shape", -1, 1, 0},  // 170
    {"lfo2_s4", "", "step/point value for the steps shape", -1, 1, 0},  // 171
    {"lfo2_s5", "", "step/point value for the steps shape", -1, 1, 0},  // 172
    {"lfo2_s6", "", "step/point value for the steps shape", -1, 1, 0},  // 173
    {"lfo2_s7", "", "step/point value for the steps shape", -1, 1, 0},  // 174
    {"lfo2_s8", "", "step/point value for the steps shape", -1, 1, 0},  // 175
    {"lfo2_s9", "", "step/point value for the steps shape", -1, 1, 0},  // 176
    {"lfo2_s10", "", "step/point value for the steps shape", -1, 1, 0},  // 177
    {"lfo2_s11", "", "step/point value for the steps shape", -1, 1, 0},  // 178
    {"lfo2_s12", "", "step/point value for the steps shape", -1, 1, 0},  // 179
    {"lfo2_s13", "", "step/point value for the steps shape", -1, 1, 0},  // 180
    {"lfo2_s14", "", "step/point value for the steps shape", -1, 1, 0},  // 181
    {"lfo2_s15", "", "step/point value for the steps shape", -1, 1, 0},  // 182
    {"lfo2_s16", "", "step/point value for the steps shape", -1, 1, 0},  // 183
    choice("lfo3_shape", "sine, triangle, saw_up, saw_down, square, sample_hold, smooth_random, steps (drawn: lfo3_s1..s16)", 0, 7, 0, kLfoShape),  // 184
    {"lfo3_rate", "Hz", "rate when sync is off", 0.01, 100, 2},  // 185
    choice("lfo3_sync", "tempo-synced cycle length: off, 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, 1/16t, 1/32", 0, 15, 0, kSync),  // 186
    {"lfo3_retrig", "bool", "restart on each note; 0 = free running (follows the song position when synced)", 0, 1, 1},  // 187
    {"lfo3_poly", "bool", "one LFO per voice instead of one shared by all notes", 0, 1, 0},  // 188
    {"lfo3_phase", "", "start phase", 0, 1, 0},  // 189
    {"lfo3_fade_ms", "ms", "fade-in time after the note starts (delayed vibrato)", 0, 10000, 0},  // 190
    {"lfo3_smooth", "", "steps shape: 0 = hard steps, 1 = straight lines between the points", 0, 1, 0},  // 191
    {"lfo3_steps", "steps", "how many of s1..s16 make one cycle", 2, 16, 8},  // 192
    {"lfo3_s1", "", "step/point value for the steps shape", -1, 1, 0},  // 193
    {"lfo3_s2", "", "step/point value for the steps shape", -1, 1, 0},  // 194
    {"lfo3_s3", "", "step/point value for the steps shape", -1, 1, 0},  // 195
    {"lfo3_s4", "", "step/point value for the steps shape", -1, 1, 0},  // 196
    {"lfo3_s5", "", "step/point value for the steps shape", -1, 1, 0},  // 197
    {"lfo3_s6", "", "step/point value for the steps shape", -1, 1, 0},  // 198
    {"lfo3_s7", "", "step/point value for the steps shape", -1, 1, 0},  // 199
    {"lfo3_s8", "", "step/point value for the steps shape", -1, 1, 0},  // 200
    {"lfo3_s9", "", "step/point value for the steps shape", -1, 1, 0},  // 201
    {"lfo3_s10", "", "step/point value for the steps shape", -1, 1, 0},  // 202
    {"lfo3_s11", "", "step/point value for the steps shape", -1, 1, 0},  // 203
    {"lfo3_s12", "", "step/point value for the steps shape", -1, 1, 0},  // 204
    {"lfo3_s13", "", "step/point value for the steps shape", -1, 1, 0},  // 205
    {"lfo3_s14", "", "step/point value for the steps shape", -1, 1, 0},  // 206
    {"lfo3_s15", "", "step/point value for the steps shape", -1, 1, 0},  // 207
    {"lfo3_s16", "", "step/point value for the steps shape", -1, 1, 0},  // 208
    choice("lfo4_shape", "sine, triangle, saw_up, saw_down, square, sample_hold, smooth_random, steps (drawn: lfo4_s1..s16)", 0, 7, 0, kLfoShape),  // 209
    {"lfo4_rate", "Hz", "rate when sync is off", 0.01, 100, 2},  // 210
    choice("lfo4_sync", "tempo-synced cycle length: off, 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, 1/16t, 1/32", 0, 15, 0, kSync),  // 211
    {"lfo4_retrig", "bool", "restart on each note; 0 = free running (follows the song position when synced)", 0, 1, 1},  // 212
    {"lfo4_poly", "bool", "one LFO per voice instead of one shared by all notes", 0, 1, 0},  // 213
    {"lfo4_phase", "", "start phase", 0, 1, 0},  // 214
    {"lfo4_fade_ms", "ms", "fade-in time after the note starts (delayed vibrato)", 0, 10000, 0},  // 215
    {"lfo4_smooth", "", "steps shape: 0 = hard steps, 1 = straight lines between the points", 0, 1, 0},  // 216
    {"lfo4_steps", "steps", "how many of s1..s16 make one cycle", 2, 16, 8},  // 217
    {"lfo4_s1", "", "step/point value for the steps shape", -1, 1, 0},  // 218
    {"lfo4_s2", "", "step/point value for the steps shape", -1, 1, 0},  // 219
    {"lfo4_s3", "", "step/point value for the steps shape", -1, 1, 0},  // 220
    {"lfo4_s4", "", "step/point value for the steps shape", -1, 1, 0},  // 221
    {"lfo4_s5", "", "step/point value for the steps shape", -1, 1, 0},  // 222
    {"lfo4_s6", "", "step/point value for the steps shape", -1, 1, 0},  // 223
    {"lfo4_s7", "", "step/point value for the steps shape", -1, 1, 0},  // 224
    {"lfo4_s8", "", "step/point value for the steps shape", -1, 1, 0},  // 225
    {"lfo4_s9", "", "step/point value for the steps shape", -1, 1, 0},  // 226
    {"lfo4_s10", "", "step/point value for the steps shape", -1, 1, 0},  // 227
    {"lfo4_s11", "", "step/point value for the steps shape", -1, 1, 0},  // 228
    {"lfo4_s12", "", "step/point value for the steps shape", -1, 1, 0},  // 229
    {"lfo4_s13", "", "step/point value for the steps shape", -1, 1, 0},  // 230
    {"lfo4_s14", "", "step/point value for the steps shape", -1, 1, 0},  // 231
    {"lfo4_s15", "", "step/point value for the steps shape", -1, 1, 0},  // 232
    {"lfo4_s16", "", "step/point value for the steps shape", -1, 1, 0},  // 233
    choice("mod1_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 234
    choice("mod1_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 235
    {"mod1_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 236
    choice("mod1_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 237
    choice("mod2_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 238
    choice("mod2_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 239
    {"mod2_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 240
    choice("mod2_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 241
    choice("mod3_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 242
    choice("mod3_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 243
    {"mod3_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 244
    choice("mod3_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 245
    choice("mod4_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 246
    choice("mod4_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 247
    {"mod4_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 248
    choice("mod4_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 249
    choice("mod5_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 250
    choice("mod5_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 251
    {"mod5_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 252
    choice("mod5_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 253
    choice("mod6_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 254
    choice("mod6_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 255
    {"mod6_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 256
    choice("mod6_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 257
    choice("mod7_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 258
    choice("mod7_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 259
    {"mod7_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 260
    choice("mod7_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 261
    choice("mod8_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 262
    choice("mod8_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 263
    {"mod8_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 264
    choice("mod8_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 265
    choice("mod9_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 266
    choice("mod9_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 267
    {"mod9_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 268
    choice("mod9_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 269
    choice("mod10_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 270
    choice("mod10_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 271
    {"mod10_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 272
    choice("mod10_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 273
    choice("mod11_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 274
    choice("mod11_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 275
    {"mod11_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 276
    choice("mod11_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 277
    choice("mod12_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 278
    choice("mod12_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 279
    {"mod12_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 280
    choice("mod12_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 281
    choice("mod13_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 282
    choice("mod13_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 283
    {"mod13_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 284
    choice("mod13_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 285
    choice("mod14_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 286
    choice("mod14_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 287
    {"mod14_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 288
    choice("mod14_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 289
    choice("mod15_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 290
    choice("mod15_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 291
    {"mod15_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 292
    choice("mod15_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 293
    choice("mod16_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 294
    choice("mod16_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 295
    {"mod16_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 296
    choice("mod16_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 297
    choice("mod17_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 298
    choice("mod17_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 299
    {"mod17_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 300
    choice("mod17_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 301
    choice("mod18_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 302
    choice("mod18_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 303
    {"mod18_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 304
    choice("mod18_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 305
    choice("mod19_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 306
    choice("mod19_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 307
    {"mod19_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 308
    choice("mod19_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 309
    choice("mod20_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 310
    choice("mod20_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 311
    {"mod20_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 312
    choice("mod20_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 313
    choice("mod21_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 314
    choice("mod21_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 315
    {"mod21_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 316
    choice("mod21_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 317
    choice("mod22_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 318
    choice("mod22_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 319
    {"mod22_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 320
    choice("mod22_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 321
    choice("mod23_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 322
    choice("mod23_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 323
    {"mod23_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 324
    choice("mod23_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 325
    choice("mod24_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 326
    choice("mod24_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 327
    {"mod24_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 328
    choice("mod24_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 329
    choice("mod25_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 330
    choice("mod25_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 331
    {"mod25_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 332
    choice("mod25_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 333
    choice("mod26_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 334
    choice("mod26_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 335
    {"mod26_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 336
    choice("mod26_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 337
    choice("mod27_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 338
    choice("mod27_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 339
    {"mod27_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 340
    choice("mod27_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 341
    choice("mod28_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 342
    choice("mod28_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 343
    {"mod28_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 344
    choice("mod28_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 345
    choice("mod29_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 346
    choice("mod29_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 347
    {"mod29_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 348
    choice("mod29_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 349
    choice("mod30_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 350
    choice("mod30_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 351
    {"mod30_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 352
    choice("mod30_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 353
    choice("mod31_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 354
    choice("mod31_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 355
    {"mod31_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 356
    choice("mod31_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 357
    choice("mod32_src", "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0, MOD_SOURCES),  // 358
    choice("mod32_dst", "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0, {}),  // 359
    {"mod32_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},  // 360
    choice("mod32_via", "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0, MOD_SOURCES),  // 361
    {"fx_dist_on", "bool", "distortion on/off", 0, 1, 0},  // 362
    {"fx_dist_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 1},  // 363
    choice("fx_dist_type", "soft, tube, hard, fuzz, fold, bitcrush, diode, sinefold, downsample, asym", 0, 9, 0, kDistType),  // 364
    {"fx_dist_drive_db", "dB", "drive; the output is level-compensated", 0, 36, 12},  // 365
    {"fx_dist_tone_hz", "Hz", "low-pass after the shaper", 500, 20000, 20000},  // 366
    {"fx_dist_mix", "", "dry/wet", 0, 1, 1},  // 367
    {"fx_dist_pre_hz", "Hz", "high-pass before the shaper: keeps the low end from fuzzing out", 20, 2000, 20},  // 368
    {"fx_dist_dynamics", "", "1 = output follows the input's level exactly, so drive changes tone and not loudness", 0, 1, 0},  // 369
    choice("fx_dist_quality", "oversampling: 0 off (the original sound), 1 2x, 2 4x. Takes out the harsh fizz hard drive makes on high notes; adds under 1 ms of delay", 0, 2, 0, kDistQuality),  // 370
    {"fx_dist_bands", "bool", "multiband: split at low_hz and high_hz and drive each band on its own", 0, 1, 0},  // 371
    {"fx_dist_low_hz", "Hz", "multiband: split between the low and middle bands", 40, 1000, 150},  // 372
    {"fx_dist_high_hz", "Hz", "multiband: split between the middle and high bands", 1000, 12000, 3000},  // 373
    {"fx_dist_low_db", "dB", "multiband: low band drive, relative to drive", -36, 12, -12},  // 374
    {"fx_dist_high_db", "dB", "multiband: high band drive, relative to drive", -36, 12, -6},  // 375
    {"fx_filter_on", "bool", "effects-rack filter (after the voices, shared by all notes) on/off", 0, 1, 0},  // 376
    {"fx_filter_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 2},  // 377
    choice("fx_filter_type", "lp, hp, bp, notch", 0, 3, 0, kFxFilterType),  // 378
    {"fx_filter_cutoff", "Hz", "cutoff", 20, 20000, 2000},  // 379
    {"fx_filter_res", "", "resonance", 0, 1, 0.2},  // 380
    {"fx_filter_mix", "", "dry/wet", 0, 1, 1},  // 381
    {"fx_chorus_on", "bool", "chorus on/off", 0, 1, 0},  // 382
    {"fx_chorus_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 3},  // 383
    {"fx_chorus_rate_hz", "Hz", "sweep rate", 0.05, 8, 0.6},  // 384
    {"fx_chorus_depth_ms", "ms", "sweep depth", 0, 10, 3},  // 385
    {"fx_chorus_delay_ms", "ms", "base delay", 1, 40, 12},  // 386
    {"fx_chorus_feedback", "", "feedback", 0, 0.9, 0},  // 387
    {"fx_chorus_mix", "", "dry/wet", 0, 1, 0.4},  // 388
    {"fx_phaser_on", "bool", "phaser on/off", 0, 1, 0},  // 389
    {"fx_phaser_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 4},  // 390
    {"fx_phaser_rate_hz", "Hz", "sweep rate", 0.02, 10, 0.4},  // 391
    {"fx_phaser_depth", "", "sweep depth", 0, 1, 0.7},  // 392
    {"fx_phaser_center_hz", "Hz", "centre of the sweep", 100, 8000, 900},  // 393
    {"fx_phaser_feedback", "", "feedback", 0, 0.95, 0.4},  // 394
    {"fx_phaser_mix", "", "dry/wet", 0, 1, 0.5},  // 395
    {"fx_phaser_stages", "steps", "all-pass stages: 4 = classic two-notch swirl, 8 = dense", 2, 8, 6},  // 396
    {"fx_flanger_on", "bool", "flanger on/off", 0, 1, 0},  // 397
    {"fx_flanger_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 5},  // 398
    {"fx_flanger_rate_hz", "Hz", "sweep rate", 0.02, 10, 0.25},  // 399
    {"fx_flanger_depth_ms", "ms", "sweep depth", 0, 8, 2},  // 400
    {"fx_flanger_delay_ms", "ms", "base delay", 0.1, 10, 1.5},  // 401
    {"fx_flanger_feedback", "", "feedback (negative = hollow)", -0.95, 0.95, 0.5},  // 402
    {"fx_flanger_mix", "", "dry/wet", 0, 1, 0.5},  // 403
    {"fx_eq_on", "bool", "three-band EQ on/off", 0, 1, 0},  // 404
    {"fx_eq_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 6},  // 405
    {"fx_eq_low_hz", "Hz", "low shelf frequency", 30, 800, 120},  // 406
    {"fx_eq_low_db", "dB", "low shelf gain", -18, 18, 0},  // 407
    {"fx_eq_mid_hz", "Hz", "mid bell frequency", 100, 10000, 1000},  // 408
    {"fx_eq_mid_db", "dB", "mid bell gain", -18, 18, 0},  // 409
    {"fx_eq_mid_q", "Q", "mid bell width: higher = narrower", 0.2, 8, 0.8},  // 410
    {"fx_eq_high_hz", "Hz", "high shelf frequency", 1000, 18000, 7000},  // 411
    {"fx_eq_high_db", "dB", "high shelf gain", -18, 18, 0},  // 412
    {"fx_comp_on", "bool", "compressor on/off", 0, 1, 0},  // 413
    {"fx_comp_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 7},  // 414
    choice("fx_comp_mode", "compressor (one band) or multiband (three bands, squeezes loud parts down and lifts quiet detail up: the aggressive, hyped sound on basses and leads)", 0, 1, 0, kCompMode),  // 415
    {"fx_comp_amount", "", "multiband: depth of both the downward and upward compression", 0, 1, 0.5},  // 416
    {"fx_comp_threshold_db", "dB", "level above which the compressor turns the signal down", -60, 0, -18},  // 417
    {"fx_comp_ratio", ":1", "how hard it turns down above the threshold", 1, 20, 3},  // 418
    {"fx_comp_attack_ms", "ms", "how fast it grabs", 0.1, 200, 10},  // 419
    {"fx_comp_release_ms", "ms", "how fast it lets go", 10, 2000, 120},  // 420
    {"fx_comp_makeup_db", "dB", "gain after the compressor", -12, 24, 0},  // 421
    {"fx_comp_mix", "", "dry/wet", 0, 1, 1},  // 422
    {"fx_delay_on", "bool", "delay on/off", 0, 1, 0},  // 423
    {"fx_delay_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 8},  // 424
    {"fx_delay_time_ms", "ms", "delay time when sync is off", 1, 2000, 350},  // 425
    choice("fx_delay_sync", "tempo-synced delay time: off, 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, 1/16t, 1/32", 0, 15, 0, kSync),  // 426
    {"fx_delay_feedback", "", "feedback", 0, 0.95, 0.35},  // 427
    {"fx_delay_ping_pong", "bool", "repeats bounce between left and right", 0, 1, 0},  // 428
    {"fx_delay_low_cut", "Hz", "high-pass on repeats", 20, 2000, 150},  // 429
    {"fx_delay_high_cut", "Hz", "low-pass on repeats", 500, 20000, 7000},  // 430
    {"fx_delay_mix", "", "dry/wet", 0, 1, 0.25},  // 431
    {"fx_delay_diffusion", "", "smear each repeat a little more than the last: echoes melt into a wash", 0, 1, 0},  // 432
    {"fx_delay_duck", "", "turn the repeats down while notes are playing, so they bloom in the gaps", 0, 1, 0},  // 433
    {"fx_reverb_on", "bool", "hall reverb on/off", 0, 1, 0},  // 434
    {"fx_reverb_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 9},  // 435
    {"fx_reverb_size", "", "room size / decay", 0, 1, 0.6},  // 436
    {"fx_reverb_damping", "", "high-frequency damping of the tail", 0, 1, 0.4},  // 437
    {"fx_reverb_predelay_ms", "ms", "pre-delay", 0, 200, 20},  // 438
    {"fx_reverb_low_cut", "Hz", "high-pass on the wet signal", 20, 1000, 200},  // 439
    {"fx_reverb_width", "", "stereo width of the tail", 0, 1, 1},  // 440
    {"fx_reverb_mix", "", "dry/wet", 0, 1, 0.2},  // 441
    {"fx_shimmer_on", "bool", "long reverb with shimmer and freeze on/off", 0, 1, 0},  // 442
    {"fx_shimmer_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 10},  // 443
    {"fx_shimmer_decay_s", "s", "time for the tail to die away", 0.3, 40, 6},  // 444
    {"fx_shimmer_size", "", "room size", 0, 1, 0.8},  // 445
    {"fx_shimmer_damping", "", "high-frequency damping of the tail", 0, 1, 0.3},  // 446
    {"fx_shimmer_amount", "", "how much of the tail is fed back pitch-shifted: the rising halo", 0, 1, 0.4},  // 447
    choice("fx_shimmer_pitch", "shift of the halo: octave, fifth, two_octaves, octave_down", 0, 3, 0, kShimmerPitch),  // 448
    {"fx_shimmer_mod", "", "slow movement inside the tail", 0, 1, 0.3},  // 449
    {"fx_shimmer_freeze", "bool", "hold the current tail forever and stop taking new sound", 0, 1, 0},  // 450
    {"fx_shimmer_predelay_ms", "ms", "pre-delay", 0, 250, 20},  // 451
    {"fx_shimmer_low_cut", "Hz", "high-pass on the wet signal", 20, 1000, 180},  // 452
    {"fx_shimmer_mix", "", "dry/wet", 0, 1, 0.3},  // 453
    {"fx_dimension_on", "bool", "dimension (wide stereo thickening) on/off", 0, 1, 0},  // 454
    {"fx_dimension_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 11},  // 455
    {"fx_dimension_amount", "", "depth of the thickening", 0, 1, 0.6},  // 456
    {"fx_dimension_rate_hz", "Hz", "sweep rate", 0.05, 4, 0.35},  // 457
    {"fx_dimension_mix", "", "amount added", 0, 1, 0.6},  // 458
    {"fx_shifter_on", "bool", "frequency shifter / ring modulator on/off", 0, 1, 0},  // 459
    {"fx_shifter_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 12},  // 460
    {"fx_shifter_hz", "Hz", "shift every partial by this many Hz (not a pitch shift: harmonics go inharmonic). Small values = endless phasing", -2000, 2000, 20},  // 461
    choice("fx_shifter_mode", "shift (single sideband) or ring (ring modulator at the same frequency)", 0, 1, 0, kShifterMode),  // 462
    {"fx_shifter_feedback", "", "feedback: spirals of shifted copies", 0, 0.9, 0},  // 463
    {"fx_shifter_spread", "", "1 = the right channel shifts the opposite way", 0, 1, 0},  // 464
    {"fx_shifter_mix", "", "dry/wet", 0, 1, 0.5},  // 465
    {"fx_resonator_on", "bool", "resonator (strings tuned to the played note) on/off", 0, 1, 0},  // 466
    {"fx_resonator_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 13},  // 467
    {"fx_resonator_tune", "st", "offset of the resonating strings from the played note", -24, 24, 0},  // 468
    choice("fx_resonator_chord", "how the five strings are tuned: unison, octaves, fifths, major, minor, sus", 0, 5, 2, kResonatorChord),  // 469
    {"fx_resonator_decay", "", "ring time", 0, 1, 0.5},  // 470
    {"fx_resonator_damping", "", "high-frequency damping of the strings", 0, 1, 0.3},  // 471
    {"fx_resonator_mix", "", "dry/wet", 0, 1, 0.4},  // 472
    {"fx_gate_on", "bool", "tempo-synced gate on/off", 0, 1, 0},  // 473
    {"fx_gate_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 14},  // 474
    choice("fx_gate_rate", "step length: 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, 1/16t, 1/32", 1, 15, 13, kSync),  // 475
    choice("fx_gate_pattern", "16-step pattern: eighths, sixteenths, offbeat, gallop, tresillo, syncopated, broken, rolling", 0, 7, 3, kGatePattern),  // 476
    {"fx_gate_depth", "", "how far closed steps are turned down", 0, 1, 1},  // 477
    {"fx_gate_smooth", "", "edge softness", 0, 1, 0.1},  // 478
    {"fx_gate_mix", "", "dry/wet", 0, 1, 1},  // 479
    {"fx_tape_on", "bool", "tape stop on/off", 0, 1, 0},  // 480
    {"fx_tape_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 15},  // 481
    {"fx_tape_stop", "", "0 = running, 1 = stopped. Sweep it up (macro, envelope, automation) for a tape-stop or pitch dive; back to 0 resumes", 0, 1, 0},  // 482
    {"fx_wah_on", "bool", "auto-wah on/off", 0, 1, 0},  // 483
    {"fx_wah_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 16},  // 484
    {"fx_wah_low_hz", "Hz", "where the filter sits with no signal", 100, 2000, 350},  // 485
    number_row("fx_wah_range", "octaves the filter travels at full level", 0, 5, 2.5),  // 486
    {"fx_wah_sensitivity", "", "how easily playing opens it", 0, 1, 0.5},  // 487
    {"fx_wah_res", "", "resonance: the quack", 0, 1, 0.55},  // 488
    choice("fx_wah_direction", "up (opens when you play hard) or down", 0, 1, 0, kWahDirection),  // 489
    choice("fx_wah_type", "bp (classic wah) or lp (fatter, keeps the low end)", 0, 1, 0, kWahType),  // 490
    {"fx_wah_speed_ms", "ms", "how fast it falls back", 5, 1000, 120},  // 491
    {"fx_wah_mix", "", "dry/wet", 0, 1, 1},  // 492
    {"fx_pump_on", "bool", "pump (tempo-synced volume shaper) on/off", 0, 1, 0},  // 493
    {"fx_pump_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 17},  // 494
    choice("fx_pump_rate", "cycle length: 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, 1/16t, 1/32", 1, 15, 7, kSync),  // 495
    choice("fx_pump_shape", "sidechain (duck on the beat), hard, swell, reverse, offbeat, chop, tremolo", 0, 6, 0, kPumpShape),  // 496
    {"fx_pump_depth", "", "how far it ducks", 0, 1, 0.8},  // 497
    {"fx_pump_smooth", "", "edge softness", 0, 1, 0.2},  // 498
    {"fx_pump_mix", "", "dry/wet", 0, 1, 1},  // 499
    choice("fx_pump_trigger", "tempo (the shape, on the beat) or sidechain (ducks when the key signal plays; needs a sidechain source, otherwise it stays on tempo)", 0, 1, 0, kPumpTrigger),  // 500
}};

namespace {

// One entry of the sparse list below, which names only the rows that have a word list of their own
// in this table. names_by_row spreads the entries into an array with a place for every row.
// Keeping the pairs apart from that array lets the list be written in a readable form, while
// lookups need no search.
struct ChoiceNames {
  // An index into PARAMS, which has to be below kRows because names_by_row uses it without a test.
  // As that function is evaluated for a constexpr variable, an index past the end stops the build
  // instead of writing outside the array. A number that is in range but belongs to another row is
  // not noticed: 34 instead of 33 would give the warp words to osc1_warp_amt and leave osc1_warp
  // without any.
  uint32_t row;
  // A view of one of the word arrays, not a copy. Those arrays have static storage, so the view
  // stays valid for the whole run and may be handed out to callers. It covers the full list from
  // value 0 even where the row starts at 1: for fx_gate_rate entry 0 is still "off", so a stored
  // value indexes it directly, unlike the labels built by choice, which begin at the row's
  // minimum.
  Names names;
};

// Repeats for each row the list its choice call was given, and the compiler does not compare the
// two: changing one without the other makes the labels in the ParamSpec differ from what
// value_names answers. A row left out here gets an empty list, which is intended for the wavetable
// rows 20, 38 and 56 and for the modN_dst rows. For slot s, counted from 0, the source row is 234
// + 4s and the via row 237 + 4s, so the last slot, 31, has 358 and 361. The numbers must follow
// any shift of rows in PARAMS.
constexpr ChoiceNames kChoiceNames[] = {
    {2, kMode},  // mode
    {9, kRouting},  // routing
    {33, kWarp},  // osc1_warp
    {35, kWarpSrc},  // osc1_warp_src
    {36, kRoute},  // osc1_route
    {51, kWarp},  // osc2_warp
    {53, kWarpSrc},  // osc2_warp_src
    {54, kRoute},  // osc2_route
    {69, kWarp},  // osc3_warp
    {71, kWarpSrc},  // osc3_warp_src
    {72, kRoute},  // osc3_route
    {74, kSubShape},  // sub_shape
    {78, kRoute},  // sub_route
    {80, kNoiseType},  // noise_type
    {85, kRoute},  // noise_route
    {87, kFilterType},  // filter1_type
    {95, kFilterType},  // filter2_type
    {134, kLfoShape},  // lfo1_shape
    {136, kSync},  // lfo1_sync
    {159, kLfoShape},  // lfo2_shape
    {161, kSync},  // lfo2_sync
    {184, kLfoShape},  // lfo3_shape
    {186, kSync},  // lfo3_sync
    {209, kLfoShape},  // lfo4_shape
    {211, kSync},  // lfo4_sync
    {234, MOD_SOURCES},  // mod1_src
    {237, MOD_SOURCES},  // mod1_via
    {238, MOD_SOURCES},  // mod2_src
    {241, MOD_SOURCES},  // mod2_via
    {242, MOD_SOURCES},  // mod3_src
    {245, MOD_SOURCES},  // mod3_via
    {246, MOD_SOURCES},  // mod4_src
    {249, MOD_SOURCES},  // mod4_via
    {250, MOD_SOURCES},  // mod5_src
    {253, MOD_SOURCES},  // mod5_via
    {254, MOD_SOURCES},  // mod6_src
    {257, MOD_SOURCES},  // mod6_via
    {258, MOD_SOURCES},  // mod7_src
    {261, MOD_SOURCES},  // mod7_via
    {262, MOD_SOURCES},  // mod8_src
    {265, MOD_SOURCES},  // mod8_via
    {266, MOD_SOURCES},  // mod9_src
    {269, MOD_SOURCES},  // mod9_via
    {270, MOD_SOURCES},  // mod10_src
    {273, MOD_SOURCES},  // mod10_via
    {274, MOD_SOURCES},  // mod11_src
    {277, MOD_SOURCES},  // mod11_via
    {278, MOD_SOURCES},  // mod12_src
    {281, MOD_SOURCES},  // mod12_via
    {282, MOD_SOURCES},  // mod13_src
    {285, MOD_SOURCES},  // mod13_via
    {286, MOD_SOURCES},  // mod14_src
    {289, MOD_SOURCES},  // mod14_via
    {290, MOD_SOURCES},  // mod15_src
    {293, MOD_SOURCES},  // mod15_via
    {294, MOD_SOURCES},  // mod16_src
    {297, MOD_SOURCES},  // mod16_via
    {298, MOD_SOURCES},  // mod17_src
    {301, MOD_SOURCES},  // mod17_via
    {302, MOD_SOURCES},  // mod18_src
    {305, MOD_SOURCES},  // mod18_via
    {306, MOD_SOURCES},  // mod19_src
    {309, MOD_SOURCES},  // mod19_via
    {310, MOD_SOURCES},  // mod20_src
    {313, MOD_SOURCES},  // mod20_via
    {314, MOD_SOURCES},  // mod21_src
    {317, MOD_SOURCES},  // mod21_via
    {318, MOD_SOURCES},  // mod22_src
    {321, MOD_SOURCES},  // mod22_via
    {322, MOD_SOURCES},  // mod23_src
    {325, MOD_SOURCES},  // mod23_via
    {326, MOD_SOURCES},  // mod24_src
    {329, MOD_SOURCES},  // mod24_via
    {330, MOD_SOURCES},  // mod25_src
    {333, MOD_SOURCES},  // mod25_via
    {334, MOD_SOURCES},  // mod26_src
    {337, MOD_SOURCES},  // mod26_via
    {338, MOD_SOURCES},  // mod27_src
    {341, MOD_SOURCES},  // mod27_via
    {342, MOD_SOURCES},  // mod28_src
    {345, MOD_SOURCES},  // mod28_via
    {346, MOD_SOURCES},  // mod29_src
    {349, MOD_SOURCES},  // mod29_via
    {350, MOD_SOURCES},  // mod30_src
    {353, MOD_SOURCES},  // mod30_via
    {354, MOD_SOURCES},  // mod31_src
    {357, MOD_SOURCES},  // mod31_via
    {358, MOD_SOURCES},  // mod32_src
    {361, MOD_SOURCES},  // mod32_via
    {364, kDistType},  // fx_dist_type
    {370, kDistQuality},  // fx_dist_quality
    {378, kFxFilterType},  // fx_filter_type
    {415, kCompMode},  // fx_comp_mode
    {426, kSync},  // fx_delay_sync
    {448, kShimmerPitch},  // fx_shimmer_pitch
    {462, kShifterMode},  // fx_shifter_mode
    {469, kResonatorChord},  // fx_resonator_chord
    {475, kSync},  // fx_gate_rate
    {476, kGatePattern},  // fx_gate_pattern
    {489, kWahDirection},  // fx_wah_direction
    {490, kWahType},  // fx_wah_type
    {495, kSync},  // fx_pump_rate
    {496, kPumpShape},  // fx_pump_shape
    {500, kPumpTrigger},  // fx_pump_trigger
};

// Turns the list of pairs into an array indexed by row, so that a lookup costs one read instead of
// a search through the pairs. It is called once, to initialise the constexpr array below, and that
// forces the compiler to run it; the finished program holds only the result. The cost of one view
// per row, including the many rows without words, is accepted for that.
constexpr std::array<Names, kRows> names_by_row() {
  // Every element starts as an empty span, and the loop fills only the rows it finds in
  // kChoiceNames. Rows it does not reach keep that empty span, which is the documented answer for
  // a row without words here, such as glide_ms in row 3 or osc1_table in row 20. No separate
  // marker for missing names is needed.
  std::array<Names, kRows> out{};
  // Copies the view, so rows with the same words share one array: entries 136, 161, 186, 211, 426,
  // 475 and 495 all point at the sixteen words of kSync. The order of the pairs does not matter as
  // long as a row occurs once. If a row were listed twice, the later pair would replace the
  // earlier one without any message.
  for (const ChoiceNames& c : kChoiceNames) out[c.row] = c.names;
  return out;
}
// Being constexpr, the array is complete before any code of the program runs. It needs no
// first-use guard, unlike name_index and dest_list in mod.cpp, which are built by their first
// caller, and it can be read during the start-up of other static objects. Nothing writes to it
// afterwards, so several threads may read it at the same time without a lock.
constexpr std::array<Names, kRows> kNamesByRow = names_by_row();

}  // namespace

// Answers a view into static data, so nothing is allocated and the caller may keep the result. The
// index into it is the stored value: value_names(475)[13] is "1/16", the default gate rate, and
// value_names(2)[1] is "mono". The caller has to compare its index with the size first, since span
// does not check it. An empty answer does not tell a plain number row from a wavetable or
// destination row, as both give one; kind tells them apart.
std::span<const std::string_view> value_names(uint32_t row) noexcept {
  // The test comes before the read, so row 501 and anything above it gives an empty span and the
  // array is not touched. This is more lenient than value and kind, which stop the program for
  // such a row, and it lets a caller pass an unchecked row number and treat the result like that
  // of a row without names. Row 500 is the last one looked up and gives the two words of
  // kPumpTrigger.
  return row < kRows ? kNamesByRow[row] : Names{};
}

}  // namespace dsp::ondril
