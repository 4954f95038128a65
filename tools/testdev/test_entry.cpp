// The entry unit of build/KestruneTest.clap: identical to the product's except that the row it
// selects is read from KESTRUNE_TEST_SELECT, and the test devices can be published first.
#include <cstdlib>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/plugin/entry.h"
#include "tools/testdev/devices.h"

namespace {

bool register_and_select() {
  const char* sel = std::getenv("KESTRUNE_TEST_SELECT");
  if (!sel) return false;
  testdev::publish(sel);  // only test ids publish anything
  return kestrune_clap_select(sel);
}

bool entry_init(const char* path) { return register_and_select() && kestrune_clap_init(path); }
void entry_deinit() { kestrune_clap_deinit(); }
const void* entry_get_factory(const char* id) { return register_and_select() ? kestrune_clap_get_factory(id) : nullptr; }

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entry_init, entry_deinit,
                                                               entry_get_factory};
