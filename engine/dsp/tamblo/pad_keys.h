#pragma once
// Pad keys: the texts commands and mixes use to name one pad of a kit — a MIDI note number
// (with the General MIDI alternates), a pad name, a drum word such as "kick" or "hh", or a
// group name.
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/dsp/tamblo/kit/manifest.h"

namespace dsp::tamblo {

// The note of the pad `key` names in `kit`, or none. A number (0 to 255, one optional "+") is
// the pad on that note, else on its General MIDI alternate, and is never tried as a name; a
// name is the pad whose name equals it (letter case, "-" and "_" as blanks ignored), else the
// drum word's General MIDI note, else the first pad whose name contains it or whose group is
// exactly it. The empty key is the first pad; a kit without pads answers none.
std::optional<uint8_t> pad_note(const kit::Manifest& kit, std::string_view key);

}  // namespace dsp::tamblo
