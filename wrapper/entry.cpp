// The bundle's entry: registers and selects the carried community plug-in, then hands over to
// the plug-in layer. Both entry functions do it first, because a host may ask for a factory
// without calling init.
#include "community/shim/lorvex_api.h"
#include "clap-plugins/clap/clap.h"
#include "clap-plugins/plugin/entry.h"

namespace {

constexpr const char* kSlug = "lorvex-blaster";
constexpr const char* kCode = "Xcjv";
constexpr const char* kClapId = "kst:lorvex-blaster";

bool register_and_select() {
  return kestrune_clap_register_community(lorvex_api(), kSlug, kCode) && kestrune_clap_select(kClapId);
}

bool entry_init(const char* path) { return register_and_select() && kestrune_clap_init(path); }

void entry_deinit() { kestrune_clap_deinit(); }

const void* entry_get_factory(const char* factory_id) {
  return register_and_select() ? kestrune_clap_get_factory(factory_id) : nullptr;
}

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entry_init, entry_deinit,
                                                               entry_get_factory};
