#ifndef KST_RT_TLS_H
#define KST_RT_TLS_H
/* Force-included before every file that includes the WebAssembly runtime's header.
 *
 * The runtime keeps its trap target (a jmp_buf) and its call-depth counters in process
 * globals. A host may run two plug-in instances on two audio threads at once; with shared
 * globals one thread's trap would jump into the other thread's stack. These macros rename
 * those globals (and the unwind target that every guard sets) to accessors of thread-local
 * copies without changing the runtime's source: its declarations of them turn into harmless
 * function declarations. */
#include <setjmp.h>
#include <stdint.h>

extern _Thread_local jmp_buf kst_rt_tls_jmp_buf;
extern _Thread_local uint32_t kst_rt_tls_depth;
extern _Thread_local uint32_t kst_rt_tls_saved_depth;
extern _Thread_local jmp_buf* kst_rt_tls_unwind;

static inline jmp_buf* kst_rt_jmp(void) { return &kst_rt_tls_jmp_buf; }
static inline uint32_t* kst_rt_depth(void) { return &kst_rt_tls_depth; }
static inline uint32_t* kst_rt_saved_depth(void) { return &kst_rt_tls_saved_depth; }
static inline jmp_buf** kst_rt_unwind(void) { return &kst_rt_tls_unwind; }

#define wasm_rt_jmp_buf (*kst_rt_jmp())
#define wasm_rt_call_stack_depth (*kst_rt_depth())
#define wasm_rt_saved_call_stack_depth (*kst_rt_saved_depth())
#define g_unwind_target (*kst_rt_unwind())

#endif
