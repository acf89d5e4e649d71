/*
 * Walks two buffers in step up to the first mismatch; the result gives no ordering.
 */
#include "core/bytes.h"

int BytesDiffer(const void* a, const void* b, uint32_t count) {
  const uint8_t* p = (const uint8_t*)a;
  const uint8_t* q = (const uint8_t*)b;
  for (uint32_t i = 0; i < count; i++)
    if (p[i] != q[i]) return 1;
  return 0;
}
