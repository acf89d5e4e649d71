// SHA-256 (FIPS 180-4): the digest a set's image keeps of each piece, so
// that a piece copied or handed on is taken only as the builder cut it.
// Plain code with no state outside the context: the builder compiles it too.
#ifndef SFX_CRYPT_SHA256_H
#define SFX_CRYPT_SHA256_H

#include <stdint.h>

enum { SHA256_DIGEST_SIZE = 32, SHA256_BLOCK_SIZE = 64 };

struct Sha256 {
  uint32_t hash[8];                  // H(i), the hash value after the blocks taken
  uint32_t lengthLow;                // message bytes taken, low 32 bits
  uint32_t lengthHigh;               // and the bits above them
  uint8_t block[SHA256_BLOCK_SIZE];  // the block being filled: lengthLow % 64 bytes
};

void Sha256Start(Sha256* s);
void Sha256Update(Sha256* s, const uint8_t* bytes, uint32_t count);
// Pads the message and writes its digest; the context is spent.
void Sha256Finish(Sha256* s, uint8_t digest[SHA256_DIGEST_SIZE]);

#endif
