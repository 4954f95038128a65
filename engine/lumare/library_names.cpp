// The two text forms the libraries match by: slugs for names and ids, the normalised form for
// genres. Both take time linear in the text.
#include "engine/lumare/library.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace lumare::library {

std::string slug(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char32_t c : utf8::code_points(utf8::lower(text))) {
    if (!utf8::is_alnum(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back('-');
    gap = false;
    utf8::append(out, c);
  }
  return out;
}

std::string norm(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char32_t c : utf8::code_points(utf8::lower(utf8::trim(text)))) {
    if (c == '&' || c == '-' || c == '_' || utf8::is_white_space(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    utf8::append(out, c);
  }
  return util::replace_all(util::replace_all(util::replace_all(out, "r b", "rnb"), "rnb", "r&b"), "lofi", "lo fi");
}

}  // namespace lumare::library
