#pragma once
// What the plug-in layer keeps, once per process, for the panel of the community module it
// carries: the panel.json text and the module's other assets by name.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clap-plugins/community/kst_api.h"

namespace community {

inline constexpr uint32_t kMaxAssets = 1024;
inline constexpr size_t kMaxAssetBytes = 16u << 20;
inline constexpr size_t kMaxPanelJsonBytes = 1u << 20;

struct PanelParts {
  std::optional<std::string> panel_json;
  std::map<std::string, std::vector<uint8_t>> assets;
};

// Asks the module's get_asset for indices 0, 1, 2 ... until the first failure or missing name or
// data; names that are not UTF-8 are skipped; "panel.json" becomes the panel text (when UTF-8)
// and never enters the map; a later asset replaces an earlier one of the same name.
PanelParts read_panel_parts(const KstApi& api);

// Publishes the parts once; a second call keeps the first.
void publish_panel_parts(PanelParts parts);

// The published parts, or null before registration.
const PanelParts* panel_parts();

bool valid_utf8(const uint8_t* data, size_t len);

}  // namespace community
