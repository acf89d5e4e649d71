// Decryption of traditional ZIP encryption: three keys driven by the plain bytes.
#include "crypt/crypt.h"

#include "core/report.h"
#include "core/state.h"
#include "core/stream.h"

enum { ENCRYPTION_HEADER_SIZE = 12 };

static uint32_t CrcStep(uint32_t c, uint8_t b) {
  return gState.crcTable[(c ^ b) & 0xFF] ^ (c >> 8);
}

void UpdateKeys(uint8_t plain) {
  uint32_t* keys = gState.keys;
  keys[0] = CrcStep(keys[0], plain);
  keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
  keys[2] = CrcStep(keys[2], (uint8_t)(keys[1] >> 24));
}

static void InitKeys(const char* password) {
  gState.keys[0] = 0x12345678u;
  gState.keys[1] = 0x23456789u;
  gState.keys[2] = 0x34567890u;
  for (const uint8_t* p = (const uint8_t*)password; *p; p++) UpdateKeys(*p);
}

uint8_t DecryptByte() {
  uint16_t t = (uint16_t)(gState.keys[2] | 2);
  return (uint8_t)(((uint32_t)t * (uint32_t)(t ^ 1)) >> 8);
}

// 0 when the 12th plain byte matches the entry's check byte, -1 otherwise.
static int TestEncryptionHeader(const uint8_t header[ENCRYPTION_HEADER_SIZE]) {
  InitKeys(gState.password);
  uint8_t plain = 0;
  for (int i = 0; i < ENCRYPTION_HEADER_SIZE; i++) {
    plain = (uint8_t)(header[i] ^ DecryptByte());
    UpdateKeys(plain);
  }
  // Writers that stream (bit 3) cannot know the CRC in advance and check
  // against the time instead.
  uint8_t check = gState.entryHasDescriptor ? (uint8_t)(gState.entryHeader.modTime >> 8)
                                            : (uint8_t)(gState.entryHeader.crc32 >> 24);
  return plain == check ? 0 : -1;
}

int CheckPassword() {
  if (!gState.password) return 0;
  // A declared size below the header's own would read the header out of
  // whatever follows the entry and leave the walk inside it.
  uint32_t& remaining = EntryRemaining();
  if (remaining < (uint32_t)ENCRYPTION_HEADER_SIZE) ReportReadError(READ_ERROR_ENCRYPTION_HEADER);
  uint8_t header[ENCRYPTION_HEADER_SIZE];
  if (!TakeArchiveBytes(header, sizeof header)) ReportReadError(READ_ERROR_ENCRYPTION_HEADER);
  remaining -= ENCRYPTION_HEADER_SIZE;
  return TestEncryptionHeader(header) == 0 ? 1 : 0;
}
