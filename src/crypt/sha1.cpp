// SHA-1 as FIPS 180-4 describes it: 512-bit blocks, 80 rounds in four
// stages of twenty, five working variables. The 80-word schedule is kept
// as the last 16 words, each computed in the round that takes it.
#include "crypt/sha1.h"

static const uint32_t kInitialHash[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u,
                                         0xc3d2e1f0u};

// K for rounds 0-19, 20-39, 40-59 and 60-79.
static const uint32_t kStageConstants[4] = {0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xca62c1d6u};

static uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static void HashBlock(uint32_t hash[5], const uint8_t* block) {
  uint32_t w[16];
  for (int t = 0; t < 16; t++) w[t] = ReadBig32(block + 4 * t);
  uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
  for (int t = 0; t < 80; t++) {
    uint32_t& word = w[t & 15];
    if (t >= 16) word = Rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ word, 1);
    int stage = t / 20;
    uint32_t f;
    if (stage == 0)
      f = (b & c) ^ (~b & d);  // Ch
    else if (stage == 2)
      f = (b & c) ^ (b & d) ^ (c & d);  // Maj
    else
      f = b ^ c ^ d;  // Parity
    uint32_t temp = Rotl(a, 5) + f + e + kStageConstants[stage] + word;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
}

void Sha1Start(Sha1* s) {
  for (int i = 0; i < 5; i++) s->hash[i] = kInitialHash[i];
  ShaBlocksStart(&s->message);
}

void Sha1Update(Sha1* s, const uint8_t* bytes, uint32_t count) {
  ShaBlocksUpdate(&s->message, s->hash, HashBlock, bytes, count);
}

void Sha1Finish(Sha1* s, uint8_t digest[SHA1_DIGEST_SIZE]) {
  ShaBlocksFinish(&s->message, s->hash, HashBlock, digest, 5);
}
