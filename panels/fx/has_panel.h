#pragma once
// Which device ids have an effect panel. No GUI types: the editor host and the plug-in layer ask
// this when they decide whether an effect row offers an editor and which default size it gets.
#include <span>
#include <string_view>

namespace fx {

// True for exactly the 37 device ids that have an effect panel (byte-exact, case-sensitive).
bool has_panel(std::string_view device_id);
// Those 37 ids.
std::span<const std::string_view> panel_ids();

}  // namespace fx
