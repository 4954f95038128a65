#pragma once
// The installed instruments below a library folder, and the one instrument a text names.
// Nothing is cached: every call reads the disk again (each manifest parsed, each instrument
// folder walked for its size), so callers run these off the audio thread and on demand.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/sampled/library/info.h"

namespace dsp::sampled::library {

// The text lower-cased (full Unicode lower-casing), then only its alphabetic and numeric
// characters kept: "Grand Piano", "grand-piano" and "GRAND_PIANO" all give "grandpiano".
std::string match_key(std::string_view text);

// Every instrument below `root`: its folders (links followed) in path order, each either an
// instrument (it holds a regular "instrument.json") or a group whose direct sub-folders holding
// one are instruments (in path order; one level only). Folders and manifests that cannot be
// read are left out silently. The whole list is then sorted stably by the lower-cased name,
// compared as bytes. Never fails.
std::vector<Info> installed(const std::filesystem::path& root);

// The instrument `text` names: when it is, as a path, a folder holding a regular
// "instrument.json", that instrument (none when its manifest does not read; the library is not
// listed); else, by match key, the first listed instrument whose id or else name key equals it,
// or the only one whose id or name key contains it. None for an empty key, no match or an
// ambiguous partial match.
std::optional<Info> find(const std::filesystem::path& root, std::string_view text);

}  // namespace dsp::sampled::library
