#pragma once
/* The wrapper kit's AUv2 information factory: the manufacturer and, per plug-in index, the AU
 * type ("aumu", "aufx", "aumi") and subtype (four characters). */
#include <stdbool.h>
#include <stdint.h>

#include "clap-plugins/clap/private-macros.h"

static const CLAP_CONSTEXPR char CLAP_PLUGIN_FACTORY_INFO_AUV2[] = "clap.plugin-factory-info-as-auv2.draft0";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_info_as_auv2 {
  char au_type[5];
  char au_subt[5];
} clap_plugin_info_as_auv2_t;

typedef struct clap_plugin_factory_as_auv2 {
  const char* manufacturer_code;
  const char* manufacturer_name;
  bool (*get_auv2_info)(const struct clap_plugin_factory_as_auv2* factory, uint32_t index,
                        clap_plugin_info_as_auv2_t* info);
} clap_plugin_factory_as_auv2_t;

#ifdef __cplusplus
}
#endif
