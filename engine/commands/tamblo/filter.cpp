/*
 * Splits a search into lower-case words once, then tests kits and packs against them. The category
 * is checked first, and both kinds of entry then share the same text search in finds.
 */
#include "engine/commands/tamblo/filter.h"

#include "engine/util/utf8.h"

namespace commands::tamblo {

namespace {

// Compares plain characters, because isspace is undefined for the negative values that UTF-8 bytes
// can have as char.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

Filter Filter::of(std::string_view query, std::optional<std::string_view> category) {
  Filter f;
  const std::string lower = utf8::lower(query);
  size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && blank(lower[i])) ++i;
    const size_t start = i;
    while (i < lower.size() && !blank(lower[i])) ++i;
    // Runs of blanks yield no empty words: "  Rock  Kit " gives "rock" and "kit".
    if (i > start) f.words.emplace_back(lower.substr(start, i - start));
  }
  if (category) f.category = utf8::lower(*category);
  return f;
}

bool Filter::finds(std::string_view id, std::string_view name, std::string_view category,
                   const std::vector<std::string>& tags, std::string_view about) const {
  if (words.empty()) return true;
  std::string text;
  text.append(id).append(" ").append(name).append(" ").append(category).append(" ");
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i) text += ' ';
    text += tags[i];
  }
  text.append(" ").append(about);
  text = utf8::lower(text);
  // Words match anywhere inside the text, so "roc" finds "rock". The blanks between the fields
  // keep a word from matching across two of them.
  for (const std::string& w : words)
    if (text.find(w) == std::string::npos) return false;
  return true;
}

bool Filter::passes(const dsp::tamblo::library::KitInfo& kit) const {
  if (category && !(kit.user && *category == "user") && utf8::lower(kit.category) != *category) return false;
  return finds(kit.id, kit.name, kit.category, kit.tags, kit.about);
}

// Packs have no user case: the category "user" passes only a pack whose own category is that.
bool Filter::passes(const dsp::tamblo::library::PackInfo& pack) const {
  if (category && utf8::lower(pack.category) != *category) return false;
  return finds(pack.id, pack.name, pack.category, pack.tags, pack.about);
}

}  // namespace commands::tamblo
