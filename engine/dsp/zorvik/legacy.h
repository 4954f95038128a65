#pragma once
// Older data of the analog synth (the device id "quarrow", two former factory preset names,
// user presets without the oscillator footage rows, sound-browser ids) brought up to date as it
// is read. Every function answers its input unchanged when nothing applies.
#include <string>
#include <string_view>

#include "engine/dsp/params.h"

namespace dsp::zorvik::legacy {

// "Zorvik Organ" -> "Hearth Organ", "Clavinet Bite" -> "Clav Bite", compared after trimming
// white space with ASCII letter case ignored; any other name as given (untrimmed).
std::string preset_name(std::string_view name);

// "quarrow" in any ASCII letter case -> "zorvik"; anything else unchanged.
std::string canonical_ty(std::string_view ty);

// Inserts osc1_octave, osc2_octave, osc3_octave with 1 (the 16' footage) where the map has none.
void upgrade_user_params(ParamMap& params);

// "inst:quarrow" -> "inst:zorvik"; "preset:quarrow:" and "preset:zorvik:" ids with the preset
// renames applied (the first always rebuilt as "preset:zorvik:"); "preset:ondril:" ids through
// the wavetable synth's own renames. Prefixes compare byte for byte.
std::string sound_id(std::string_view id);

}  // namespace dsp::zorvik::legacy
