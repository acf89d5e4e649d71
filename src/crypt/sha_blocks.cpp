// The message's blocks and padding, as SHA-1 and SHA-256 both take them.
#include "crypt/sha_blocks.h"

// Where the length goes in the last block.
enum { SHA_LENGTH_AT = SHA_BLOCK_SIZE - 8 };

uint32_t ReadBig32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static void WriteBig32(uint8_t* p, uint32_t x) {
  p[0] = (uint8_t)(x >> 24);
  p[1] = (uint8_t)(x >> 16);
  p[2] = (uint8_t)(x >> 8);
  p[3] = (uint8_t)x;
}

void ShaBlocksStart(ShaBlocks* b) {
  b->lengthLow = 0;
  b->lengthHigh = 0;
}

void ShaBlocksUpdate(ShaBlocks* b, uint32_t* hash, ShaBlockFunction take, const uint8_t* bytes,
                     uint32_t count) {
  uint32_t filled = b->lengthLow % SHA_BLOCK_SIZE;
  uint32_t before = b->lengthLow;
  b->lengthLow += count;
  if (b->lengthLow < before) b->lengthHigh++;
  while (count > 0) {
    if (filled == 0 && count >= SHA_BLOCK_SIZE) {
      // Whole blocks straight from the caller's bytes.
      take(hash, bytes);
      bytes += SHA_BLOCK_SIZE;
      count -= SHA_BLOCK_SIZE;
      continue;
    }
    b->block[filled++] = *bytes++;
    count--;
    if (filled == SHA_BLOCK_SIZE) {
      take(hash, b->block);
      filled = 0;
    }
  }
}

void ShaBlocksFinish(ShaBlocks* b, uint32_t* hash, ShaBlockFunction take, uint8_t* digest,
                     int words) {
  uint32_t filled = b->lengthLow % SHA_BLOCK_SIZE;
  b->block[filled++] = 0x80;
  // No room left for the length: it goes into a block of its own.
  if (filled > SHA_LENGTH_AT) {
    while (filled < SHA_BLOCK_SIZE) b->block[filled++] = 0;
    take(hash, b->block);
    filled = 0;
  }
  while (filled < SHA_LENGTH_AT) b->block[filled++] = 0;
  WriteBig32(b->block + SHA_LENGTH_AT, b->lengthHigh << 3 | b->lengthLow >> 29);
  WriteBig32(b->block + SHA_LENGTH_AT + 4, b->lengthLow << 3);
  take(hash, b->block);
  for (int i = 0; i < words; i++) WriteBig32(digest + 4 * i, hash[i]);
}
