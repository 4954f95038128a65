#pragma once
// Where the kit library is, and the kit a user's or a saved state's text names: a kit folder
// path, an id, a name or part of a name.
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/dsp/tamblo/library/kit_info.h"

namespace dsp::tamblo::library {

// KESTRUNE_KITS_DIR when set and not empty, used unchanged; else <home>/Music/Kestrune/Kits;
// without a home folder <temp>/Kestrune/Kits. An empty value counts as unset, so that staging
// folders, the index cache and user kits never land in the host's working folder. The folder
// need not exist.
std::filesystem::path kits_root();

// The kit `query` names in the library `root`, first hit wins:
//  1. the query with a leading "~/" expanded names a folder holding a regular kit.json: that
//     folder's kit (`user` when it lies below root/user, by whole components), or none when its
//     manifest does not read; the passes below are not tried then;
//  2. over `installed(root)`, with the needle (the query trimmed and lower-cased) and its slug:
//     a kit whose lower-cased id equals the needle or whose id equals the slug; then a kit
//     whose lower-cased name equals the needle; then a kit whose lower-cased name contains the
//     needle or whose id contains the slug.
// An empty query answers the first listed kit.
std::optional<KitInfo> find_installed(const std::filesystem::path& root, std::string_view query);

}  // namespace dsp::tamblo::library
