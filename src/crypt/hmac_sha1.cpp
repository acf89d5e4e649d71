// HMAC over SHA-1: K0 is the key padded with zeros to the 64-byte block
// (or the key's digest, padded, when it is longer), then
// H((K0 ^ ipad) || H((K0 ^ ipad) || text)) with the opad on the outside.
#include "crypt/hmac_sha1.h"

#include "crypt/wipe.h"

enum : uint8_t { HMAC_IPAD = 0x36, HMAC_OPAD = 0x5c };

// Starts `s` with one block of K0 ^ `pad`.
static void StartPadded(Sha1* s, const uint8_t k0[SHA_BLOCK_SIZE], uint8_t pad) {
  uint8_t block[SHA_BLOCK_SIZE];
  for (int i = 0; i < SHA_BLOCK_SIZE; i++) block[i] = (uint8_t)(k0[i] ^ pad);
  Sha1Start(s);
  Sha1Update(s, block, SHA_BLOCK_SIZE);
  WipeSecret(block, sizeof block);
}

void HmacSha1Start(HmacSha1* h, const uint8_t* key, uint32_t keyBytes) {
  uint8_t k0[SHA_BLOCK_SIZE];
  uint32_t i = 0;
  if (keyBytes > SHA_BLOCK_SIZE) {
    Sha1 s;
    Sha1Start(&s);
    Sha1Update(&s, key, keyBytes);
    Sha1Finish(&s, k0);
    WipeSecret(&s, sizeof s);
    i = SHA1_DIGEST_SIZE;
  } else {
    for (; i < keyBytes; i++) k0[i] = key[i];
  }
  for (; i < SHA_BLOCK_SIZE; i++) k0[i] = 0;
  StartPadded(&h->inner, k0, HMAC_IPAD);
  StartPadded(&h->outer, k0, HMAC_OPAD);
  WipeSecret(k0, sizeof k0);
}

void HmacSha1Update(HmacSha1* h, const uint8_t* bytes, uint32_t count) {
  Sha1Update(&h->inner, bytes, count);
}

void HmacSha1Finish(HmacSha1* h, uint8_t mac[SHA1_DIGEST_SIZE]) {
  // The inner digest passes through `mac`, leaving no copy on the stack:
  // the outer hash takes it into its block before the code overwrites it.
  Sha1Finish(&h->inner, mac);
  Sha1Update(&h->outer, mac, SHA1_DIGEST_SIZE);
  Sha1Finish(&h->outer, mac);
}
