#ifndef LORVEX_PARAMS_H
#define LORVEX_PARAMS_H
/* The nine parameters of Lorvex Vazevad, in the order of the module's set_param indices. */
#include <stdint.h>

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

#endif
