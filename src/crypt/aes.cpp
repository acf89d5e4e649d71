// AES as FIPS-197 describes it, on bytes: the state is the block as it
// lies (byte r + 4c is row r of column c). The S-box is computed, not
// stored: 256 bytes of table cost the stub more than the loop that makes
// them, and making them costs microseconds against the milliseconds of
// each entry's key derivation.
#include "crypt/aes.h"

// The affine transformation's constant c of SubBytes.
enum : uint8_t { AES_AFFINE_CONSTANT = 0x63 };

// Multiplication by x in GF(2^8), modulo x^8 + x^4 + x^3 + x + 1.
static uint8_t Xtime(uint8_t b) { return (uint8_t)(b << 1 ^ (b & 0x80 ? 0x1b : 0)); }

static uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b; b >>= 1) {
    if (b & 1) product ^= a;
    a = Xtime(a);
  }
  return product;
}

static uint8_t Rotl8(uint8_t x, int n) { return (uint8_t)(x << n | x >> (8 - n)); }

// S(b) is the affine transformation of b's multiplicative inverse. 3
// generates every nonzero element: p runs through 3^k while q runs through
// 3^-k, its inverse (3^-1 is 0xf6).
static void ComputeSbox(uint8_t sbox[256]) {
  uint8_t p = 1, q = 1;
  for (int k = 0; k < 255; k++) {
    sbox[p] = (uint8_t)(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ AES_AFFINE_CONSTANT);
    p = Multiply(p, 3);
    q = Multiply(q, 0xf6);
  }
  sbox[0] = AES_AFFINE_CONSTANT;  // 0 has no inverse and stands for itself
}

// KeyExpansion: w[i] = w[i - Nk] ^ temp, where temp is w[i - 1], rotated,
// substituted and given Rcon at the start of each key's length, and only
// substituted halfway through a 256-bit key's.
void AesStart(AesKey* k, const uint8_t* key, uint32_t keyBytes) {
  ComputeSbox(k->sbox);
  uint32_t nk = keyBytes / 4;
  k->rounds = nk + 6;
  uint8_t* w = k->roundKeys;
  for (uint32_t i = 0; i < keyBytes; i++) w[i] = key[i];
  uint8_t rcon = 1;
  for (uint32_t i = nk; i < 4 * (k->rounds + 1); i++) {
    const uint8_t* previous = w + 4 * (i - 1);
    uint8_t temp[4];
    for (int j = 0; j < 4; j++) temp[j] = previous[j];
    if (i % nk == 0) {
      for (int j = 0; j < 4; j++) temp[j] = k->sbox[previous[(j + 1) & 3]];
      temp[0] ^= rcon;
      rcon = Xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      for (int j = 0; j < 4; j++) temp[j] = k->sbox[temp[j]];
    }
    for (int j = 0; j < 4; j++) w[4 * i + j] = (uint8_t)(w[4 * (i - nk) + j] ^ temp[j]);
  }
}

static void AddRoundKey(uint8_t state[AES_BLOCK_SIZE], const uint8_t* roundKey) {
  for (int i = 0; i < AES_BLOCK_SIZE; i++) state[i] ^= roundKey[i];
}

// Each column times {03}x^3 + {01}x^2 + {01}x + {02}: with x the sum of
// the column, a'0 = a0 ^ x ^ 2(a0 ^ a1), and so on round the column.
static void MixColumns(const uint8_t in[AES_BLOCK_SIZE], uint8_t out[AES_BLOCK_SIZE]) {
  for (int c = 0; c < AES_BLOCK_SIZE; c += 4) {
    const uint8_t* a = in + c;
    uint8_t sum = (uint8_t)(a[0] ^ a[1] ^ a[2] ^ a[3]);
    for (int r = 0; r < 4; r++) out[c + r] = (uint8_t)(a[r] ^ sum ^ Xtime((uint8_t)(a[r] ^ a[(r + 1) & 3])));
  }
}

void AesEncrypt(const AesKey* k, uint8_t state[AES_BLOCK_SIZE]) {
  AddRoundKey(state, k->roundKeys);
  for (uint32_t round = 1;; round++) {
    // SubBytes and ShiftRows together: row r of column c comes from column
    // c + r, r places on in the block.
    uint8_t shifted[AES_BLOCK_SIZE];
    for (int i = 0; i < AES_BLOCK_SIZE; i++) shifted[i] = k->sbox[state[(i + 4 * (i & 3)) & 15]];
    if (round == k->rounds) {
      for (int i = 0; i < AES_BLOCK_SIZE; i++) state[i] = shifted[i];
      AddRoundKey(state, k->roundKeys + AES_BLOCK_SIZE * round);
      return;
    }
    MixColumns(shifted, state);
    AddRoundKey(state, k->roundKeys + AES_BLOCK_SIZE * round);
  }
}
