/*
 * Resolves pad references in two steps: JSON entries become plain texts, and the texts become
 * notes of one kit. Numbers and names thus share a single lookup, and the first step needs no kit.
 * The list of pads is built only to explain a failed lookup.
 */
#include "engine/commands/tamblo/pad_refs.h"

#include "engine/dsp/tamblo/pad_keys.h"
#include "engine/util/text.h"

namespace commands::tamblo {

std::vector<std::string> pad_texts(const Json& pads) {
  std::vector<std::string> texts;
  if (!pads.is_array()) return texts;
  for (const Json& e : pads) {
    if (e.is_string()) {
      texts.push_back(e.get<std::string>());
    } else if (e.is_number_unsigned()) {
      // Unsigned values are tested first because is_number_integer is true for them as well, and
      // one above the int64 range would not survive the signed read below.
      texts.push_back(std::to_string(e.get<uint64_t>()));
    } else if (e.is_number_integer() && e.get<int64_t>() >= 0) {
      texts.push_back(std::to_string(e.get<int64_t>()));
    }
  }
  return texts;
}

bool names_all(const std::vector<std::string>& texts) {
  for (const std::string& t : texts)
    if (util::eq_ignore_ascii_case(t, "all")) return true;
  return false;
}

std::string pad_list(const dsp::tamblo::kit::Manifest& kit) {
  std::string out;
  for (const auto& p : kit.pads) {
    if (!out.empty()) out += ", ";
    out += p.name + " (" + std::to_string(p.note) + ")";
  }
  return out;
}

util::Result<std::vector<uint8_t>> pad_notes(const dsp::tamblo::kit::Manifest& kit,
                                             const std::vector<std::string>& texts) {
  std::vector<uint8_t> notes;
  // One "all" overrides the other texts, so an unknown name beside it causes no error.
  if (names_all(texts)) {
    for (const auto& p : kit.pads) notes.push_back(p.note);
    return notes;
  }
  // With no texts the result is an empty list, not a failure.
  for (const std::string& t : texts) {
    const auto note = dsp::tamblo::pad_note(kit, t);
    if (!note) return util::err("no pad '" + t + "' in " + kit.name + ". Pads: " + pad_list(kit));
    notes.push_back(*note);
  }
  return notes;
}

}  // namespace commands::tamblo
