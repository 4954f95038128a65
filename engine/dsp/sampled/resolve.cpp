/*
 * Finds the folder of the instrument a device state names, and writes the state for a fresh
 * device. The stored folder is tried first and a library search second, so a state with a stale
 * path can still resolve through its id.
 */
#include "engine/dsp/sampled/resolve.h"

#include <system_error>

#include "engine/dsp/sampled/format/instruments_root.h"
#include "engine/dsp/sampled/library/listing.h"
#include "engine/util/paths.h"
#include "engine/util/utf8.h"

namespace dsp::sampled {

namespace fs = std::filesystem;

namespace {

// The last component of `text` as a path ("/" and "." after it skipped) when it is a normal
// name in valid UTF-8.
std::optional<std::string> last_name(const std::string& text) {
  // "/lib/Grand/." gives "Grand", while a path ending in ".." gives none.
  fs::path last;
  for (const fs::path& part : fs::path(text)) {
    if (part.empty() || part == "/" || part == ".") continue;
    last = part;
  }
  if (last.empty() || last == ".." || !utf8::valid_utf8(last.native())) return std::nullopt;
  return last.native();
}

}  // namespace

std::optional<fs::path> resolve_dir(const state::State& s, const fs::path& root) {
  if (s.instrument) {
    const fs::path dir(*s.instrument);
    // With error codes a failing file check reads as not found instead of throwing.
    std::error_code e1, e2;
    if (!s.instrument->empty() && fs::is_directory(dir, e1) && fs::is_regular_file(dir / "instrument.json", e2))
      return dir;
  }
  std::optional<std::string> query = s.id;
  // The folder name serves as the query just when there is no id; an id that finds nothing is not
  // retried by name.
  if (!query && s.instrument && !s.instrument->empty()) {
    query = last_name(*s.instrument);
    if (!query) return std::nullopt;
  }
  if (!query) return std::nullopt;
  auto found = library::find(root, *query);
  if (!found) return std::nullopt;
  return found->path;
}

std::optional<fs::path> resolve_dir(const state::State& s) { return resolve_dir(s, format::instruments_root()); }

std::optional<std::string> default_state(const fs::path& root) {
  const auto all = library::installed(root);
  if (all.empty()) return std::nullopt;
  state::State s;
  // The path text may differ from the real one after replacement, and the id then still leads to
  // the instrument.
  s.instrument = util::lossy_utf8(all.front().path);
  s.id = all.front().id;
  return state::State::encode(s);
}

std::optional<std::string> default_state() { return default_state(format::instruments_root()); }

}  // namespace dsp::sampled
