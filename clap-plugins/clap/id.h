/*
 * Defines 32-bit ids, with the largest value reserved for none.
 */
#pragma once
#include <stdbool.h>
#include <stdint.h>

typedef uint32_t clap_id;
#define CLAP_INVALID_ID UINT32_MAX
