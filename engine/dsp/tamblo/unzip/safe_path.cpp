#include <string>

#include "engine/dsp/tamblo/unzip/unzip.h"

namespace dsp::tamblo::unzip {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> safe_path(std::string_view name) {
  // Control characters end or confuse the file system calls the path is handed to.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  if (!name.empty() && name.front() == '/') return std::nullopt;
  // A drive designator ("C:", "C:x") would name another volume where such paths are honoured.
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return std::nullopt;

  std::string out;
  size_t at = 0;
  while (at <= name.size()) {
    size_t cut = name.find('/', at);
    if (cut == std::string_view::npos) cut = name.size();
    const std::string_view part = name.substr(at, cut - at);
    at = cut + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += part;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace dsp::tamblo::unzip
