// The old-to-new names of the renamed factory presets.
#include "engine/dsp/ondril/renamed.h"

#include <array>
#include <utility>

#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::ondril::renamed {

namespace {

// The two presets that used to carry an outside maker's instrument name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kRenamed = {{
    {"Moog Bass", "Ladder Bass"},
    {"Wurli", "Reed Piano"},
}};

}  // namespace

std::string preset_name(std::string_view name) {
  const std::string_view trimmed = utf8::trim(name);
  for (const auto& [old_name, new_name] : kRenamed)
    if (util::eq_ignore_ascii_case(trimmed, old_name)) return std::string(new_name);
  return std::string(name);
}

}  // namespace dsp::ondril::renamed
