// Selection, init and the three factories: the CLAP plug-in factory and the wrapper kit's VST3
// and AUv2 information factories. Each lists only the selected row.
#include "clap-plugins/plugin/entry.h"

#include <cstring>

#include "clap-plugins/desc/store.h"
#include "clap-plugins/plugin/instance.h"
#include "engine/util/background.h"

namespace {

uint32_t f_count(const clap_plugin_factory_t*) noexcept { return desc::selected() ? 1 : 0; }

const clap_plugin_descriptor_t* f_descriptor(const clap_plugin_factory_t*, uint32_t index) noexcept {
  const desc::Record* r = desc::selected();
  return r && index == 0 ? &r->descriptor : nullptr;
}

const clap_plugin_t* f_create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) noexcept {
  const desc::Record* r = desc::selected();
  if (!r || !host || !id || r->clap_id != id || !CLAP_VERSION_IS_COMPATIBLE(host->clap_version)) return nullptr;
  return plugin::create_instance(host, *r);
}

const clap_plugin_factory_t kFactory = {f_count, f_descriptor, f_create};

const clap_plugin_info_as_vst3_t* vst3_info(const clap_plugin_factory_as_vst3_t*, uint32_t index) noexcept {
  const desc::Record* r = desc::selected();
  return r && index == 0 ? &r->vst3 : nullptr;
}

const clap_plugin_factory_as_vst3_t kVst3 = {desc::kVendor, "", "", vst3_info};

bool auv2_info(const clap_plugin_factory_as_auv2_t*, uint32_t index, clap_plugin_info_as_auv2_t* info) noexcept {
  const desc::Record* r = desc::selected();
  if (!r || index != 0 || !info) return false;
  const char* type = r->def.kind == desc::Kind::Instrument ? "aumu"
                     : r->def.kind == desc::Kind::NoteEffect ? "aumi"
                                                             : "aufx";
  std::memcpy(info->au_type, type, 5);
  std::memcpy(info->au_subt, r->code.c_str(), 4);
  info->au_subt[4] = 0;
  return true;
}

const clap_plugin_factory_as_auv2_t kAuv2 = {"Kstr", "Kestrune", auv2_info};

}  // namespace

extern "C" {

bool kestrune_clap_select(const char* clap_id) { return clap_id && desc::select(clap_id); }

bool kestrune_clap_init(const char*) {
  util::background::resume();  // a module initialised again after a deinit runs its loaders again
  desc::build_store();
  return true;
}

const void* kestrune_clap_get_factory(const char* id) {
  if (!id) return nullptr;
  if (!std::strcmp(id, CLAP_PLUGIN_FACTORY_ID)) return &kFactory;
  if (!std::strcmp(id, CLAP_PLUGIN_FACTORY_INFO_VST3)) return &kVst3;
  if (!std::strcmp(id, CLAP_PLUGIN_FACTORY_INFO_AUV2)) return &kAuv2;
  return nullptr;
}

// The host unmaps the module after this: background work (kit loads, pack installs, instrument
// and source loaders) is asked to stop at its next step and every thread of it has ended when
// this returns.
void kestrune_clap_deinit(void) { util::background::stop_all(); }

}  // extern "C"
