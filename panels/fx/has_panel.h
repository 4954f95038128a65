#pragma once
// Which device ids have an effect panel (the lines of panels/fx/panel_list.h). No GUI types, for
// callers that only ask.
#include <span>
#include <string_view>

namespace fx {

// True for exactly the device ids of the panel list (byte-exact, case-sensitive).
bool has_panel(std::string_view device_id);
// Those ids, in list order.
std::span<const std::string_view> panel_ids();

}  // namespace fx
