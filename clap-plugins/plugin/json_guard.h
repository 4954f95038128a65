#pragma once
// A nesting-depth check run before a JSON text from outside is parsed, so that a deeply nested
// document cannot exhaust the stack of the recursive parser.
#include <string_view>

namespace plugin {

// True when no array or object in `text` nests deeper than `max_depth`. Strings are skipped with
// their escapes; the text need not be valid JSON (the parser judges that afterwards).
inline bool json_depth_ok(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false, escape = false;
  for (char c : text) {
    if (in_string) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace plugin
