/* A misbehaving community module for the shim's tests, built through the same pipeline as the
 * carried one:
 *  - process halves its input and scales it by parameter 2 ("level", 1 in fresh memory), and
 *    traps with an out-of-bounds store when the first left sample is exactly 1234.5 (after a
 *    long pause when the first right sample is 1.0);
 *  - describe answers a range outside its memory while parameter 1 is above 0.5;
 *  - asset 0 is fine, asset 1 names bytes outside its memory. */
#include <stdint.h>

#define EXPORT(name) __attribute__((export_name(#name)))

static int instance_word;
static float bad_describe;
static float level = 1.0f;
static const char desc[] =
    "{\"name\":\"Trap\",\"kind\":\"effect\",\"params\":[{\"name\":\"gain\",\"min\":0,\"max\":1,\"default\":0.5},"
    "{\"name\":\"bad_describe\",\"min\":0,\"max\":1,\"default\":0},{\"name\":\"level\",\"min\":0,\"max\":1,"
    "\"default\":1}]}";
static const char asset_name[] = "a.txt";
static const uint8_t asset_data[] = "hello";

EXPORT(kst_create) int32_t kst_create(void** instance) {
  *instance = &instance_word;
  return 0;
}
EXPORT(kst_destroy) int32_t kst_destroy(void* instance) { return 0; }
EXPORT(kst_prepare) int32_t kst_prepare(void* instance, uint32_t max_block, float rate) { return 0; }
EXPORT(kst_describe) int32_t kst_describe(void* instance, const char** json, uint32_t* len) {
  if (bad_describe > 0.5f) {
    *json = (const char*)(uintptr_t)0xfffff000u;
    *len = 4096;
    return 0;
  }
  *json = desc;
  *len = sizeof desc - 1;
  return 0;
}
EXPORT(kst_set_param) int32_t kst_set_param(void* instance, uint32_t index, float value) {
  if (index == 1) bad_describe = value;
  if (index == 2) level = value;
  return index < 3 ? 0 : 1;
}
EXPORT(kst_midi) int32_t kst_midi(void* instance, uint32_t frame, uint8_t s, uint8_t a, uint8_t b) { return 0; }
EXPORT(kst_process)
int32_t kst_process(void* instance, const float* in_l, const float* in_r, float* out_l, float* out_r, uint32_t n) {
  /* A first right sample of 1.0 makes the call slow, so that calls on two threads overlap. */
  if (n && in_r[0] == 1.0f) {
    volatile uint32_t spin = 0;
    while (spin < 200000u) spin = spin + 1u;
  }
  if (n && in_l[0] == 1234.5f) {
    volatile float* far = (volatile float*)(uintptr_t)0xfffffff0u;
    *far = 1.0f;
  }
  for (uint32_t i = 0; i < n; ++i) {
    out_l[i] = 0.5f * level * in_l[i];
    out_r[i] = 0.5f * level * in_r[i];
  }
  return 0;
}
EXPORT(kst_reset) int32_t kst_reset(void* instance) { return 0; }
EXPORT(kst_get_asset)
int32_t kst_get_asset(uint32_t index, const char** name, uint32_t* name_len, const uint8_t** data, uint32_t* len) {
  if (index > 1) return 1;
  *name = asset_name;
  *name_len = sizeof asset_name - 1;
  *data = index == 0 ? asset_data : (const uint8_t*)(uintptr_t)0xffff0000u;
  *len = index == 0 ? 5 : 0x20000;
  return 0;
}
