/*
 * Writes name-to-value maps in place when the keys already match and rebuilds them otherwise, and
 * finds rows and collects their defaults. Both writers compare names before touching a value, so
 * the slow path starts from an unchanged map.
 */
#include "engine/dsp/params.h"

namespace dsp {

void assign_params(ParamMap& dst, const ParamMap& src) {
  if (dst.size() == src.size()) {
    auto d = dst.begin();
    auto s = src.begin();
    bool same = true;
    for (; s != src.end(); ++s, ++d) {
      // Both maps iterate in key order, so walking them in step is enough to compare the key sets.
      if (d->first != s->first) {
        same = false;
        break;
      }
    }
    if (same) {
      d = dst.begin();
      for (s = src.begin(); s != src.end(); ++s, ++d) d->second = s->second;
      return;
    }
  }
  dst = src;
}

void ParamBuf::fill(ParamBuf& buf, std::span<const std::pair<std::string_view, double>> pairs) {
  if (pairs.size() == buf.map.size()) {
    bool all = true;
    for (const auto& [name, value] : pairs) {
      if (buf.map.find(name) == buf.map.end()) {
        all = false;
        break;
      }
    }
    if (all) {
      for (const auto& [name, value] : pairs) buf.map.find(name)->second = value;
      return;
    }
  }
  buf.map.clear();
  // When a name repeats in the pairs, the last value wins.
  for (const auto& [name, value] : pairs) buf.map.insert_or_assign(std::string(name), value);
}

int find_row(std::span<const ParamSpec> rows, std::string_view name) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name) return static_cast<int>(i);
  return -1;
}

ParamMap defaults_of(std::span<const ParamSpec> rows) {
  ParamMap m;
  // A repeated row name keeps the first row's default, as emplace does not overwrite.
  for (const auto& r : rows) m.emplace(std::string(r.name), r.def);
  return m;
}

}  // namespace dsp
