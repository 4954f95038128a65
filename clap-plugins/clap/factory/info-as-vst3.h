#pragma once
/* The wrapper kit's VST3 information factory: vendor facts and, per plug-in index, the VST3
 * vendor, component id and subcategory text. */
#include <stdbool.h>
#include <stdint.h>

#include "clap-plugins/clap/private-macros.h"

static const CLAP_CONSTEXPR char CLAP_PLUGIN_FACTORY_INFO_VST3[] = "clap.plugin-factory-info-as-vst3/0";

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t array_of_16_bytes[16];

typedef struct clap_plugin_info_as_vst3 {
  const char* vendor;
  const array_of_16_bytes* componentId;
  const char* features;
} clap_plugin_info_as_vst3_t;

typedef struct clap_plugin_factory_as_vst3 {
  const char* vendor;
  const char* vendor_url;
  const char* email_contact;
  const clap_plugin_info_as_vst3_t* (*get_vst3_info)(const struct clap_plugin_factory_as_vst3* factory,
                                                      uint32_t index);
} clap_plugin_factory_as_vst3_t;

#ifdef __cplusplus
}
#endif
