#ifndef KST_LORVEX_API_H
#define KST_LORVEX_API_H
/* The carried module Lorvex Vazevad behind its KstApi table (WebAssembly translated to C). */
#include "clap-plugins/community/kst_api.h"

#ifdef __cplusplus
extern "C" {
#endif

const KstApi* lorvex_api(void);

#ifdef __cplusplus
}
#endif

#endif
