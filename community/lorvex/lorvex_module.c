/* The nine exported functions of the Lorvex Vazevad module (kst_create .. kst_get_asset).
 * Built for wasm32, pointers are offsets into the module's own memory; built natively (for the
 * benchmark), the same functions form a KstApi table directly. */
#include <stdint.h>

#include "community/lorvex/lorvex_assets.h"
#include "community/lorvex/lorvex_describe.h"
#include "community/lorvex/lorvex_dsp.h"

#ifdef __wasm__
#define KST_EXPORT(name) __attribute__((export_name(#name))) __attribute__((visibility("default")))
#else
#define KST_EXPORT(name)
#endif

/* No allocator in the module: instances come from a small static pool. The host makes one
 * module instance (its own memory) per plug-in instance, so one slot is the usual case. */
#define POOL 8
#define DESC_CAP 8192

typedef struct Slot {
  LxPhaser phaser;
  int in_use;
  char desc[DESC_CAP];
} Slot;

static Slot pool[POOL];

static Slot* slot_of(void* instance) {
  for (int i = 0; i < POOL; ++i)
    if (instance == &pool[i] && pool[i].in_use) return &pool[i];
  return 0;
}

KST_EXPORT(kst_create) int32_t kst_create(void** instance) {
  for (int i = 0; i < POOL; ++i) {
    if (!pool[i].in_use) {
      pool[i].in_use = 1;
      lx_init(&pool[i].phaser);
      *instance = &pool[i];
      return 0;
    }
  }
  return 1;
}

KST_EXPORT(kst_destroy) int32_t kst_destroy(void* instance) {
  Slot* s = slot_of(instance);
  if (!s) return 1;
  s->in_use = 0;
  return 0;
}

KST_EXPORT(kst_prepare) int32_t kst_prepare(void* instance, uint32_t max_block, float sample_rate) {
  Slot* s = slot_of(instance);
  if (!s || max_block == 0) return 1;
  return lx_prepare(&s->phaser, sample_rate);
}

KST_EXPORT(kst_describe) int32_t kst_describe(void* instance, const char** json, uint32_t* len) {
  Slot* s = slot_of(instance);
  if (!s) return 1;
  const uint32_t n = lx_describe(s->desc, DESC_CAP);
  if (!n) return 1;
  *json = s->desc;
  *len = n;
  return 0;
}

KST_EXPORT(kst_set_param) int32_t kst_set_param(void* instance, uint32_t index, float value) {
  Slot* s = slot_of(instance);
  return s ? lx_set_param(&s->phaser, index, value) : 1;
}

KST_EXPORT(kst_midi) int32_t kst_midi(void* instance, uint32_t frame, uint8_t status, uint8_t d1, uint8_t d2) {
  /* The phaser listens to audio only; MIDI is accepted and ignored. */
  return slot_of(instance) ? 0 : 1;
}

KST_EXPORT(kst_process)
int32_t kst_process(void* instance, const float* in_l, const float* in_r, float* out_l, float* out_r,
                    uint32_t frames) {
  Slot* s = slot_of(instance);
  if (!s) return 1;
  lx_process(&s->phaser, in_l, in_r, out_l, out_r, frames);
  return 0;
}

KST_EXPORT(kst_reset) int32_t kst_reset(void* instance) {
  Slot* s = slot_of(instance);
  if (!s) return 1;
  lx_reset(&s->phaser);
  return 0;
}

KST_EXPORT(kst_get_asset)
int32_t kst_get_asset(uint32_t index, const char** name, uint32_t* name_len, const uint8_t** data,
                      uint32_t* data_len) {
  if (index >= lx_asset_count) return 1;
  const LxAsset* a = &lx_assets[index];
  uint32_t n = 0;
  while (a->name[n]) ++n;
  *name = a->name;
  *name_len = n;
  *data = a->data;
  *data_len = a->size;
  return 0;
}
