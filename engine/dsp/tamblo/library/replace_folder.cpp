#include "engine/dsp/tamblo/library/replace_folder.h"

#include <system_error>

namespace dsp::tamblo::library {

namespace fs = std::filesystem;

std::optional<std::string> replace_folder(const fs::path& ready, const fs::path& target, const fs::path& aside) {
  std::error_code ec;
  const bool had_earlier = fs::exists(fs::symlink_status(target, ec));
  if (had_earlier) {
    fs::remove_all(aside, ec);
    fs::rename(target, aside, ec);
    if (ec) return "cannot move the kit into place: " + ec.message();
  }
  fs::rename(ready, target, ec);
  if (ec) {
    const std::string reason = ec.message();
    if (had_earlier) fs::rename(aside, target, ec);
    return "cannot move the kit into place: " + reason;
  }
  if (had_earlier) fs::remove_all(aside, ec);
  return std::nullopt;
}

}  // namespace dsp::tamblo::library
