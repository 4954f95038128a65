#pragma once
/* Export and language helpers shared by the CLAP declarations. */
#if defined(_WIN32)
#define CLAP_EXPORT __declspec(dllexport)
#else
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define CLAP_CONSTEXPR constexpr
#else
#define CLAP_CONSTEXPR
#endif
