/*
 * Turns a module's JSON description into parameter rows and runs audio through an instance of it.
 * describe() uses a short-lived instance of its own, and `ok` turns true only after the whole list
 * is read.
 */
#include "tests/community/lorvex_support.h"

#include <algorithm>

namespace lorvex_test {

// Gives -1 for an unknown name, which a cast to uint32_t would turn into a huge index.
int Description::index_of(std::string_view name) const {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name) return int(i);
  return -1;
}

Description describe(const KstApi* api) {
  Description d;
  void* inst = nullptr;
  if (api->create(&inst) != 0) return d;
  const char* text = nullptr;
  uint32_t len = 0;
  const bool got = api->prepare(inst, 64, 48000.0f) == 0 && api->describe(inst, &text, &len) == 0;
  // Copied while the instance that supplied the text still exists.
  std::string copy = got ? std::string(text, len) : std::string();
  api->destroy(inst);
  if (!got) return d;
  // With exceptions off, malformed text yields a discarded value.
  d.json = nlohmann::json::parse(copy, nullptr, false);
  if (d.json.is_discarded() || !d.json.contains("params") || !d.json["params"].is_array()) return d;
  for (const auto& p : d.json["params"]) {
    // Made whole, so that the row rules decide its kind and scale.
    const std::string_view name = d.texts.emplace_back(p.value("name", ""));
    // A deque keeps its elements in place as it grows, so earlier views stay valid.
    const std::string_view unit = d.texts.emplace_back(p.value("unit", ""));
    const std::string_view help = d.texts.emplace_back(p.value("help", ""));
    d.rows.push_back({name, unit, help, p.value("min", 0.0), p.value("max", 1.0), p.value("default", 0.0)});
  }
  d.ok = true;
  return d;
}

Instance::Instance(const KstApi* api) : api_(api) {
  if (api_->create(&handle_) != 0) handle_ = nullptr;
}

Instance::~Instance() {
  if (handle_) api_->destroy(handle_);
}

// Works in place and stops at the first failing call, leaving later frames unprocessed.
bool Instance::run(std::vector<float>& left, std::vector<float>& right, uint32_t block) {
  for (size_t at = 0; at < left.size(); at += block) {
    const uint32_t n = uint32_t(std::min<size_t>(block, left.size() - at));
    if (api_->process(handle_, left.data() + at, right.data() + at, left.data() + at, right.data() + at, n) != 0)
      return false;
  }
  return true;
}

}  // namespace lorvex_test
