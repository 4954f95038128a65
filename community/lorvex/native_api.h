#ifndef KESTRUNE_LORVEX_NATIVE_API_H
#define KESTRUNE_LORVEX_NATIVE_API_H
/* The module's C compiled natively, behind the same table as the sandboxed build; only for
 * measuring what the sandbox costs and for checking that both render the same samples. */
#include "clap-plugins/community/kst_api.h"

#ifdef __cplusplus
extern "C" {
#endif

const KstApi* lorvex_native_api(void);

#ifdef __cplusplus
}
#endif

#endif
