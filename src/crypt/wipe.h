// Zeroing secrets (keys, their schedules, hash states keyed by them) in a
// way the compiler keeps, for code the builder compiles too.
#ifndef SFX_CRYPT_WIPE_H
#define SFX_CRYPT_WIPE_H

#include <stdint.h>

void WipeSecret(void* bytes, uint32_t count);

#endif
