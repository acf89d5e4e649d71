// SHA-256 (FIPS 180-4): the digest a set's image keeps of each piece, so
// that a piece copied or handed on is taken only as the builder cut it.
// Plain code with no state outside the context: the builder compiles it too.
#ifndef SFX_CRYPT_SHA256_H
#define SFX_CRYPT_SHA256_H

#include <stdint.h>

#include "crypt/sha_blocks.h"

enum { SHA256_DIGEST_SIZE = 32, SHA256_BLOCK_SIZE = SHA_BLOCK_SIZE };

struct Sha256 {
  uint32_t hash[8];   // H(i), the hash value after the blocks taken
  ShaBlocks message;  // the length taken and the block being filled
};

void Sha256Start(Sha256* s);
void Sha256Update(Sha256* s, const uint8_t* bytes, uint32_t count);
// Pads the message and writes its digest; the context is spent.
void Sha256Finish(Sha256* s, uint8_t digest[SHA256_DIGEST_SIZE]);

#endif
