#include "clap-plugins/params/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/dsp/registry.h"
#include "engine/dsp/sanitize.h"
#include "engine/util/siphash.h"

namespace params {

namespace {

bool log_unit(std::string_view unit) { return unit == "Hz" || unit == "ms" || unit == "Q" || unit == ":1"; }

std::string shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The snapping hook of the family that owns a device, if it has one.
double (*snap_of(std::string_view device_id))(std::string_view, std::string_view, double) {
  for (const dsp::Family* f : dsp::families())
    for (const auto& info : f->infos)
      if (info.id == device_id) return f->snap;
  return nullptr;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

uint32_t param_id(std::string_view name) { return uint32_t(util::siphash13(name) & 0x7FFFFFFFu); }

bool stepped_unit(std::string_view u) {
  dsp::ParamSpec row;
  row.unit = u;
  return dsp::is_stepped(row);
}

std::vector<std::string> choice_labels(std::string_view help, double min, double max) {
  std::vector<std::string> out;
  const size_t want = size_t(std::max(0.0, std::floor(max - min))) + 1;
  while (!help.empty() && out.size() < want) {
    const size_t cut = help.find(", ");
    std::string_view item = help.substr(0, cut);
    help = cut == std::string_view::npos ? std::string_view{} : help.substr(cut + 2);
    // 1. a leading whole number (optional "+") followed by a space goes
    size_t i = 0;
    if (i < item.size() && item[i] == '+') ++i;
    size_t d = i;
    while (d < item.size() && item[d] >= '0' && item[d] <= '9') ++d;
    if (d > i && d < item.size() && item[d] == ' ') item.remove_prefix(d + 1);
    // 2. cut at the first " ("
    if (auto p = item.find(" ("); p != std::string_view::npos) item = item.substr(0, p);
    // 3. the last part after " = "
    if (auto p = item.rfind(" = "); p != std::string_view::npos) item = item.substr(p + 3);
    // 4. leading "= " sequences
    while (item.substr(0, 2) == "= ") item.remove_prefix(2);
    out.emplace_back(item);
  }
  return out;
}

Table Table::build(std::string_view device_id, std::span<const dsp::ParamSpec> rows, bool sc_external) {
  Table t;
  t.device_id = std::string(device_id);
  t.snap_ = snap_of(device_id);
  t.snaps = t.snap_ != nullptr;
  t.device_rows = uint32_t(rows.size());
  const bool modules = rows.size() > 32;
  for (const auto& r : rows) {
    ParamDef d;
    d.name = std::string(r.name);
    d.unit = std::string(r.unit);
    d.help = std::string(r.help);
    d.min = r.min;
    d.max = r.max;
    d.def = r.def;
    if (!(d.min <= d.max)) std::abort();  // a row whose range is upside down is a program fault
    if (modules) d.module = d.name.substr(0, d.name.find('_'));
    if (stepped_unit(d.unit)) d.flags |= Stepped;
    if (d.unit == "enum") d.labels = choice_labels(d.help, d.min, d.max);
    t.defs.push_back(std::move(d));
  }
  if (sc_external) {
    ParamDef d;
    d.name = "sc_external";
    d.unit = "bool";
    d.help = "External sidechain";
    d.min = 0;
    d.max = 1;
    d.def = 0;
    d.flags = Stepped;
    t.defs.push_back(std::move(d));
  }
  for (auto& d : t.defs) d.id = param_id(d.name);
  t.by_name_.resize(t.defs.size());
  t.by_id_.resize(t.defs.size());
  for (uint32_t i = 0; i < t.defs.size(); ++i) t.by_name_[i] = t.by_id_[i] = i;
  std::sort(t.by_name_.begin(), t.by_name_.end(), [&](uint32_t a, uint32_t b) { return t.defs[a].name < t.defs[b].name; });
  std::sort(t.by_id_.begin(), t.by_id_.end(), [&](uint32_t a, uint32_t b) { return t.defs[a].id < t.defs[b].id; });
  for (size_t i = 1; i < t.by_id_.size(); ++i)
    if (t.defs[t.by_id_[i]].id == t.defs[t.by_id_[i - 1]].id) std::abort();  // two names, one host id
  return t;
}

int Table::index(std::string_view name) const {
  auto it = std::lower_bound(by_name_.begin(), by_name_.end(), name,
                             [&](uint32_t i, std::string_view n) { return defs[i].name < n; });
  return it != by_name_.end() && defs[*it].name == name ? int(*it) : -1;
}

int Table::by_id(uint32_t id) const {
  auto it = std::lower_bound(by_id_.begin(), by_id_.end(), id, [&](uint32_t i, uint32_t v) { return defs[i].id < v; });
  return it != by_id_.end() && defs[*it].id == id ? int(*it) : -1;
}

double Table::sanitize(uint32_t index, double v) const {
  if (index >= defs.size()) return 0.0;
  // The one rule every value from outside passes (engine/dsp/sanitize.h).
  const ParamDef& d = defs[index];
  const dsp::ParamSpec row{d.name, d.unit, {}, d.min, d.max, d.def};
  return dsp::sanitize(row, v, device_id, index < device_rows ? snap_ : nullptr);
}

double Table::from_cc(uint32_t index, double cc) const {
  if (index >= defs.size()) return 0.0;
  const ParamDef& d = defs[index];
  const double p = std::clamp(cc / 127.0, 0.0, 1.0);
  double v;
  if (log_unit(d.unit) && d.min > 0 && d.max > d.min)
    v = d.min * std::pow(d.max / d.min, p);
  else
    v = d.min + p * (d.max - d.min);
  return sanitize(index, v);
}

std::string Table::value_to_text(uint32_t index, double value) const {
  if (index >= defs.size()) return {};
  const ParamDef& d = defs[index];
  value = sanitize(index, value);
  if (d.unit == "bool") return value >= 0.5 ? "on" : "off";
  if (!d.labels.empty()) {
    const size_t k = size_t(std::llround(value - d.min));
    if (k < d.labels.size() && !d.labels[k].empty()) return d.labels[k];
  }
  if (d.unit.empty()) return shortest(value * 100.0) + " %";
  if (d.unit == "enum") return shortest(value);
  return shortest(value) + " " + d.unit;
}

std::optional<double> Table::text_to_value(uint32_t index, std::string_view text) const {
  if (index >= defs.size()) return std::nullopt;
  const ParamDef& d = defs[index];
  text = trim(text);
  if (d.unit == "bool") {
    if (text == "on") return 1.0;
    if (text == "off") return 0.0;
  }
  for (size_t k = 0; k < d.labels.size(); ++k)
    if (!d.labels[k].empty() && d.labels[k] == text) return sanitize(index, d.min + double(k));
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc()) return std::nullopt;
  std::string_view rest = trim(std::string_view(r.ptr, text.data() + text.size() - r.ptr));
  if (d.unit.empty()) {
    if (rest != "%" && !rest.empty()) return std::nullopt;
    v /= 100.0;
  } else if (!rest.empty() && rest != d.unit) {
    return std::nullopt;
  }
  return sanitize(index, v);
}

}  // namespace params
