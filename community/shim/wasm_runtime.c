#include "community/shim/wasm_runtime.h"

#include <pthread.h>

#include "wasm-rt.h"

_Thread_local jmp_buf kst_rt_tls_jmp_buf;
_Thread_local uint32_t kst_rt_tls_depth;
_Thread_local uint32_t kst_rt_tls_saved_depth;
_Thread_local jmp_buf* kst_rt_tls_unwind;

static pthread_once_t once = PTHREAD_ONCE_INIT;

/* The modules are built with explicit bounds checks, so this installs no signal handler: the
 * host's own handlers stay in place. */
static void init(void) { wasm_rt_init(); }

void kst_wasm_runtime_init(void) { pthread_once(&once, init); }
