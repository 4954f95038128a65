/*
 * Converts the preset list to and from JSON text and keeps it ordered and short, with limits
 * checked before a name is taken in. One bad entry discards the whole file.
 */
#include "panels/ondril/recents.h"

#include <algorithm>

#include "engine/util/file_io.h"
#include "panels/ondril/browser.h"

namespace ondril {

std::optional<std::vector<std::string>> read_recents(const std::filesystem::path& path) {
  const util::Result<std::string> text = util::read_text_file(path, kRecentFileMost);
  if (!text) return std::nullopt;
  // With exceptions off, broken text gives a discarded value, which is not an array and so fails
  // the next check.
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_array()) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(j.size());
  for (const nlohmann::json& e : j) {
    if (!e.is_string()) return std::nullopt;
    const std::string& s = e.get_ref<const std::string&>();
    if (s.size() > kRecentNameMost) return std::nullopt;
    names.push_back(s);
  }
  return names;
}

std::string recents_text(std::span<const std::string> names) {
  nlohmann::json j = nlohmann::json::array();
  for (const std::string& n : names) j.push_back(n);
  // The replace handler keeps a name with invalid UTF-8 from throwing here.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool write_recents(const std::filesystem::path& path, std::span<const std::string> names) {
  return !util::write_file_atomic(path, recents_text(names));
}

void record_recent(std::vector<std::string>& recents, std::string_view name) {
  // The name must not view an element of this list, as it is copied after the erase.
  std::erase(recents, name);
  recents.insert(recents.begin(), std::string(name));
  if (recents.size() > browser::kMaxRecents) recents.resize(browser::kMaxRecents);
}

}  // namespace ondril
