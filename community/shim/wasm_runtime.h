#ifndef KST_WASM_RUNTIME_H
#define KST_WASM_RUNTIME_H
/* Process-wide set-up of the WebAssembly runtime shared by every carried module. */

/* Initialises the runtime once per process; safe to call from any thread, any number of times. */
void kst_wasm_runtime_init(void);

#endif
