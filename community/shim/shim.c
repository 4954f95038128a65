/* The host side of a carried community module: the KstApi table over a wasm2c instance.
 *
 * Compiled once per module with KST_MOD (the wasm2c module name), KST_MOD_HEADER (its
 * generated header) and KST_API_FN (the name of the accessor this file exports).
 *
 * Every call into module code runs under the runtime's trap guard, so a trap answers failure.
 * Audio, out-parameters, the description and the assets cross between host memory and the
 * module's linear memory through an exchange area the shim appends to that memory; every
 * offset and length the module answers is checked against the memory size before use. */
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "clap-plugins/community/kst_api.h"
#include "community/shim/wasm_runtime.h"
#include "wasm-rt-impl.h"
#include KST_MOD_HEADER

#define CAT_(a, b) a##b
#define CAT(a, b) CAT_(a, b)
#define MOD_T CAT(CAT(Z_, KST_MOD), _instance_t)
#define MOD_INIT CAT(CAT(Z_, KST_MOD), _init_module)
#define MOD_INSTANTIATE CAT(CAT(Z_, KST_MOD), _instantiate)
#define MOD_FREE CAT(CAT(Z_, KST_MOD), _free)
#define MOD_FN(name) CAT(CAT(CAT(Z_, KST_MOD), Z_), name)

/* Exchange area: four out-parameter words, then four audio buffers of `block` frames. */
#define XFER_HEAD 16u
#define PAGE 65536u
#define MAX_BLOCK 65536u
#define MAX_ASSETS 1024u
#define MAX_REPLAY 256u
#define MAX_DESCRIPTION (1u << 24)

typedef struct Inst {
  MOD_T mod;
  int live;    /* the module instance exists */
  int trapped; /* the module trapped: its memory is not trusted until prepare starts it anew */
  uint32_t handle;           /* the module's own instance pointer */
  uint32_t xfer, xfer_size;  /* exchange area in linear memory */
  uint32_t block;            /* frames per process call, from prepare */
  char* desc;                /* host copy of the last description */
  float params[MAX_REPLAY];  /* last value set per index, replayed into a restarted instance */
  uint8_t param_set[MAX_REPLAY];
} Inst;

static pthread_once_t module_once = PTHREAD_ONCE_INIT;
static void module_init(void) { MOD_INIT(); }

static void runtime_ready(void) {
  kst_wasm_runtime_init();
  pthread_once(&module_once, module_init);
}

static wasm_rt_memory_t* memory_of(Inst* in) { return MOD_FN(memory)(&in->mod); }

static int in_range(const wasm_rt_memory_t* m, uint32_t offset, uint64_t len) {
  return m->data && (uint64_t)offset + len <= m->size;
}

static int read_word(Inst* in, uint32_t offset, uint32_t* out) {
  const wasm_rt_memory_t* m = memory_of(in);
  if (!in_range(m, offset, 4)) return 0;
  memcpy(out, m->data + offset, 4);
  return 1;
}

/* Makes room for `bytes` of exchange area by growing the module's memory; main thread only. */
static int ensure_xfer(Inst* in, uint32_t bytes) {
  if (in->xfer_size >= bytes) return 1;
  const uint32_t pages = (bytes + PAGE - 1) / PAGE;
  wasm_rt_memory_t* m = memory_of(in);
  const uint32_t old = wasm_rt_grow_memory(m, pages);
  if (old == UINT32_MAX || !m->data) return 0;
  in->xfer = old * PAGE;
  in->xfer_size = pages * PAGE;
  return 1;
}

static int instantiate(Inst* in) {
  memset(&in->mod, 0, sizeof in->mod);
  if (wasm_rt_impl_try() != 0) {
    MOD_FREE(&in->mod);
    return 0;
  }
  MOD_INSTANTIATE(&in->mod);
  if (!memory_of(in)->data) {
    MOD_FREE(&in->mod);
    return 0;
  }
  in->live = 1;
  in->trapped = 0;
  in->xfer = in->xfer_size = 0;
  return 1;
}

static void stop(Inst* in) {
  if (in->live) MOD_FREE(&in->mod);
  in->live = 0;
}

