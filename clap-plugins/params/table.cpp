/*
 * Turns a device's parameter rows into the list a host sees, and converts values between
 * controllers, text and the device. Table::build fills defs in row order, then sorts two lists of
 * indices, one by name and one by id, which index() and by_id() search by bisection. Adding,
 * renaming or reordering defs after build would break both searches. Values read from controllers
 * or text, and values about to be shown, all pass through Table::sanitize.
 */
#include "clap-plugins/params/table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/dsp/registry.h"
#include "engine/dsp/row_text.h"
#include "engine/dsp/sanitize.h"
#include "engine/util/siphash.h"

namespace params {

namespace {

// The switch every row with a switchable sidechain gets after the device's rows.
constexpr dsp::ParamSpec kScExternal{"sc_external", "bool", "External sidechain", 0, 1, 0};

}  // namespace

// The mask clears the top bit, so an id can't equal CLAP_INVALID_ID (all 32 bits set). Renaming a
// row gives it a new id.
uint32_t param_id(std::string_view name) { return uint32_t(util::siphash13(name) & 0x7FFFFFFFu); }

std::vector<std::string> choice_labels(std::string_view help, double min, double max) {
  const dsp::RowLabels labels = dsp::row_labels(dsp::RowKind::Choice, help, min, max);
  return {labels.begin(), labels.end()};
}

Table Table::build(std::string_view device_id, std::span<const dsp::ParamSpec> rows, bool sc_external) {
  Table t;
  t.device_id = std::string(device_id);
  const dsp::BuiltinInfo* device = dsp::builtin_info(device_id);
  t.snap_ = device ? device->snap : nullptr;
  t.snaps = t.snap_ != nullptr;
  for (const auto& r : rows) t.snaps = t.snaps || !r.snap_to.empty();
  t.device_rows = uint32_t(rows.size());
  // Only tables above 32 rows are grouped. The module is the name up to its first underscore, so
  // "osc_level" goes under "osc"; a name without one becomes its own module.
  const bool modules = rows.size() > 32;
  for (uint32_t row = 0; row < rows.size(); ++row) {
    const dsp::ParamSpec& r = rows[row];
    ParamDef d;
    d.name = std::string(r.name);
    d.unit = std::string(r.unit);
    d.help = std::string(r.help);
    d.min = r.min;
    d.max = r.max;
    d.def = r.def;
    // Written as a negation so that a NaN bound aborts too; min equal to max passes.
    if (!(d.min <= d.max)) std::abort();  // a row whose range is upside down is a program fault
    if (modules) d.module = d.name.substr(0, d.name.find('_'));
    d.spec = r;
    if (dsp::is_stepped(r)) d.flags |= Stepped;
    // A choice row's value names: the device's own list when it gives one (however long), else
    // the row's labels.
    if (r.kind == dsp::RowKind::Choice && device && device->choice_names)
      for (std::string_view n : device->choice_names(row)) d.labels.emplace_back(n);
    if (r.kind == dsp::RowKind::Choice && d.labels.empty()) d.labels.assign(r.labels.begin(), r.labels.end());
    if (device && device->control_rate && device->control_rate(row)) d.flags |= MainThreadPrep;
    t.defs.push_back(std::move(d));
  }
  // Appended after device_rows was taken, so the switch's index is device_rows or above and
  // sanitize() keeps the device's snapping function away from it.
  if (sc_external) {
    ParamDef d;
    d.name = std::string(kScExternal.name);
    d.unit = std::string(kScExternal.unit);
    d.help = std::string(kScExternal.help);
    d.min = kScExternal.min;
    d.max = kScExternal.max;
    d.def = kScExternal.def;
    d.flags = Stepped;
    d.spec = kScExternal;
    t.defs.push_back(std::move(d));
  }
  for (auto& d : t.defs) d.id = param_id(d.name);
  t.by_name_.resize(t.defs.size());
  t.by_id_.resize(t.defs.size());
  for (uint32_t i = 0; i < t.defs.size(); ++i) t.by_name_[i] = t.by_id_[i] = i;
  std::sort(t.by_name_.begin(), t.by_name_.end(), [&](uint32_t a, uint32_t b) { return t.defs[a].name < t.defs[b].name; });
  std::sort(t.by_id_.begin(), t.by_id_.end(), [&](uint32_t a, uint32_t b) { return t.defs[a].id < t.defs[b].id; });
  // Equal ids are neighbours after the sort, so comparing pairs finds every clash. A name used
  // twice hashes alike and aborts here too.
  for (size_t i = 1; i < t.by_id_.size(); ++i)
    if (t.defs[t.by_id_[i]].id == t.defs[t.by_id_[i - 1]].id) std::abort();  // two names, one host id
  return t;
}

int Table::index(std::string_view name) const {
  auto it = std::lower_bound(by_name_.begin(), by_name_.end(), name,
                             [&](uint32_t i, std::string_view n) { return defs[i].name < n; });
  // lower_bound gives the first name not below the wanted one, which may be a different name,
  // hence the equality test.
  return it != by_name_.end() && defs[*it].name == name ? int(*it) : -1;
}

int Table::by_id(uint32_t id) const {
  auto it = std::lower_bound(by_id_.begin(), by_id_.end(), id, [&](uint32_t i, uint32_t v) { return defs[i].id < v; });
  return it != by_id_.end() && defs[*it].id == id ? int(*it) : -1;
}

double Table::sanitize(uint32_t index, double v) const {
  if (index >= defs.size()) return 0.0;
  // The one rule every value from outside passes (engine/dsp/sanitize.h).
  return dsp::sanitize(defs[index].spec, v, device_id, index < device_rows ? snap_ : nullptr);
}

double Table::from_cc(uint32_t index, double cc) const {
  if (index >= defs.size()) return 0.0;
  const ParamDef& d = defs[index];
  const double p = std::clamp(cc / 127.0, 0.0, 1.0);
  double v;
  // With cc 64, p is about 0.504: a log row from 20 to 20000 gives about 650, a linear row from
  // -12 to 12 about 0.09. A log row with min equal to max takes the linear branch and yields min.
  if (d.spec.scale == dsp::RowScale::Log && d.max > d.min)
    v = d.min * std::pow(d.max / d.min, p);
  else
    v = d.min + p * (d.max - d.min);
  return sanitize(index, v);
}

std::string Table::value_to_text(uint32_t index, double value) const {
  if (index >= defs.size()) return {};
  // Sanitised first, so the text shows the value the device would get, not the raw one.
  return dsp::host_text(defs[index].spec, sanitize(index, value), defs[index].labels);
}

std::optional<double> Table::text_to_value(uint32_t index, std::string_view text) const {
  if (index >= defs.size()) return std::nullopt;
  const std::optional<double> v = dsp::host_value(defs[index].spec, text, defs[index].labels);
  if (!v) return std::nullopt;
  return sanitize(index, *v);
}

}  // namespace params
