#ifndef KESTRUNE_KST_API_H
#define KESTRUNE_KST_API_H
/* The C interface of a community plug-in module. Every function answers 0 on success.
 * create/destroy/prepare/describe/get_asset run on the main thread; set_param/midi/process/reset
 * on the audio thread; one instance is never called from two threads at once. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KstApi {
  int32_t (*create)(void** instance);
  int32_t (*destroy)(void* instance);
  int32_t (*prepare)(void* instance, uint32_t max_block, float sample_rate);
  /* UTF-8 JSON description; the text stays valid until the next call on the instance. */
  int32_t (*describe)(void* instance, const char** json, uint32_t* len);
  int32_t (*set_param)(void* instance, uint32_t index, float value);
  int32_t (*midi)(void* instance, uint32_t frame, uint8_t status, uint8_t d1, uint8_t d2);
  /* At most max_block frames; the input and output buffers may be the same memory. */
  int32_t (*process)(void* instance, const float* in_l, const float* in_r, float* out_l, float* out_r,
                     uint32_t frames);
  int32_t (*reset)(void* instance);
  /* Asset `index` of the module: its name and bytes, valid for the life of the process. */
  int32_t (*get_asset)(uint32_t index, const char** name, uint32_t* name_len, const uint8_t** data,
                       uint32_t* data_len);
} KstApi;

#ifdef __cplusplus
}
#endif

#endif
