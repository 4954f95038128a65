/*
 * Answers both questions from `kPanels`, copying its ids into an array at compile time and testing
 * membership by walking the list.
 */
#include "panels/fx/has_panel.h"

#include <array>

#include "panels/fx/panel_list.h"

namespace fx {

namespace {

constexpr std::array<std::string_view, kPanelCount> kIds = [] {
  std::array<std::string_view, kPanelCount> out{};
  for_each_panel([&]<size_t I, class>(std::string_view id) { out[I] = id; });
  return out;
}();

}  // namespace

bool has_panel(std::string_view device_id) {
  // The callback is empty because only the found flag matters.
  return with_panel(device_id, []<size_t, class>() {});
}

std::span<const std::string_view> panel_ids() { return kIds; }

}  // namespace fx
