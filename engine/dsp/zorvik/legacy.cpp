// The analog synth's legacy renames.
#include "engine/dsp/zorvik/legacy.h"

#include <array>
#include <utility>

#include "engine/dsp/ondril/renamed.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::zorvik::legacy {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kRenamed = {{
    {"Zorvik Organ", "Hearth Organ"},
    {"Clavinet Bite", "Clav Bite"},
}};

// Byte-for-byte prefix test.
bool starts_with(std::string_view id, std::string_view prefix) { return id.substr(0, prefix.size()) == prefix; }

}  // namespace

// Trimming serves only the comparison: " Clavinet Bite " gives "Clav Bite", while " My Pad " comes
// back with its spaces. No new name is itself an old one, so a second pass changes nothing.
std::string preset_name(std::string_view name) {
  const std::string_view trimmed = utf8::trim(name);
  for (const auto& [old_name, new_name] : kRenamed)
    if (util::eq_ignore_ascii_case(trimmed, old_name)) return std::string(new_name);
  return std::string(name);
}

std::string canonical_ty(std::string_view ty) {
  return util::eq_ignore_ascii_case(ty, "quarrow") ? std::string("zorvik") : std::string(ty);
}

// Only absent rows are written. The parameter table's default for them is 2 (8'), so without this
// step a preset lacking these rows would read as 8' instead of 16'.
void upgrade_user_params(ParamMap& params) {
  for (const char* row : {"osc1_octave", "osc2_octave", "osc3_octave"})
    if (params.find(std::string_view(row)) == params.end()) params.emplace(row, 1.0);
}

std::string sound_id(std::string_view id) {
  constexpr std::string_view kOldInst = "inst:quarrow", kOld = "preset:quarrow:", kNew = "preset:zorvik:",
                             kOndril = "preset:ondril:";
  // The whole id must match exactly here, unlike in canonical_ty(), which ignores case.
  if (id == kOldInst) return "inst:zorvik";
  if (starts_with(id, kOld)) return std::string(kNew) + preset_name(id.substr(kOld.size()));
  if (starts_with(id, kNew)) {
    const std::string_view rest = id.substr(kNew.size());
    const std::string renamed = preset_name(rest);
    // An id already in the new form is rebuilt only when its name changed: "preset:zorvik:Clavinet
    // Bite" becomes "preset:zorvik:Clav Bite".
    return renamed == rest ? std::string(id) : std::string(kNew) + renamed;
  }
  if (starts_with(id, kOndril)) {
    const std::string_view rest = id.substr(kOndril.size());
    const std::string renamed = ondril::renamed::preset_name(rest);
    return renamed == rest ? std::string(id) : std::string(kOndril) + renamed;
  }
  return std::string(id);
}

}  // namespace dsp::zorvik::legacy
