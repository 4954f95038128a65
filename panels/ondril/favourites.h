#pragma once
// The favourite presets of the wavetable synth panel: asked for once per panel state from the
// sound browser ("sound_list", answered under the reply key "ondril_favs" and read by the panel's
// frame), and turned on or off one at a time ("sound_favorite"). The local list changes at once,
// whatever the command answers; an error reaches the status line through the host.
#include <algorithm>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "panels/host/panel_host.h"
#include "panels/ondril/state.h"

namespace ondril {

inline constexpr std::string_view kFavsReply = "ondril_favs";

// Sends the favourites request unless it went out already for this panel state.
template <host::PanelHost H>
void ondril_fav_load(H& host, OndrilUi& st) {
  if (st.browser.favs_asked) return;
  st.browser.favs_asked = true;
  host.request(kFavsReply, "sound_list", nlohmann::json{{"favorites", true}, {"kind", "preset"}, {"limit", 2000}});
}

// Turns one preset (its name exactly as shown) into a favourite, at the end of the list, or out
// of the list (every copy).
template <host::PanelHost H>
void ondril_set_fav(H& host, OndrilUi& st, std::string_view name, bool on) {
  auto& favs = st.browser.favs;
  favs.erase(std::remove(favs.begin(), favs.end(), name), favs.end());
  if (on) favs.emplace_back(name);
  st.browser.filter_key.reset();
  host.command("sound_favorite", nlohmann::json{{"id", std::string(browser::kFavPrefix) + std::string(name)}, {"on", on}});
}

}  // namespace ondril
