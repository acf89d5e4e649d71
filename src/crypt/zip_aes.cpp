// The AE-1/AE-2 entry layer: PBKDF2-HMAC-SHA1 with 1,000 iterations gives
// AES key || MAC key || verifier; the data is AES-CTR with a little-endian
// counter from 1 and a zero nonce; the MAC is HMAC-SHA1 of the encrypted
// data cut to its first ten bytes.
#include "crypt/zip_aes.h"

#include "crypt/pbkdf2.h"
#include "crypt/wipe.h"

// The field's vendor id, "AE", read as a little-endian word.
enum : uint16_t { ZIP_AES_VENDOR_ID = 'A' | 'E' << 8 };

static uint16_t ReadLittle16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

static void WriteLittle16(uint8_t* p, uint16_t x) {
  p[0] = (uint8_t)x;
  p[1] = (uint8_t)(x >> 8);
}

// A wrong size leaves *field untouched; with the right size its members are filled before they are
// judged, so they hold the raw values even when the result is false.
bool ZipAesReadField(const uint8_t* data, uint32_t size, ZipAesField* field) {
  if (size != ZIP_AES_EXTRA_SIZE) return false;
  field->version = ReadLittle16(data);
  field->strength = data[4];
  field->method = ReadLittle16(data + 5);
  return ReadLittle16(data + 2) == ZIP_AES_VENDOR_ID &&
         (field->version == ZIP_AES_AE1 || field->version == ZIP_AES_AE2) &&
         ZipAesSaltSize(field->strength) != 0;
}

void ZipAesWriteField(const ZipAesField* field, uint8_t data[ZIP_AES_EXTRA_SIZE]) {
  WriteLittle16(data, field->version);
  WriteLittle16(data + 2, ZIP_AES_VENDOR_ID);
  data[4] = field->strength;
  WriteLittle16(data + 5, field->method);
}

// Salt and key grow with the strength: 8 and 16 bytes, 12 and 24, 16 and 32.
uint32_t ZipAesSaltSize(uint32_t strength) {
  // The range is tested first, so 0 and 4 both give 0, the mark for an unknown strength that the
  // callers test.
  return strength >= ZIP_AES_128 && strength <= ZIP_AES_256 ? 4 * (strength + 1) : 0;
}

uint32_t ZipAesOverhead(uint32_t strength) {
  uint32_t salt = ZipAesSaltSize(strength);
  // For AES-256 this is 16 + 2 + 10 = 28 bytes.
  return salt ? salt + ZIP_AES_VERIFIER_SIZE + ZIP_AES_MAC_SIZE : 0;
}

bool ZipAesStart(ZipAesContext* c, const uint8_t* password, uint32_t passwordBytes,
                 uint32_t strength, const uint8_t* salt, uint8_t verifier[ZIP_AES_VERIFIER_SIZE]) {
  uint32_t saltBytes = ZipAesSaltSize(strength);
  if (saltBytes == 0) return false;
  uint32_t keyBytes = 2 * saltBytes;
  // Sized for the longest key. With AES-256 the cipher key is bytes 0 to 31, the MAC key 32 to 63
  // and the verifier 64 and 65.
  uint8_t derived[2 * AES_KEY_MAX + ZIP_AES_VERIFIER_SIZE];
  Pbkdf2HmacSha1(password, passwordBytes, salt, saltBytes, ZIP_AES_ITERATIONS, derived,
                 2 * keyBytes + ZIP_AES_VERIFIER_SIZE);
  AesStart(&c->cipher, derived, keyBytes);
  HmacSha1Start(&c->mac, derived + keyBytes, keyBytes);
  verifier[0] = derived[2 * keyBytes];
  verifier[1] = derived[2 * keyBytes + 1];
  WipeSecret(derived, sizeof derived);
  for (int i = 0; i < AES_BLOCK_SIZE; i++) c->counter[i] = 0;
  // A key stream marked as used up makes the first byte step the counter from 0 to 1 before
  // anything is encrypted.
  c->keyStreamUsed = AES_BLOCK_SIZE;
  return true;
}

bool ZipAesStartDecrypt(ZipAesContext* c, const uint8_t* password, uint32_t passwordBytes,
                        uint32_t strength, const uint8_t* salt,
                        const uint8_t storedVerifier[ZIP_AES_VERIFIER_SIZE]) {
  uint8_t verifier[ZIP_AES_VERIFIER_SIZE];
  if (!ZipAesStart(c, password, passwordBytes, strength, salt, verifier)) return false;
  if (verifier[0] == storedVerifier[0] && verifier[1] == storedVerifier[1]) return true;
  ZipAesWipe(c);
  return false;
}

// The position in keyStream outlives the call: after 20 bytes, the next call goes on at byte 4 of
// the second block.
static void ApplyKeyStream(ZipAesContext* c, uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    // The counter's lowest byte comes first, and the carry stops at the first byte that does not
    // wrap to 0: FF 00 becomes 00 01.
    if (c->keyStreamUsed == AES_BLOCK_SIZE) {
      // The next counter value, carried across the whole block.
      for (int j = 0; j < AES_BLOCK_SIZE && ++c->counter[j] == 0; j++) {
      }
      // AesEncrypt works in place, so it gets a copy: the plain counter is needed for the next
      // step.
      for (int j = 0; j < AES_BLOCK_SIZE; j++) c->keyStream[j] = c->counter[j];
      AesEncrypt(&c->cipher, c->keyStream);
      c->keyStreamUsed = 0;
    }
    bytes[i] ^= c->keyStream[c->keyStreamUsed++];
  }
}

void ZipAesDecrypt(ZipAesContext* c, uint8_t* bytes, uint32_t count) {
  // Must come before the key stream, which overwrites the encrypted bytes the MAC covers.
  HmacSha1Update(&c->mac, bytes, count);
  ApplyKeyStream(c, bytes, count);
}

void ZipAesEncrypt(ZipAesContext* c, uint8_t* bytes, uint32_t count) {
  ApplyKeyStream(c, bytes, count);
  HmacSha1Update(&c->mac, bytes, count);
}

void ZipAesFinish(ZipAesContext* c, uint8_t mac[ZIP_AES_MAC_SIZE]) {
  uint8_t full[SHA1_DIGEST_SIZE];
  HmacSha1Finish(&c->mac, full);
  for (int i = 0; i < ZIP_AES_MAC_SIZE; i++) mac[i] = full[i];
  ZipAesWipe(c);
}

bool ZipAesCheckMac(ZipAesContext* c, const uint8_t storedMac[ZIP_AES_MAC_SIZE]) {
  uint8_t mac[ZIP_AES_MAC_SIZE];
  // This spends the context, so an entry's MAC can be checked only once.
  ZipAesFinish(c, mac);
  uint8_t difference = 0;
  // A differing bit stays set through the later bytes: 5A against 5B leaves 01.
  for (int i = 0; i < ZIP_AES_MAC_SIZE; i++) difference |= (uint8_t)(mac[i] ^ storedMac[i]);
  return difference == 0;
}

void ZipAesWipe(ZipAesContext* c) { WipeSecret(c, sizeof *c); }