/* Instantiates the module and asks it for an instance of its own. */
static int start(Inst* in, uint32_t block) {
  if (!instantiate(in)) return 0;
  if (!ensure_xfer(in, XFER_HEAD + 16u * block)) return 0;
  if (wasm_rt_impl_try() != 0) {
    in->trapped = 1;
    return 0;
  }
  if (MOD_FN(kst_create)(&in->mod, in->xfer) != 0) return 0;
  return read_word(in, in->xfer, &in->handle);
}

static int32_t api_create(void** instance) {
  runtime_ready();
  Inst* in = (Inst*)calloc(1, sizeof(Inst));
  if (!in) return 1;
  in->block = 64;
  if (!start(in, in->block)) {
    stop(in);
    free(in);
    return 1;
  }
  *instance = in;
  return 0;
}

static void destroy_handle(Inst* in) {
  if (wasm_rt_impl_try() != 0) return;
  MOD_FN(kst_destroy)(&in->mod, in->handle);
}

static int32_t api_destroy(void* instance) {
  Inst* in = (Inst*)instance;
  if (!in) return 1;
  if (in->live && !in->trapped) destroy_handle(in);
  stop(in);
  free(in->desc);
  free(in);
  return 0;
}

/* A trapped module restarts from fresh memory, with the parameter values it had been given. */
static int restart(Inst* in, uint32_t block) {
  stop(in);
  if (!start(in, block)) return 0;
  for (uint32_t i = 0; i < MAX_REPLAY; ++i) {
    if (!in->param_set[i]) continue;
    if (wasm_rt_impl_try() != 0) {
      in->trapped = 1;
      return 0;
    }
    MOD_FN(kst_set_param)(&in->mod, in->handle, i, in->params[i]);
  }
  return 1;
}

static int32_t api_prepare(void* instance, uint32_t max_block, float sample_rate) {
  Inst* in = (Inst*)instance;
  if (!in || max_block == 0 || max_block > MAX_BLOCK) return 1;
  if ((in->trapped || !in->live) && !restart(in, max_block)) return 1;
  if (!ensure_xfer(in, XFER_HEAD + 16u * max_block)) return 1;
  if (wasm_rt_impl_try() != 0) {
    in->trapped = 1;
    return 1;
  }
  if (MOD_FN(kst_prepare)(&in->mod, in->handle, max_block, sample_rate) != 0) return 1;
  in->block = max_block;
  return 0;
}

static int32_t api_describe(void* instance, const char** json, uint32_t* len) {
  Inst* in = (Inst*)instance;
  if (!in || in->trapped || !in->live) return 1;
  if (wasm_rt_impl_try() != 0) {
    in->trapped = 1;
    return 1;
  }
  if (MOD_FN(kst_describe)(&in->mod, in->handle, in->xfer, in->xfer + 4) != 0) return 1;
  uint32_t at = 0, n = 0;
  if (!read_word(in, in->xfer, &at) || !read_word(in, in->xfer + 4, &n)) return 1;
  const wasm_rt_memory_t* m = memory_of(in);
  if (n > MAX_DESCRIPTION || !in_range(m, at, n)) return 1;
  char* copy = (char*)malloc((size_t)n + 1);
  if (!copy) return 1;
  memcpy(copy, m->data + at, n);
  copy[n] = 0;
  free(in->desc);
  in->desc = copy;
  *json = copy;
  *len = n;
  return 0;
}

static int32_t api_set_param(void* instance, uint32_t index, float value) {
  Inst* in = (Inst*)instance;
  if (!in || in->trapped || !in->live) return 1;
  if (index < MAX_REPLAY) {
    in->params[index] = value;
    in->param_set[index] = 1;
  }
  if (wasm_rt_impl_try() != 0) {
    in->trapped = 1;
    return 1;
  }
  return MOD_FN(kst_set_param)(&in->mod, in->handle, index, value) != 0;
}

static int32_t api_midi(void* instance, uint32_t frame, uint8_t status, uint8_t d1, uint8_t d2) {
  Inst* in = (Inst*)instance;
  if (!in || in->trapped || !in->live) return 1;
  if (wasm_rt_impl_try() != 0) {
    in->trapped = 1;
    return 1;
  }
  return MOD_FN(kst_midi)(&in->mod, in->handle, frame, status, d1, d2) != 0;
}

