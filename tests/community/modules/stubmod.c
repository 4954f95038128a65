/* Stub community modules for the tests of registration and of the panel parts, built through
 * the same pipeline as the carried module. One source, one variant per build:
 *   STUB_BAD_JSON  describe answers text that is not JSON
 *   STUB_TOO_MANY  describe answers 257 parameter rows
 *   STUB_MIN_MAX   describe answers a row whose minimum lies above its maximum
 *   STUB_ASSETS    a valid description and a table of assets that exercises the panel-parts
 *                  rules: see `assets` below
 * The audio functions pass the input through. */
#include <stdint.h>

#define EXPORT(name) __attribute__((export_name(#name)))

static int instance_word;
static char desc[65536];
static uint32_t desc_len;

static void put(const char* s) {
  while (*s && desc_len < sizeof desc) desc[desc_len++] = *s++;
}

static void build_description(void) {
  desc_len = 0;
#if defined(STUB_BAD_JSON)
  put("{\"name\": \"Stub\", \"kind\": \"effect\", \"params\": [{\"name\": \"gain\",");
#elif defined(STUB_TOO_MANY)
  put("{\"name\":\"Stub\",\"kind\":\"effect\",\"params\":[");
  for (int i = 0; i < 257; ++i) {
    char name[8] = {'p', '_', (char)('0' + i / 100), (char)('0' + i / 10 % 10), (char)('0' + i % 10), 0};
    if (i) put(",");
    put("{\"name\":\"");
    put(name);
    put("\",\"unit\":\"\",\"help\":\"\",\"min\":0,\"max\":1,\"default\":0}");
  }
  put("]}");
#elif defined(STUB_MIN_MAX)
  put("{\"name\":\"Stub\",\"kind\":\"effect\",\"params\":[{\"name\":\"gain\",\"unit\":\"\",\"help\":\"\","
      "\"min\":1,\"max\":0,\"default\":0.5}]}");
#else
  put("{\"name\":\"Stub\",\"kind\":\"effect\",\"features\":[\"stereo\"],\"vst3\":\"Fx\",\"params\":[{\"name\":"
      "\"gain\",\"unit\":\"\",\"help\":\"\",\"min\":0,\"max\":1,\"default\":0.5}]}");
#endif
}

#if defined(STUB_ASSETS)
/* Index: name / bytes
 *   0: "panel.json" / "{\"size\":[10,10]}"   the panel text, taken out of the map
 *   1: "a.png" / "first"
 *   2: "\xff\xfe.png" / "bad name"           a name that is not UTF-8: skipped
 *   3: "a.png" / "second"                    replaces index 1
 *   4: "b.png" / "bee"
 *   5: "" / "no name"                        no name: the list stops here
 *   6: "c.png" / "never read" */
static const struct {
  const char* name;
  const char* data;
} assets[] = {{"panel.json", "{\"size\":[10,10]}"}, {"a.png", "first"}, {"\xff\xfe.png", "bad name"},
              {"a.png", "second"},                   {"b.png", "bee"},   {"", "no name"},
              {"c.png", "never read"}};
#define ASSET_COUNT (sizeof assets / sizeof assets[0])
#else
#define ASSET_COUNT 0
#endif

static uint32_t length(const char* s) {
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

EXPORT(kst_create) int32_t kst_create(void** instance) {
  *instance = &instance_word;
  return 0;
}
EXPORT(kst_destroy) int32_t kst_destroy(void* instance) { return 0; }
EXPORT(kst_prepare) int32_t kst_prepare(void* instance, uint32_t max_block, float rate) { return 0; }
EXPORT(kst_describe) int32_t kst_describe(void* instance, const char** json, uint32_t* len) {
  build_description();
  *json = desc;
  *len = desc_len;
  return 0;
}
EXPORT(kst_set_param) int32_t kst_set_param(void* instance, uint32_t index, float value) { return 0; }
EXPORT(kst_midi) int32_t kst_midi(void* instance, uint32_t frame, uint8_t s, uint8_t a, uint8_t b) { return 0; }
EXPORT(kst_process)
int32_t kst_process(void* instance, const float* in_l, const float* in_r, float* out_l, float* out_r, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    out_l[i] = in_l[i];
    out_r[i] = in_r[i];
  }
  return 0;
}
EXPORT(kst_reset) int32_t kst_reset(void* instance) { return 0; }
EXPORT(kst_get_asset)
int32_t kst_get_asset(uint32_t index, const char** name, uint32_t* name_len, const uint8_t** data, uint32_t* len) {
#if defined(STUB_ASSETS)
  if (index >= ASSET_COUNT) return 1;
  *name = assets[index].name;
  *name_len = length(assets[index].name);
  *data = (const uint8_t*)assets[index].data;
  *len = length(assets[index].data);
  return 0;
#else
  (void)length;
  return 1;
#endif
}
