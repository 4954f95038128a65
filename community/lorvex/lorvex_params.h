#ifndef LORVEX_PARAMS_H
#define LORVEX_PARAMS_H
/* The nine parameters of Lorvex Vazevad, in the order of the module's set_param indices. This
 * table is the one list of them: the module's description, the artwork generator's panel and the
 * benchmark's rows are all read from it. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LX_ZAP,
  LX_THRESHOLD_DB,
  LX_CENTER_HZ,
  LX_DECAY_MS,
  LX_FEEDBACK,
  LX_DEPTH,
  LX_SPREAD_OCT,
  LX_MIX,
  LX_OUTPUT_DB,
  LX_PARAM_COUNT
};

typedef struct LxParamRow {
  const char* name;
  const char* unit;
  const char* help;
  float min, max, def;
} LxParamRow;

extern const LxParamRow lx_params[LX_PARAM_COUNT];

#ifdef __cplusplus
}
#endif

#endif
