#pragma once
/* CLAP version record and the version this layer implements (1.2.10). */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
} clap_version_t;

#ifdef __cplusplus
}
#endif

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 10
#define CLAP_VERSION_INIT {(uint32_t)CLAP_VERSION_MAJOR, (uint32_t)CLAP_VERSION_MINOR, (uint32_t)CLAP_VERSION_REVISION}

#ifdef __cplusplus
static constexpr clap_version_t CLAP_VERSION = CLAP_VERSION_INIT;
#endif

/* Versions before 1.0 were drafts and are not compatible. */
#define CLAP_VERSION_IS_COMPATIBLE(v) ((v).major >= 1)
