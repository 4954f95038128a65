#pragma once
// The pads a drum pad command names: the texts of its "pads" array, the word "all", and each
// text resolved to a pad note of the kit as the user's sample assignments make it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/outcome.h"
#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/util/result.h"

namespace commands::tamblo {

// The texts of a "pads" array: a string as it is, a non-negative whole number (written without
// fraction or exponent) as its digits; anything else is dropped. Not an array: no texts.
std::vector<std::string> pad_texts(const Json& pads);

// Whether one of the texts is "all" in any letter case.
bool names_all(const std::vector<std::string>& texts);

// The kit's pads as the pad reference error lists them: "{name} ({note})" joined by ", ".
std::string pad_list(const dsp::tamblo::kit::Manifest& kit);

// The notes the texts name: every pad of the kit in kit order when one text is "all"; otherwise
// each text through `pad_note`, in order (a pad named twice comes twice). The first text naming
// no pad fails with "no pad '{text}' in {kit name}. Pads: {pad_list}".
util::Result<std::vector<uint8_t>> pad_notes(const dsp::tamblo::kit::Manifest& kit,
                                             const std::vector<std::string>& texts);

}  // namespace commands::tamblo
