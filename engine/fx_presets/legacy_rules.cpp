// Until the analog synth's legacy module is built into the engine these rules change nothing;
// when it is, each function forwards to its dsp::zorvik::legacy counterpart.
#include "engine/fx_presets/legacy_rules.h"

namespace fx_presets::legacy {

std::string preset_name(std::string_view name) { return std::string(name); }

void upgrade_user_params(dsp::ParamMap&) {}

std::string sound_id(std::string_view id) { return std::string(id); }

}  // namespace fx_presets::legacy
