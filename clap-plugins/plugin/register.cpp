// Registration of the community plug-in a bundle carries.
#include "clap-plugins/plugin/register.h"

#include <cstring>
#include <mutex>

#include "clap-plugins/community/adapter.h"
#include "clap-plugins/desc/store.h"
#include "clap-plugins/plugin/description.h"
#include "clap-plugins/plugin/entry.h"

namespace plugin {

namespace {

// Held from the check for an existing device to the end of publishing, so two threads registering
// at once cannot both find the place empty.
std::mutex g_register_mutex;

bool valid_slug(const char* slug) {
  // The bound is one past the longest slug allowed: 64 characters give 64 and pass, while anything
  // longer gives 65 and fails without being read to its end.
  const size_t n = strnlen(slug, 65);
  if (n < 1 || n > 64) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = slug[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool valid_code(const char* code) {
  // A bound of 5 tells exactly four characters from more: "abcd" gives 4, "abcde" gives 5. The
  // later four-character copy of the code relies on this.
  if (strnlen(code, 5) != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (code[i] < 0x20 || code[i] > 0x7E) return false;
  return true;
}

// Checked once up front, because read_description calls these pointers without testing them.
bool complete(const KstApi* a) {
  return a->create && a->destroy && a->prepare && a->describe && a->set_param && a->midi && a->process &&
         a->reset && a->get_asset;
}

// Creates one module instance, prepares it for 64 frames at 48 kHz, copies its description
// out and destroys it again, whatever happens.
std::optional<std::string> read_description(const KstApi& api) {
  void* inst = nullptr;
  if (api.create(&inst) != 0 || !inst) return std::nullopt;
  std::optional<std::string> out;
  const char* json = nullptr;
  uint32_t len = 0;
  // The order matters: describe runs only after prepare has succeeded, and the text is copied
  // before destroy, after which the module's pointer may dangle.
  if (api.prepare(inst, 64, 48000.0f) == 0 && api.describe(inst, &json, &len) == 0 && json &&
      len <= kMaxDescriptionBytes)
    out = std::string(json, len);
  api.destroy(inst);
  return out;
}

}  // namespace

bool publish_community(CommunityPublish what) {
  if (!what.device) return false;
  if (const auto* cur = dsp::community_device()) return cur->id == what.device->id && desc::community_record();
  if (!dsp::register_community(what.device)) return false;
  if (!what.parts.assets.empty() || what.parts.panel_json) community::publish_panel_parts(std::move(what.parts));
  desc::CommunityRow row{what.device->id, what.code, what.features, what.vst3, what.kind, what.sidechain};
  return desc::publish_community(row);
}

}  // namespace plugin

extern "C" bool kestrune_clap_register_community(const KstApi* api, const char* slug, const char* code) {
  if (!api || !slug || !code || !plugin::valid_slug(slug) || !plugin::valid_code(code) || !plugin::complete(api)) return false;
  const std::string id = "kst:" + std::string(slug);
  std::lock_guard lock(plugin::g_register_mutex);
  // A repeat of the same slug succeeds without running the module again; a different one is
  // refused, as the process holds one community device.
  if (const auto* cur = dsp::community_device()) return cur->id == id;

  const auto text = plugin::read_description(*api);
  if (!text) return false;
  auto parsed = plugin::parse_description(*text);
  if (!parsed.desc) return false;
  plugin::Description& d = *parsed.desc;

  // The factory keeps the bare `api` pointer, so the module's table must outlive the device. It
  // looks the device up when called, since none exists yet while make runs, and `d.rows` has been
  // moved away by then.
  auto device = dsp::CommunityDevice::make(id, d.name, d.about, std::move(d.rows), [api]() -> std::unique_ptr<dsp::Processor> {
    const dsp::CommunityDevice* dev = dsp::community_device();
    return std::make_unique<community::Adapter>(api, dev ? std::span<const dsp::ParamSpec>(dev->rows)
                                                         : std::span<const dsp::ParamSpec>());
  });
  // Without a subcategory of its own the row is a plain VST3 effect.
  plugin::CommunityPublish what{std::move(device), std::string(code, 4), std::move(d.features), d.vst3.empty() ? "Fx" : d.vst3,
                                community::read_panel_parts(*api)};
  return plugin::publish_community(std::move(what));
}
