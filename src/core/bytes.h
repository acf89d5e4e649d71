// Byte helpers every room shares: the stub links no C library compare.
#ifndef SFX_CORE_BYTES_H
#define SFX_CORE_BYTES_H

#include <stdint.h>

// 0 when the first count bytes are equal (also for count 0), else 1.
int BytesDiffer(const void* a, const void* b, uint32_t count);

#endif
