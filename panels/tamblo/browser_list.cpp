/*
 * Turns the stored kit answer into what the browser shows, tolerating missing keys and wrong types
 * instead of failing. kit_rows finds the tab's array, filters its elements in place and copies out
 * the kept ones through entry_of. The install helpers look into the same answer on their own, so
 * progress is matched to a row by id rather than stored in it. The remaining functions derive
 * texts and scroll numbers from their arguments alone.
 */
#include "panels/tamblo/browser_list.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/util/utf8.h"

namespace panels::tamblo {

using Json = nlohmann::json;

namespace {

// The type is checked before the read, since get would throw on a value that is not a string.
std::string text_of(const Json& e, const char* key) {
  auto it = e.find(key);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whole and fractional numbers both count; a number written as a string gives the fallback.
double number_of(const Json& e, const char* key, double fallback) {
  auto it = e.find(key);
  return it != e.end() && it->is_number() ? it->get<double>() : fallback;
}

// The pointer leads into `kits` itself, so it holds only until that answer is replaced. Null
// covers no answer, a non-object and a missing or non-array key alike.
const Json* array_of(const std::optional<Json>& kits, const char* key) {
  if (!kits || !kits->is_object()) return nullptr;
  auto it = kits->find(key);
  return it != kits->end() && it->is_array() ? &*it : nullptr;
}

// An element that is not an object gives an entry with every field at its default.
KitEntry entry_of(const Json& e, bool download) {
  KitEntry k;
  if (!e.is_object()) return k;
  k.id = text_of(e, "id");
  k.name = text_of(e, "name");
  k.category = text_of(e, "category");
  k.about = text_of(e, "about");
  k.license = text_of(e, "license");
  k.credit = text_of(e, "credit");
  k.path = text_of(e, "path");
  if (auto it = e.find("tags"); it != e.end() && it->is_array())
    for (const Json& t : *it)
      if (t.is_string()) k.tags.push_back(t.get<std::string>());
  // Signed and unsigned integers are stored apart: the unsigned branch keeps the full 64-bit
  // range, and the signed one rejects negatives before the cast, where -1 would become a huge
  // count. A fraction type such as 16.0 leaves the count unset.
  if (auto it = e.find("pads"); it != e.end() && it->is_number_integer()) {
    if (it->is_number_unsigned())
      k.pads = it->get<uint64_t>();
    else if (it->get<int64_t>() >= 0)
      k.pads = uint64_t(it->get<int64_t>());
  }
  if (auto it = e.find("user"); it != e.end() && it->is_boolean()) k.user = it->get<bool>();
  k.mb = number_of(e, download ? "download_mb" : "disk_mb", 0.0);
  return k;
}

// Lower case: ASCII text by the byte (the common case, and what a frame over hundreds of kits
// can afford), any other text by its Unicode rules.
std::string lower(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c >= 0x80; })) return utf8::lower(text);
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Splits at runs of white space, so " Dry  Kit" gives "dry" and "kit".
std::vector<std::string> words_of(std::string_view search) {
  std::vector<std::string> words;
  const std::string low = lower(search);
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < low.size()) {
    while (i < low.size() && space(low[i])) ++i;
    const size_t start = i;
    while (i < low.size() && !space(low[i])) ++i;
    // After trailing white space `start` equals `i`, and this test keeps an empty word out.
    if (i > start) words.emplace_back(low.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::vector<KitEntry> kit_rows(const std::optional<Json>& kits, bool download, unsigned category,
                               std::string_view search) {
  std::vector<KitEntry> rows;
  const Json* list = array_of(kits, download ? "downloadable" : "installed");
  // The category is checked before it indexes the table below.
  if (!list || category >= kKitCategories.size()) return rows;
  const std::string_view word = kKitCategories[category].word;
  const std::vector<std::string> words = words_of(search);
  std::string hay;
  for (const Json& e : *list) {
    // The filter reads the few fields it needs in place; only a kept entry is copied out.
    static const Json kNone;
    auto field = [&](const char* key) -> const Json& {
      if (!e.is_object()) return kNone;
      auto it = e.find(key);
      return it == e.end() ? kNone : *it;
    };
    auto text = [](const Json& j) -> std::string_view {
      return j.is_string() ? std::string_view(j.get_ref<const std::string&>()) : std::string_view();
    };
    const Json& user = field("user");
    const std::string cat = lower(text(field("category")));
    // The "user" chip tests the boolean and ignores the category text. Other words need an exact
    // match after lower-casing: "LoFi" passes the "lofi" chip, "Lo-fi" does not.
    if (word == "user" ? !(user.is_boolean() && user.get<bool>()) : word != "all" && cat != word) continue;
    if (!words.empty()) {
      // A name "Dry Room" in "Acoustic" with tags "Jazz" and "Brush" and about "Warm" gives "Dry
      // Room acoustic Jazz Brush Warm". Search words hold no spaces, so the separators stop a word
      // from matching across two fields.
      hay.clear();
      hay += text(field("name"));
      hay += ' ';
      hay += cat;
      hay += ' ';
      bool first = true;
      if (const Json& tags = field("tags"); tags.is_array())
        for (const Json& t : tags)
          if (t.is_string()) {
            if (!first) hay += ' ';
            hay += t.get_ref<const std::string&>();
            first = false;
          }
      hay += ' ';
      hay += text(field("about"));
      const std::string low = lower(hay);
      // Words match as parts of the text in any order, but all must occur: "jaz room" keeps the
      // example above, "jaz rock" drops it.
      if (!std::all_of(words.begin(), words.end(), [&](const std::string& w) { return low.find(w) != std::string::npos; }))
        continue;
    }
    rows.push_back(entry_of(e, download));
  }
  return rows;
}

const Json* kit_install(const std::optional<Json>& kits, std::string_view id) {
  const Json* list = array_of(kits, "installing");
  if (!list) return nullptr;
  for (const Json& e : *list)
    if (e.is_object() && text_of(e, "id") == id) return &e;
  return nullptr;
}

bool kits_installing(const std::optional<Json>& kits) {
  const Json* list = array_of(kits, "installing");
  // Any element counts here, even one that kit_install would pass over.
  return list && !list->empty();
}

float install_fraction(const Json& install) {
  const double bytes = number_of(install, "bytes", 0.0), total = number_of(install, "total", 1.0);
  // The floor of 1 avoids dividing by zero: 30 of 120 gives 0.25, and 5 of 0 gives 5, clamped to 1
  // below.
  const double f = bytes / std::max(total, 1.0);
  // NaN is replaced first because clamp would let it through.
  return float(std::clamp(std::isnan(f) ? 0.0 : f, 0.0, 1.0));
}

std::string kit_second_line(const KitEntry& e) {
  if (e.tags.empty()) return e.about;
  return fmt::format("{}  \u2014  {}", fmt::join(e.tags, " \u00b7 "), e.about);
}

std::string kit_size_text(const KitEntry& e) {
  // The test is for a count being present, not for its value, so 0 still shows as "0 pads"; 16
  // pads at 212.4 MB read "16 pads  ·  212 MB".
  const std::string prefix = e.pads ? fmt::format("{} pad{}  \u00b7  ", *e.pads, *e.pads == 1 ? "" : "s") : "";
  return fmt::format("{}{:.0f} MB", prefix, e.mb);
}

std::string kit_credit_line(const KitEntry& e) {
  // The case with both texts comes first, so each later test means that only one of them is there.
  if (!e.credit.empty() && !e.license.empty()) return fmt::format("{}  \u00b7  Licence {}", e.credit, e.license);
  if (!e.license.empty()) return fmt::format("Licence {}  \u00b7  made for Kestrune", e.license);
  if (!e.credit.empty()) return e.credit;
  return "Made for Kestrune";
}

KitScroll kit_scroll(size_t n, float visible, float scroll) {
  KitScroll s;
  const float content = float(n) * kKitRow;
  s.max = std::max(0.0f, content - visible);
  // A list that fits leaves the thumb at 0 and skips the divisions, which an empty list would turn
  // into 0 / 0.
  if (s.max > 0) {
    // The thumb takes the visible share of the well: 20 rows are 880 points, so in 440 it is 220
    // tall, and at scroll 220 of 440 its top is at 110. With 1000 rows the share would be 4.4
    // points, so the minimum of 24 applies.
    s.thumb = std::max(visible * visible / content, 24.0f);
    s.thumb_y = (visible - s.thumb) * std::clamp(scroll, 0.0f, s.max) / s.max;
  }
  return s;
}

}  // namespace panels::tamblo
