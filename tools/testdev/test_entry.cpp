// The entry unit of build/KestruneTest.clap: identical to the product's except that the row it
// selects is read from KESTRUNE_TEST_SELECT. A test device ("kst:test-...") takes the community
// slot in place of the carried module.
#include <cstdlib>
#include <string_view>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/plugin/entry.h"
#include "community/shim/lorvex_api.h"
#include "tools/testdev/devices.h"

namespace {

bool register_and_select() {
  const char* sel = std::getenv("KESTRUNE_TEST_SELECT");
  if (!sel) return false;
  if (std::string_view(sel).starts_with("kst:test-"))
    testdev::publish(sel);
  else if (!kestrune_clap_register_community(lorvex_api(), "lorvex-blaster", "Xcjv"))
    return false;
  return kestrune_clap_select(sel);
}

bool entry_init(const char* path) { return register_and_select() && kestrune_clap_init(path); }
void entry_deinit() { kestrune_clap_deinit(); }
const void* entry_get_factory(const char* id) { return register_and_select() ? kestrune_clap_get_factory(id) : nullptr; }

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entry_init, entry_deinit,
                                                               entry_get_factory};
