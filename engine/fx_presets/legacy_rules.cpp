// The store's and the sound preferences' view of the analog synth's legacy renames.
#include "engine/fx_presets/legacy_rules.h"

#include "engine/dsp/zorvik/legacy.h"

namespace fx_presets::legacy {

std::string preset_name(std::string_view name) { return dsp::zorvik::legacy::preset_name(name); }

void upgrade_user_params(dsp::ParamMap& params) { dsp::zorvik::legacy::upgrade_user_params(params); }

std::string sound_id(std::string_view id) { return dsp::zorvik::legacy::sound_id(id); }

}  // namespace fx_presets::legacy
