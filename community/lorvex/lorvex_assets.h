#ifndef LORVEX_ASSETS_H
#define LORVEX_ASSETS_H
/* The files the module carries (panel.json and its pictures), embedded at build time. */
#include <stdint.h>

typedef struct LxAsset {
  const char* name;
  const uint8_t* data;
  uint32_t size;
} LxAsset;

extern const LxAsset lx_assets[];
extern const uint32_t lx_asset_count;

#endif
