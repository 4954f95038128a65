// Finding factory presets by a typed name and by words, and the text splitters the preset
// readers share.
#include <algorithm>

#include <fmt/format.h>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/ondril/renamed.h"
#include "engine/util/utf8.h"
#include "engine/util/text.h"

namespace dsp::ondril::presets {

namespace {

constexpr size_t kSeveralNames = 10;  // names listed when a key is in several preset names
constexpr size_t kClosestNames = 8;   // names listed as the closest word-search results


std::string no_preset(std::string_view query) {
  return fmt::format("no preset named '{}'. synth_presets lists them by category", query);
}

}  // namespace

std::string norm(std::string_view text) { return key(text); }

std::vector<std::string_view> split_fields(std::string_view line, char sep) {
  // A field is pushed before the end is tested, so the result is never empty: an empty line gives
  // one empty field, and "a||b" gives "a", "" and "b".
  std::vector<std::string_view> out;
  for (;;) {
    const size_t at = line.find(sep);
    out.push_back(utf8::trim(line.substr(0, at)));
    if (at == std::string_view::npos) return out;
    line.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> split_nonempty(std::string_view line, char sep) {
  std::vector<std::string_view> out = split_fields(line, sep);
  std::erase_if(out, [](std::string_view f) { return f.empty(); });
  return out;
}

std::string_view next_field(std::string_view& rest, char sep) {
  const size_t at = rest.find(sep);
  const std::string_view field = utf8::trim(rest.substr(0, at));
  // A trailing separator and no separator both leave `rest` empty, so a caller looping until
  // `rest` is empty never sees an empty last field.
  rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
  return field;
}

std::vector<std::string> query_words(std::string_view query) {
  std::vector<std::string> out;
  for (const std::string_view word : utf8::split_white_space(query)) {
    std::string k = norm(word);
    // The limit counts kept keys, not words read, so short words such as "a" or "of" don't use it
    // up.
    if (k.size() >= 3) out.push_back(std::move(k));
    if (out.size() == kMaxQueryWords) break;
  }
  return out;
}

std::vector<const Preset*> candidates(std::span<const Preset> list, std::string_view key) {
  std::vector<const Preset*> out;
  // An empty key is found at position 0 of every name, so without this check the whole list would
  // match.
  if (key.empty()) return out;
  for (const Preset& p : list)
    if (norm(p.name).find(key) != std::string::npos) out.push_back(&p);
  return out;
}

std::string first_names(std::span<const Preset* const> list, size_t n) {
  std::string out;
  for (size_t i = 0; i < list.size() && i < n; ++i) {
    if (i > 0) out += ", ";
    out += list[i]->name;
  }
  return out;
}

std::string line_error(size_t line, std::string_view message) {
  return fmt::format("presets.txt line {}: {}", line, message);
}

std::vector<const Preset*> search(std::span<const Preset> list, std::span<const std::string> words) {
  std::vector<std::pair<int, const Preset*>> scored;
  for (const Preset& p : list) {
    const std::string name = norm(p.name);
    const std::string category = norm(p.category);
    // The description keeps its blanks and punctuation, while name and category are reduced to
    // keys. The word "lofi" is therefore found in the name "Lo-Fi Keys" but not in a description
    // that says "lo-fi".
    const std::string description = util::ascii_lower(p.description);
    int points = 0;
    bool out = false;
    // Each word scores only at the first place that has it, and one word found nowhere drops the
    // preset. With "warm bass", a name holding "bass" and a description holding "warm" give 4 + 1
    // = 5 points.
    for (const std::string& w : words) {
      if (name.find(w) != std::string::npos) {
        points += 4;
      } else if (category.find(w) != std::string::npos ||
                 std::any_of(p.tags.begin(), p.tags.end(), [&](std::string_view t) { return norm(t) == w; })) {
        points += 3;
      } else if (description.find(w) != std::string::npos) {
        points += 1;
      } else {
        out = true;
        break;
      }
    }
    // With no words the loop leaves `points` at 0, so an empty query finds nothing rather than
    // everything.
    if (!out && points > 0) scored.emplace_back(points, &p);
  }
  // The sort must be stable: it is what keeps presets with equal points in list order.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const Preset*> result;
  result.reserve(scored.size());
  for (const auto& s : scored) result.push_back(s.second);
  return result;
}

std::vector<const Preset*> search(std::span<const std::string> words) { return search(all(), words); }

util::Result<const Preset*> find(std::span<const Preset> list, std::string_view name) {
  const std::string query = renamed::preset_name(name);
  const std::string k = norm(query);
  // The exact pass must come first. Otherwise a preset whose name is also part of longer names
  // could never be picked, as its key would match several.
  for (const Preset& p : list)
    if (norm(p.name) == k) return &p;
  const std::vector<const Preset*> containing = candidates(list, k);
  if (containing.size() == 1) return containing.front();
  if (containing.size() > 1)
    return util::err(fmt::format("'{}' matches several presets: {}", query, first_names(containing, kSeveralNames)));
  // Reached only when no name contains the whole key. Words in another order still work here:
  // "bass deep" misses the key "deepbass" as a run, but both of its words are found in it.
  const std::vector<std::string> words = query_words(query);
  if (words.empty()) return util::err(no_preset(query));
  const std::vector<const Preset*> found = search(list, words);
  if (found.empty()) return util::err(no_preset(query));
  if (found.size() == 1) return found.front();
  return util::err(fmt::format("no preset named '{}'. Closest: {}", query, first_names(found, kClosestNames)));
}

util::Result<const Preset*> find(std::string_view name) { return find(all(), name); }

const Preset* first_of_category(std::span<const Preset> list, std::string_view category) {
  // The category is compared as written, without `norm`, so case matters.
  for (const Preset& p : list)
    if (p.category == category) return &p;
  return nullptr;
}

const Preset* first_of_category(std::string_view category) { return first_of_category(all(), category); }

}  // namespace dsp::ondril::presets
