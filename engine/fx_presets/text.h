#pragma once
// Unicode lower-casing and white-space trimming for preset names (ICU), used where names are
// compared without regard to letter case.
#include <string>
#include <string_view>

namespace fx_presets::text {

// Full Unicode lower case of UTF-8 text (one character may become several).
std::string lower(std::string_view utf8);

// The text without leading and trailing Unicode white space.
std::string_view trim(std::string_view utf8);

}  // namespace fx_presets::text
