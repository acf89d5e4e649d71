#include "extract/crc.h"

#include "extract/state.h"

void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    gState.crcTable[n] = c;
  }
}

void CrcUpdate(const uint8_t* bytes, uint32_t count) {
  const uint32_t* table = gState.crcTable;
  uint32_t c = gState.runningCrc;
  while (count--) c = table[(c ^ *bytes++) & 0xFF] ^ (c >> 8);
  gState.runningCrc = c;
}
