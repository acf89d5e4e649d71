// CRC-32 of ZIP, eight bytes per step ("slicing by 8"): the same result as
// the byte-wise table walk at a fraction of the cost per byte.
#include "core/crc.h"

// Built once by BuildCrcTable and only read after it: constants that cost
// 8 KiB of image if stored.
struct CrcTables {
  uint32_t bytes[256];  // the byte-wise table
  // bytes advanced by 1 to 7 further zero bytes: CrcUpdate takes eight
  // bytes per step with them.
  uint32_t slices[7][256];
};

static CrcTables gCrc;

void BuildCrcTable() {
  uint32_t* table = gCrc.bytes;
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[n] = c;
  }
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = table[n];
    for (int k = 0; k < 7; k++) {
      c = table[c & 0xFF] ^ (c >> 8);
      gCrc.slices[k][n] = c;
    }
  }
}

const uint32_t* CrcTable() { return gCrc.bytes; }

static uint32_t LoadLittle32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t CrcUpdate(uint32_t c, const uint8_t* bytes, uint32_t count) {
  const uint32_t* t0 = gCrc.bytes;
  const uint32_t(*t)[256] = gCrc.slices;
  for (; count >= 8; count -= 8, bytes += 8) {
    uint32_t lo = LoadLittle32(bytes) ^ c;
    uint32_t hi = LoadLittle32(bytes + 4);
    c = t[6][lo & 0xFF] ^ t[5][(lo >> 8) & 0xFF] ^ t[4][(lo >> 16) & 0xFF] ^ t[3][lo >> 24] ^
        t[2][hi & 0xFF] ^ t[1][(hi >> 8) & 0xFF] ^ t[0][(hi >> 16) & 0xFF] ^ t0[hi >> 24];
  }
  while (count--) c = t0[(c ^ *bytes++) & 0xFF] ^ (c >> 8);
  return c;
}
