/*
 * Copies a module's assets into memory of its own and hands them out process-wide.
 * read_panel_parts collects them, publish_panel_parts stores the first set under a lock, and
 * panel_parts then reads it through an atomic pointer without locking.
 */
#include "clap-plugins/community/panel_parts.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/util/utf8.h"

namespace community {

namespace {
std::mutex g_mutex;
std::unique_ptr<PanelParts> g_owner;
std::atomic<const PanelParts*> g_parts{nullptr};
}  // namespace

bool valid_utf8(const uint8_t* s, size_t n) { return utf8::valid_utf8({reinterpret_cast<const char*>(s), n}); }

PanelParts read_panel_parts(const KstApi& api) {
  PanelParts parts;
  if (!api.get_asset) return parts;
  // The bound ends the loop even if the module never reports a failure.
  for (uint32_t i = 0; i < kMaxAssets; ++i) {
    const char* name = nullptr;
    const uint8_t* data = nullptr;
    uint32_t name_len = 0, data_len = 0;
    if (api.get_asset(i, &name, &name_len, &data, &data_len) != 0 || !name || !data) break;
    const auto* nb = reinterpret_cast<const uint8_t*>(name);
    if (!valid_utf8(nb, name_len)) continue;
    std::string key(name, name_len);
    if (key == "panel.json") {
      // Text that is too long or not UTF-8 leaves an earlier panel.json in place.
      if (data_len <= kMaxPanelJsonBytes && valid_utf8(data, data_len))
        parts.panel_json = std::string(reinterpret_cast<const char*>(data), data_len);
      continue;
    }
    if (data_len > kMaxAssetBytes) continue;
    parts.assets.insert_or_assign(std::move(key), std::vector<uint8_t>(data, data + data_len));
  }
  return parts;
}

void publish_panel_parts(PanelParts parts) {
  std::lock_guard lock(g_mutex);
  if (g_owner) return;
  g_owner = std::make_unique<PanelParts>(std::move(parts));
  // Stored last, so a reader that sees the pointer also sees the filled parts.
  g_parts.store(g_owner.get(), std::memory_order_release);
}

const PanelParts* panel_parts() { return g_parts.load(std::memory_order_acquire); }

}  // namespace community
