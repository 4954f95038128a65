// The factory preset list and the baked-table map, each read once from its embedded text.
#include "engine/dsp/ondril/presets.h"

#include <atomic>

#include "engine/dsp/ondril/embedded.h"

namespace dsp::ondril::presets {

namespace {

std::atomic<const testing::Library*> g_test_library{nullptr};

}  // namespace

void testing::use_library(const Library* library) { g_test_library.store(library); }

std::span<const Preset> all() {
  if (const testing::Library* test = g_test_library.load()) return test->presets;
  // Thread-safe once-only initialisation; a text that does not parse leaves no presets.
  static const std::vector<Preset> list = [] {
    auto parsed = parse_src(embedded_text());
    return parsed ? std::move(parsed).value() : std::vector<Preset>{};
  }();
  return list;
}

BakedMap parse_baked(std::string_view text) {
  json::Result<BakedMap> r = json::read<BakedMap>(text);
  if (!r) return {};
  return std::move(r).value();
}

std::optional<recipes::UserTable> baked_table(std::string_view key) {
  static const BakedMap embedded = parse_baked(baked_text());  // thread-safe once-only initialisation
  const testing::Library* test = g_test_library.load();
  const BakedMap& map = test ? test->baked : embedded;
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace dsp::ondril::presets
