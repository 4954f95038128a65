/*
 * Writes the one-paragraph description of an imported instrument by scanning its report once and
 * joining the facts that apply.
 */
#include "engine/dsp/sampled/sfz/about.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace dsp::sampled::sfz {

std::string about(const Report& report, std::string_view family, std::string_view file_name) {
  uint64_t layers = 0, round_robins = 0, keyswitched = 0;
  bool release = false;
  for (const ArtReport& a : report.articulations) {
    release = release || a.kind == "release";
    // Release and legato articulations stop here, after the release flag is taken, so their layers
    // do not raise the counts.
    if (a.kind != "sustain" && a.kind != "oneshot") continue;
    // The maximum, not the sum: articulations with 3 and 5 layers give "5 velocity layers".
    layers = std::max(layers, a.layers);
    round_robins = std::max(round_robins, a.round_robins);
    if (a.keyswitch) ++keyswitched;
  }
  // This part is present even at zero, so the joined list is never empty.
  std::vector<std::string> parts{fmt::format("{} velocity layer{}", layers, layers == 1 ? "" : "s")};
  if (round_robins > 1) parts.push_back(fmt::format("{} round robins", round_robins));
  if (release) parts.push_back("release samples");
  if (keyswitched > 0) parts.push_back(fmt::format("{} keyswitched articulations", keyswitched));
  const std::string head = family.empty() ? std::string("Sampled instrument") : fmt::format("Sampled {}", family);
  const std::string tail =
      report.ignored.empty()
          ? std::string()
          : fmt::format("; {} SFZ opcodes not used, listed in sfz-import.json", report.ignored.size());
  return fmt::format("{}: {}. Imported from {} ({} regions{}).", head, fmt::join(parts, ", "), file_name,
                     report.imported_regions, tail);
}

}  // namespace dsp::sampled::sfz
