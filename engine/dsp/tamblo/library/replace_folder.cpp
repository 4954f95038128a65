/*
 * Swaps a finished folder in by renames, keeping the earlier one aside until the swap has
 * succeeded.
 */
#include "engine/dsp/tamblo/library/replace_folder.h"

#include <system_error>

namespace dsp::tamblo::library {

namespace fs = std::filesystem;

std::optional<std::string> replace_folder(const fs::path& ready, const fs::path& target, const fs::path& aside,
                                          std::string_view what) {
  const std::string failure = "cannot move " + std::string(what) + " into place: ";
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link at the target also counts as an
  // earlier entry.
  const bool had_earlier = fs::exists(fs::symlink_status(target, ec));
  if (had_earlier) {
    // A leftover non-empty aside folder would make the rename fail.
    fs::remove_all(aside, ec);
    fs::rename(target, aside, ec);
    if (ec) return failure + ec.message();
  }
  fs::rename(ready, target, ec);
  if (ec) {
    // Saved first, because the rename back overwrites ec.
    const std::string reason = ec.message();
    if (had_earlier) fs::rename(aside, target, ec);
    return failure + reason;
  }
  if (had_earlier) fs::remove_all(aside, ec);
  return std::nullopt;
}

}  // namespace dsp::tamblo::library
