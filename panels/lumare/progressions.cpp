/*
 * Supplies the progressions card with its filtered list, column count and chord text. The
 * library's progressions are referred to by index, so an index from prog_list is what prog_chords
 * expects. The chip list and the address are worked out once and kept.
 */
#include "panels/lumare/progressions.h"

#include <cmath>

namespace lumare {

const std::vector<std::string>& prog_chips() {
  static const std::vector<std::string> chips = [] {
    std::vector<std::string> c = library::genres();
    c.insert(c.begin(), "all");
    return c;
  }();
  return chips;
}

std::string prog_genre_in_force(const LumareUi& st) { return st.prog_genre ? *st.prog_genre : st.derived.genre; }

std::vector<size_t> prog_list(const LumareUi& st) {
  std::string search = st.prog_search;
  // Caps a copy, since the state is const here. A search of blanks alone counts as none.
  cap_text(search, kSearchCap);
  if (search.find_first_not_of(" \t\r\n\f\v") == std::string::npos) search.clear();
  std::string genre = prog_genre_in_force(st);
  // An empty genre is how both a search and "all" lift the genre filter.
  if (!search.empty() || library::norm(genre) == "all") genre.clear();
  std::vector<size_t> out;
  const auto& progs = library::progressions();
  for (size_t i = 0; i < progs.size(); ++i)
    if (progs[i].matches(genre, "", search)) out.push_back(i);
  return out;
}

size_t prog_columns(float width) {
  // A width of 900 gives 2 columns; under 420 the clamp still gives 1, so callers can divide by
  // it.
  const float c = std::floor(width / 420.0f);
  return size_t(std::clamp(c, 1.0f, 3.0f));
}

std::string prog_chords(size_t index, const Derived& d) {
  const auto& progs = library::progressions();
  if (index >= progs.size()) return {};
  // Limited to 11 before narrowing, so a large value cannot wrap.
  const uint8_t scale = uint8_t(std::min<uint64_t>(d.scale, 11));
  const theory::Key current{theory::spell_tonic(d.tonic, scale), scale};
  const theory::Key k2 = fit_key(progs[index].key.scale, current);
  std::string out;
  for (const auto& [chord, beats] : progs[index].in_key(k2)) {
    if (!out.empty()) out += "  ";
    out += chord.name();
  }
  return out;
}

const std::optional<std::string>& workstation_address() {
  // Read on the first call only; a later change of the setting is not seen.
  static const std::optional<std::string> address = host::link_address(host::web_address_setting());
  return address;
}

}  // namespace lumare
