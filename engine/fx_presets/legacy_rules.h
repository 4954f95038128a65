#pragma once
// The old analog synth's renaming rules that the preset store and the sound preferences apply to
// what they read. The analog synth's module owns them; this table is where they are plugged in.
#include <string>
#include <string_view>

#include "engine/dsp/params.h"

namespace fx_presets::legacy {

// The preset name to use now.
std::string preset_name(std::string_view name);
// Completes an old user preset's parameter map in place.
void upgrade_user_params(dsp::ParamMap& params);
// The current form of a sound-browser id.
std::string sound_id(std::string_view id);

}  // namespace fx_presets::legacy