static int32_t api_process(void* instance, const float* in_l, const float* in_r, float* out_l, float* out_r,
                           uint32_t frames) {
  Inst* in = (Inst*)instance;
  if (!in || in->trapped || !in->live || frames > in->block) return 1;
  if (frames == 0) return 0;
  const uint32_t stride = in->block * 4u;
  const uint32_t base = in->xfer + XFER_HEAD;
  const size_t bytes = (size_t)frames * 4u;
  wasm_rt_memory_t* m = memory_of(in);
  if (!in_range(m, base, 4ull * stride)) return 1;
  memcpy(m->data + base, in_l, bytes);
  memcpy(m->data + base + stride, in_r, bytes);
  if (wasm_rt_impl_try() != 0) {
    in->trapped = 1;
    return 1;
  }
  if (MOD_FN(kst_process)(&in->mod, in->handle, base, base + stride, base + 2 * stride, base + 3 * stride,
                          frames) != 0)
    return 1;
  m = memory_of(in); /* the module may have grown (and so moved) its memory */
  if (!in_range(m, base, 4ull * stride)) return 1;
  memcpy(out_l, m->data + base + 2 * stride, bytes);
  memcpy(out_r, m->data + base + 3 * stride, bytes);
  return 0;
}

static int32_t api_reset(void* instance) {
  Inst* in = (Inst*)instance;
  if (!in || in->trapped || !in->live) return 1;
  if (wasm_rt_impl_try() != 0) {
    in->trapped = 1;
    return 1;
  }
  return MOD_FN(kst_reset)(&in->mod, in->handle) != 0;
}

/* Assets: copied out of a private module instance once per process, kept for its life. */
typedef struct Asset {
  char* name;
  uint32_t name_len;
  uint8_t* data;
  uint32_t data_len;
} Asset;

static Asset assets[MAX_ASSETS];
static uint32_t asset_count;
static pthread_once_t assets_once = PTHREAD_ONCE_INIT;

static void* copy_out(const wasm_rt_memory_t* m, uint32_t at, uint32_t n) {
  uint8_t* p = (uint8_t*)malloc((size_t)n + 1);
  if (!p) return NULL;
  memcpy(p, m->data + at, n);
  p[n] = 0;
  return p;
}

/* Asks the module for asset `index`; 0 when it fails, traps or answers a bad range. */
static int fetch_asset(Inst* in, uint32_t index, Asset* out) {
  if (wasm_rt_impl_try() != 0) return 0;
  const uint32_t x = in->xfer;
  if (MOD_FN(kst_get_asset)(&in->mod, index, x, x + 4, x + 8, x + 12) != 0) return 0;
  uint32_t name_at, name_len, data_at, data_len;
  if (!read_word(in, x, &name_at) || !read_word(in, x + 4, &name_len) || !read_word(in, x + 8, &data_at) ||
      !read_word(in, x + 12, &data_len))
    return 0;
  const wasm_rt_memory_t* m = memory_of(in);
  if (!in_range(m, name_at, name_len) || !in_range(m, data_at, data_len)) return 0;
  out->name = (char*)copy_out(m, name_at, name_len);
  out->data = (uint8_t*)copy_out(m, data_at, data_len);
  if (!out->name || !out->data) {
    free(out->name);
    free(out->data);
    return 0;
  }
  out->name_len = name_len;
  out->data_len = data_len;
  return 1;
}

static void load_assets(void) {
  runtime_ready();
  Inst* in = (Inst*)calloc(1, sizeof(Inst));
  if (!in) return;
  if (instantiate(in) && ensure_xfer(in, XFER_HEAD)) {
    while (asset_count < MAX_ASSETS && fetch_asset(in, asset_count, &assets[asset_count])) ++asset_count;
  }
  stop(in);
  free(in);
}

static int32_t api_get_asset(uint32_t index, const char** name, uint32_t* name_len, const uint8_t** data,
                             uint32_t* data_len) {
  pthread_once(&assets_once, load_assets);
  if (index >= asset_count) return 1;
  *name = assets[index].name;
  *name_len = assets[index].name_len;
  *data = assets[index].data;
  *data_len = assets[index].data_len;
  return 0;
}

static const KstApi api = {api_create, api_destroy,  api_prepare, api_describe,  api_set_param,
                           api_midi,   api_process, api_reset,   api_get_asset};

const KstApi* KST_API_FN(void) { return &api; }
