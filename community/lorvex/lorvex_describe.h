#ifndef LORVEX_DESCRIBE_H
#define LORVEX_DESCRIBE_H
/* Writes the module's description JSON: name, kind, features, VST3 subcategory, about text and
 * the nine parameter rows. */
#include <stdint.h>

/* Writes into `out` (at most `cap` bytes, no terminator needed) and answers the length, or 0
 * when it does not fit. */
uint32_t lx_describe(char* out, uint32_t cap);

#endif
