#pragma once
// Run-time dispatch of a hot loop to the widest vectors the CPU has, without building the whole
// product for one instruction set: the compiler's function multiversioning emits the marked
// function twice on x86-64, for baseline SSE2 and for AVX2, and the loader picks one once on
// the running CPU. AVX2 alone brings no FMA, so both versions give the same floats; only the
// vector width differs. Elsewhere (arm64, other compilers) the mark is empty, and so it is
// under ThreadSanitizer, whose instrumented choosing code would run before its run time is set
// up, and with clang, which refuses an AVX2 clone that calls an inline helper passing eight-lane
// vectors by value (a calling convention that differs between the clones).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && \
    !defined(__SANITIZE_THREAD__)
#define KST_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KST_VECTOR_CLONES
#endif
