#pragma once
#include <stdint.h>

/* Beat and second positions in the transport are fixed point with 31 fractional bits. */
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
#define CLAP_BEATTIME_FACTOR (1LL << 31)
#define CLAP_SECTIME_FACTOR (1LL << 31)
