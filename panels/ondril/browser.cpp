#include "panels/ondril/browser.h"

#include <algorithm>

namespace ondril::browser {

bool Browser::is_fav(std::string_view name) const {
  return std::find(favs.begin(), favs.end(), name) != favs.end();
}

std::vector<std::string> fav_names(const nlohmann::json& answer) {
  std::vector<std::string> names;
  if (!answer.is_object()) return names;
  const auto items = answer.find("items");
  if (items == answer.end() || !items->is_array()) return names;
  for (const nlohmann::json& item : *items) {
    if (!item.is_object()) continue;
    const auto id = item.find("id");
    if (id == item.end() || !id->is_string()) continue;
    const std::string& text = id->get_ref<const std::string&>();
    if (text.starts_with(kFavPrefix)) names.push_back(text.substr(kFavPrefix.size()));
  }
  return names;
}

}  // namespace ondril::browser
