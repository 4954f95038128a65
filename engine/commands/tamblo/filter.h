#pragma once
// The search filter of the kit listing: a category and query words, applied alike to installed
// kits and to the packs of the pack list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tamblo/library/kit_info.h"
#include "engine/dsp/tamblo/library/pack_info.h"

namespace commands::tamblo {

struct Filter {
  std::vector<std::string> words;       // the query split at white space, lower-cased
  std::optional<std::string> category;  // lower-cased; none passes every category

  static Filter of(std::string_view query, std::optional<std::string_view> category);

  // The category (lower case) equals the filter's, or the kit is a user kit and the filter's
  // category is "user"; and every word occurs in the lower-cased text
  // "{id} {name} {category} {tags joined by blanks} {about}".
  bool passes(const dsp::tamblo::library::KitInfo& kit) const;
  bool passes(const dsp::tamblo::library::PackInfo& pack) const;

 private:
  bool finds(std::string_view id, std::string_view name, std::string_view category,
             const std::vector<std::string>& tags, std::string_view about) const;
};

}  // namespace commands::tamblo
