#include "community/lorvex/lorvex_describe.h"

#include <math.h>

#include "community/lorvex/lorvex_params.h"

/* The module has no C library beyond libm, so it writes its JSON by hand: a bounded writer
 * that remembers when it ran out of room. */
typedef struct Writer {
  char* out;
  uint32_t cap, len;
  int full;
} Writer;

static void put(Writer* w, char c) {
  if (w->len < w->cap) w->out[w->len++] = c;
  else w->full = 1;
}

static void raw(Writer* w, const char* s) {
  while (*s) put(w, *s++);
}

static void string(Writer* w, const char* s) {
  static const char hex[] = "0123456789abcdef";
  put(w, '"');
  for (; *s; ++s) {
    const unsigned char c = (unsigned char)*s;
    if (c == '"' || c == '\\') {
      put(w, '\\');
      put(w, (char)c);
    } else if (c < 0x20) {
      raw(w, "\\u00");
      put(w, hex[c >> 4]);
      put(w, hex[c & 15]);
    } else {
      put(w, (char)c);
    }
  }
  put(w, '"');
}

/* A float as a JSON number with up to six decimals, trailing zeros dropped. The parameter
 * ranges are short decimals, so this round-trips them to the float the module uses. */
static void number(Writer* w, float v) {
  if (!isfinite(v)) v = 0.0f;
  if (v < 0.0f) {
    put(w, '-');
    v = -v;
  }
  const uint64_t scaled = (uint64_t)llround((double)v * 1e6);
  const uint64_t whole = scaled / 1000000u;
  uint64_t frac = scaled % 1000000u;
  char digits[24];
  int n = 0;
  uint64_t x = whole;
  do {
    digits[n++] = (char)('0' + x % 10u);
    x /= 10u;
  } while (x);
  while (n) put(w, digits[--n]);
  if (frac) {
    put(w, '.');
    int places = 6;
    while (frac % 10u == 0) {
      frac /= 10u;
      --places;
    }
    char f[6];
    for (int i = places - 1; i >= 0; --i) {
      f[i] = (char)('0' + frac % 10u);
      frac /= 10u;
    }
    for (int i = 0; i < places; ++i) put(w, f[i]);
  }
}

uint32_t lx_describe(char* out, uint32_t cap) {
  Writer w = {out, cap, 0, 0};
  raw(&w, "{\"name\":");
  string(&w, "Lorvex Vazevad");
  raw(&w, ",\"kind\":\"effect\",\"features\":[\"phaser\",\"stereo\"],\"vst3\":\"Fx|Modulation\",\"about\":");
  string(&w,
         "A stereo phaser fired by transients: every hit throws the notches up the spectrum, and they "
         "glide back down before the next one.");
  raw(&w, ",\"params\":[");
  for (int i = 0; i < LX_PARAM_COUNT; ++i) {
    const LxParamRow* r = &lx_params[i];
    if (i) put(&w, ',');
    raw(&w, "{\"name\":");
    string(&w, r->name);
    raw(&w, ",\"unit\":");
    string(&w, r->unit);
    raw(&w, ",\"help\":");
    string(&w, r->help);
    raw(&w, ",\"min\":");
    number(&w, r->min);
    raw(&w, ",\"max\":");
    number(&w, r->max);
    raw(&w, ",\"default\":");
    number(&w, r->def);
    put(&w, '}');
  }
  raw(&w, "]}");
  return w.full ? 0 : w.len;
}
