// Decryption of traditional ZIP encryption: three keys driven by the plain bytes.
#include "crypt/crypt.h"

#include "core/crc.h"

static void UpdateKeys(ZipKeys* keys, const uint32_t* crc, uint8_t plain) {
  uint32_t* k = keys->k;
  k[0] = crc[(k[0] ^ plain) & 0xFF] ^ (k[0] >> 8);
  k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
  uint8_t high = (uint8_t)(k[1] >> 24);
  k[2] = crc[(k[2] ^ high) & 0xFF] ^ (k[2] >> 8);
}

void InitKeys(ZipKeys* keys, const char* password) {
  const uint32_t* crc = CrcTable();
  keys->k[0] = 0x12345678u;
  keys->k[1] = 0x23456789u;
  keys->k[2] = 0x34567890u;
  for (const uint8_t* p = (const uint8_t*)password; *p; p++) UpdateKeys(keys, crc, *p);
}

void DecryptBytes(ZipKeys* keys, uint8_t* bytes, uint32_t count) {
  const uint32_t* crc = CrcTable();
  for (uint32_t i = 0; i < count; i++) {
    uint16_t t = (uint16_t)(keys->k[2] | 2);
    uint8_t plain = (uint8_t)(bytes[i] ^ (uint8_t)(((uint32_t)t * (uint32_t)(t ^ 1)) >> 8));
    bytes[i] = plain;
    UpdateKeys(keys, crc, plain);
  }
}

void ForgetKeys(ZipKeys* keys) { WipeBytes(keys, sizeof *keys); }
