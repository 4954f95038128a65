// The host state blob: {"cc":[[controller,"name"],..],"format":1,"id":..,"params":{..},"state":..}
// written compact with keys in byte order; loading is all-or-nothing.
#include <array>
#include <nlohmann/json.hpp>

#include "clap-plugins/plugin/instance.h"
#include "clap-plugins/plugin/json_guard.h"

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

bool Instance::load_state(std::string_view blob) {
  if (blob.size() > kMaxStateBytes || !json_depth_ok(blob, kMaxStateDepth)) return false;
  const nlohmann::json j = nlohmann::json::parse(blob.begin(), blob.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  const params::Table& t = table();

  const auto fmt = j.find("format");
  if (fmt == j.end() || !fmt->is_number_integer() || fmt->get<int64_t>() != 1) return false;
  if (const auto id = j.find("id"); id != j.end()) {
    if (!id->is_string() || id->get_ref<const std::string&>() != row_.clap_id) return false;
  }

  std::vector<double> values(t.size());
  for (uint32_t i = 0; i < t.size(); ++i) values[i] = t.defs[i].def;
  if (const auto ps = j.find("params"); ps != j.end()) {
    if (!ps->is_object()) return false;
    for (const auto& [name, v] : ps->items()) {
      if (!v.is_number()) return false;
      const int idx = t.index(name);
      if (idx >= 0) values[size_t(idx)] = t.sanitize(uint32_t(idx), v.get<double>());
    }
  }

  std::array<uint32_t, rt::kCcCount> cc{};
  if (const auto list = j.find("cc"); list != j.end()) {
    if (!list->is_array()) return false;
    for (const auto& e : *list) {
      if (!e.is_array() || e.size() != 2 || !e[0].is_number() || !e[1].is_string()) return false;
      const double c = e[0].get<double>();
      const int idx = t.index(e[1].get_ref<const std::string&>());
      if (!(c >= 0 && c < rt::kCcCount) || c != double(int64_t(c)) || idx < 0) continue;
      cc[size_t(c)] = uint32_t(idx) + 1;
    }
  }

  std::optional<std::string> state;
  if (const auto s = j.find("state"); s != j.end()) {
    if (s->is_string())
      state = s->get<std::string>();
    else if (!s->is_null())
      return false;
  }

  // Everything checked: commit.
  for (uint32_t i = 0; i < t.size(); ++i) {
    shared_->store(i, values[i]);
    shared_->store_host_value(i, values[i]);
  }
  for (uint32_t c = 0; c < rt::kCcCount; ++c) shared_->cc_map[c].store(cc[c]);
  state_text_ = std::move(state);
  rebuild_now();
  return true;
}

}  // namespace plugin
