/*
 * Finds the licence-like files nearest to a folder and derives one licence id from their
 * upper-cased text. The climb stops at the first level that has such a file, so files of different
 * levels are never mixed. Listing and reading errors shorten the list or the text instead of being
 * reported, and files may be found without an id.
 */
#include "engine/dsp/sampled/sfz/license.h"

#include <fstream>
#include <string_view>

#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::sampled::sfz {

namespace fs = std::filesystem;

namespace {

constexpr size_t kReadLimit = size_t(1) << 20;

std::vector<fs::path> license_files(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // The status follows links, so a link to a regular file counts.
    if (!fs::is_regular_file(fs::status(it->path(), sec)) || sec) continue;
    std::string name = util::ascii_lower(it->path().filename().string());
    for (std::string_view prefix : {"license", "licence", "copying", "readme"})
      if (name.starts_with(prefix)) {
        out.push_back(it->path());
        break;
      }
  }
  return out;
}

// The file's first 1 MiB (a licence text is far shorter; a huge "readme" is not read whole).
std::string head_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes(kReadLimit, '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  // A short file still reports its byte count; uncut, the text would end in zero bytes.
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

License detect_license(const fs::path& folder) {
  License result;
  std::error_code ec;
  fs::path dir = fs::absolute(folder, ec);  // so that a relative folder has its parents
  if (ec) dir = folder;
  for (int level = 0; level < 3 && result.files.empty(); ++level) {
    result.files = license_files(dir);
    if (!dir.has_parent_path() || dir.parent_path() == dir) break;
    dir = dir.parent_path();
  }
  // Listing order does not decide the id: CC0 overrides and ends the loop, 4.0 replaces 3.0, and
  // 3.0 only fills an empty id.
  for (const fs::path& file : result.files) {
    std::string text = utf8::upper(head_of(file));
    if (contains_any(text, {"CC0", "PUBLIC DOMAIN DEDICATION"})) {
      result.id = "CC0-1.0";
      break;
    }
    if (contains_any(text, {"ATTRIBUTION 4.0", "CC-BY 4.0", "CC BY 4.0"})) {
      result.id = "CC-BY-4.0";
    } else if (contains_any(text, {"ATTRIBUTION 3.0", "CC-BY 3.0", "CC BY 3.0"})) {
      if (!result.id) result.id = "CC-BY-3.0";
    }
  }
  return result;
}

}  // namespace dsp::sampled::sfz
