// SHA-1 (FIPS 180-4): the hash under the HMAC that derives and checks the
// keys of AES entries. Plain code with no state outside the context: the
// builder compiles it too.
#ifndef SFX_CRYPT_SHA1_H
#define SFX_CRYPT_SHA1_H

#include <stdint.h>

#include "crypt/sha_blocks.h"

enum { SHA1_DIGEST_SIZE = 20 };

struct Sha1 {
  uint32_t hash[5];   // H(i), the hash value after the blocks taken
  ShaBlocks message;  // the length taken and the block being filled
};

void Sha1Start(Sha1* s);
void Sha1Update(Sha1* s, const uint8_t* bytes, uint32_t count);
// Pads the message and writes its digest; the context is spent.
void Sha1Finish(Sha1* s, uint8_t digest[SHA1_DIGEST_SIZE]);

#endif
