#pragma once
// Factory presets that were renamed: a stored state, a sound id or a typed name that still uses
// an old name finds the preset under its new one.
#include <string>
#include <string_view>

namespace dsp::ondril::renamed {

// The new name when `name`, trimmed of white space, equals an old preset name ignoring ASCII
// letter case; otherwise `name` unchanged (not trimmed).
std::string preset_name(std::string_view name);

}  // namespace dsp::ondril::renamed
