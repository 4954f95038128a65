/*
 * Puts the natively built kst_ functions into one constant KstApi table, so calls reach them
 * without the shim's trap guard or buffer copies.
 */
#include "community/lorvex/native_api.h"

/* These prototypes must match the definitions in lorvex_module.c by hand; the compiler cannot
   compare them across source files. */
int32_t kst_create(void** instance);
int32_t kst_destroy(void* instance);
int32_t kst_prepare(void* instance, uint32_t max_block, float sample_rate);
int32_t kst_describe(void* instance, const char** json, uint32_t* len);
int32_t kst_set_param(void* instance, uint32_t index, float value);
int32_t kst_midi(void* instance, uint32_t frame, uint8_t status, uint8_t d1, uint8_t d2);
int32_t kst_process(void* instance, const float* in_l, const float* in_r, float* out_l, float* out_r,
                    uint32_t frames);
int32_t kst_reset(void* instance);
int32_t kst_get_asset(uint32_t index, const char** name, uint32_t* name_len, const uint8_t** data,
                      uint32_t* data_len);

/* Filled by position, so the order must follow KstApi's fields. */
static const KstApi kNative = {kst_create, kst_destroy, kst_prepare, kst_describe, kst_set_param,
                               kst_midi,   kst_process, kst_reset,   kst_get_asset};

const KstApi* lorvex_native_api(void) { return &kNative; }
