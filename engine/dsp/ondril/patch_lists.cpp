// The word and slot lists of the patch edits.
#include "engine/dsp/ondril/patch_lists.h"

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/util/utf8.h"

namespace dsp::ondril::patch {

std::vector<std::string> pick_words(std::string_view query) {
  std::vector<std::string> out;
  for (const std::string_view word : utf8::split_white_space(query)) {
    // Words whose key is empty or very short are kept and count toward the limit, unlike in
    // `presets::query_words`, which drops keys under three characters. The check comes before the
    // push, so the list never exceeds the limit.
    if (out.size() == presets::kMaxQueryWords) break;
    out.push_back(key(word));
  }
  return out;
}

std::vector<uint32_t> slots_in_use(const ParamMap& map) {
  std::vector<uint32_t> out;
  for (const ModRow& m : mod_rows(map)) out.push_back(m.slot);
  return out;
}

}  // namespace dsp::ondril::patch
