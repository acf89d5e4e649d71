// The AES block cipher (FIPS-197), encryption only: AES entries run it in
// counter mode, where decrypting is encrypting the counter too. Plain code
// with no state outside the key: the builder compiles it too.
#ifndef SFX_CRYPT_AES_H
#define SFX_CRYPT_AES_H

#include <stdint.h>

enum { AES_BLOCK_SIZE = 16, AES_KEY_MAX = 32, AES_ROUNDS_MAX = 14 };

struct AesKey {
  // SubBytes and MixColumns of one byte at once: for each b, the column
  // (2 S(b), S(b), S(b), 3 S(b)), row 0 in the low byte. S(b) itself is its
  // second byte. Computed when the key is set.
  uint32_t table[256];
  uint8_t roundKeys[AES_BLOCK_SIZE * (AES_ROUNDS_MAX + 1)];  // w[0 .. 4 Nr + 3], four bytes a word
  uint32_t rounds;  // Nr: 10, 12 or 14 for keys of 16, 24 or 32 bytes
};

// `keyBytes` is 16, 24 or 32.
void AesStart(AesKey* k, const uint8_t* key, uint32_t keyBytes);
// The cipher on one block, in place.
void AesEncrypt(const AesKey* k, uint8_t block[AES_BLOCK_SIZE]);

#endif
