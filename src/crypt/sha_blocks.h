// What SHA-1 and SHA-256 share (FIPS 180-4): the message taken in 64-byte
// blocks and, at its end, padded with a 1 bit, zeros and its length in
// bits; words big-endian. Each hash gives its own block function.
#ifndef SFX_CRYPT_SHA_BLOCKS_H
#define SFX_CRYPT_SHA_BLOCKS_H

#include <stdint.h>

enum { SHA_BLOCK_SIZE = 64 };

// Takes one 64-byte block into the hash value.
typedef void (*ShaBlockFunction)(uint32_t* hash, const uint8_t* block);

struct ShaBlocks {
  uint32_t lengthLow;             // message bytes taken, low 32 bits
  uint32_t lengthHigh;            // and the bits above them
  uint8_t block[SHA_BLOCK_SIZE];  // the block being filled: lengthLow % 64 bytes
};

void ShaBlocksStart(ShaBlocks* b);
void ShaBlocksUpdate(ShaBlocks* b, uint32_t* hash, ShaBlockFunction take, const uint8_t* bytes,
                     uint32_t count);
// Pads the message, takes its last blocks and writes `words` words of the
// hash value as the digest.
void ShaBlocksFinish(ShaBlocks* b, uint32_t* hash, ShaBlockFunction take, uint8_t* digest,
                     int words);

uint32_t ReadBig32(const uint8_t* p);

#endif
