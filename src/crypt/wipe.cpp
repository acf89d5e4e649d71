#include "crypt/wipe.h"

void WipeSecret(void* bytes, uint32_t count) {
  // Through a volatile pointer: stores to memory about to go out of scope
  // must not be dropped as dead.
  volatile uint8_t* p = (volatile uint8_t*)bytes;
  while (count--) *p++ = 0;
}
