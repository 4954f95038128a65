#pragma once
// The kit browser's list, built from the stored `tamblo_kits` answer: the entries of one tab read
// leniently, kept by the category chip and the search words in the answer's order, and the texts
// and numbers a row, the details strip and the scroll thumb show.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace panels::tamblo {

// The category chips: label and filter word ("all" keeps every entry, "user" the user's kits).
struct KitCategory {
  std::string_view label, word;
};
inline constexpr std::array<KitCategory, 7> kKitCategories{{{"All kits", "all"},
                                                            {"Acoustic", "acoustic"},
                                                            {"Electronic", "electronic"},
                                                            {"Percussion", "percussion"},
                                                            {"Lo-fi", "lofi"},
                                                            {"Hybrid", "hybrid"},
                                                            {"Yours", "user"}}};

// Rows are this tall, in points.
inline constexpr float kKitRow = 44.0f;

// One entry of the list. A text missing or not a string is empty; tags keep only strings; `pads`
// is set only for a non-negative integer; `user` only for the boolean true; `mb` is "download_mb"
// on the Download tab and "disk_mb" on the Installed tab (0 when missing).
struct KitEntry {
  std::string id, name, category, about, license, credit, path;
  std::vector<std::string> tags;
  std::optional<uint64_t> pads;
  double mb = 0.0;
  bool user = false;
};

// The rows of a tab: the "downloadable" (`download`) or "installed" array of the answer, kept by
// the category chip `category` (0..6; past 6 keeps none) and by every lower-cased word of
// `search`, in the answer's order. An answer that is not an object or lacks the array has none.
std::vector<KitEntry> kit_rows(const std::optional<nlohmann::json>& kits, bool download, unsigned category,
                               std::string_view search);

// The first object of the answer's "installing" array whose "id" is `id`, or null.
const nlohmann::json* kit_install(const std::optional<nlohmann::json>& kits, std::string_view id);
// Whether the answer's "installing" array holds anything.
bool kits_installing(const std::optional<nlohmann::json>& kits);
// An install's share done: "bytes" / max("total", 1) clamped to 0..1 ("total" 1 when missing).
float install_fraction(const nlohmann::json& install);

// The row's second line: the tags joined by " · ", then "  —  " and the about; the about alone
// without tags.
std::string kit_second_line(const KitEntry& e);
// The row's size: "{n} pad{s}  ·  " with a pad count, then "{:.0f} MB".
std::string kit_size_text(const KitEntry& e);
// The details strip's credit line from the entry's credit and licence.
std::string kit_credit_line(const KitEntry& e);

// The list's scroll range and thumb for `n` rows in `visible` points at `scroll`.
struct KitScroll {
  float max = 0;       // the largest scroll; 0 when everything fits
  float thumb = 0;     // the thumb's height (0 without a thumb)
  float thumb_y = 0;   // its top below the well's top
};
KitScroll kit_scroll(size_t n, float visible, float scroll);

}  // namespace panels::tamblo
