// The host state blob: {"cc":[[controller,"name"],..],"format":1,"id":..,"params":{..},"state":..}
// written compact with keys in byte order; loading is all-or-nothing.
#include <array>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "clap-plugins/plugin/instance.h"
#include "engine/json/reader.h"

namespace plugin {

std::string Instance::save_state() const {
  const params::Table& t = table();
  nlohmann::json j = nlohmann::json::object();
  j["format"] = 1;
  j["id"] = row_.clap_id;
  nlohmann::json ps = nlohmann::json::object();
  for (uint32_t i = 0; i < t.size(); ++i) ps[t.defs[i].name] = shared_->value(i);
  j["params"] = std::move(ps);
  nlohmann::json cc = nlohmann::json::array();
  for (uint32_t c = 0; c < rt::kCcCount; ++c) {
    const uint32_t m = shared_->cc_map[c].load();
    if (m != 0 && m <= t.size()) cc.push_back(nlohmann::json::array({c, t.defs[m - 1].name}));
  }
  j["cc"] = std::move(cc);
  j["state"] = state_text_ ? nlohmann::json(*state_text_) : nlohmann::json(nullptr);
  return j.dump();
}

namespace {

// The blob as read: unknown keys are skipped, types are checked, a key given twice is refused.
struct Blob {
  uint32_t format = 0;
  std::optional<std::string> id;
  std::map<std::string, double> params;
  std::vector<std::pair<double, std::string>> cc;
  std::optional<std::string> state;
};
inline auto json_fields(const Blob*) {
  return json::fields<Blob>("State", json::required("format", &Blob::format), json::field("id", &Blob::id),
                            json::field("params", &Blob::params), json::field("cc", &Blob::cc),
                            json::field("state", &Blob::state));
}

}  // namespace

bool Instance::load_state(std::string_view text) {
  if (text.size() > kMaxStateBytes) return false;
  auto blob = json::read<Blob>(text);
  if (!blob || blob->format != 1) return false;
  if (blob->id && *blob->id != row_.clap_id) return false;  // another plug-in's state
  const params::Table& t = table();

  std::vector<double> values(t.size());
  for (uint32_t i = 0; i < t.size(); ++i) values[i] = t.defs[i].def;
  for (const auto& [name, v] : blob->params) {
    const int idx = t.index(name);
    if (idx >= 0) values[size_t(idx)] = t.sanitize(uint32_t(idx), v);
  }
  std::array<uint32_t, rt::kCcCount> cc{};
  for (const auto& [c, name] : blob->cc) {
    const int idx = t.index(name);
    if (!(c >= 0 && c < rt::kCcCount) || c != std::floor(c) || idx < 0) continue;
    cc[size_t(c)] = uint32_t(idx) + 1;
  }
  std::optional<std::string> state = std::move(blob->state);

  // Everything checked: commit.
  for (uint32_t i = 0; i < t.size(); ++i) {
    shared_->store(i, values[i]);
    shared_->store_host_value(i, values[i]);
  }
  for (uint32_t c = 0; c < rt::kCcCount; ++c) shared_->cc_map[c].store(cc[c]);
  state_text_ = std::move(state);
  rebuild_now();
  // The host shows what it read before the load until it is told to read the values again.
  // The state extension runs on the main thread, where CLAP takes this call.
  if (ext_.params && ext_.params->rescan) ext_.params->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
  return true;
}

}  // namespace plugin
