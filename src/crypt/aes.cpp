// AES as FIPS-197 describes it, a column a word: byte r of the word is row
// r. A round's new column c takes row r from column c + r (ShiftRows); each
// such byte, substituted and multiplied into its column (SubBytes and
// MixColumns), is one entry of the table turned r bytes on. The table is
// computed, not stored: a kilobyte of constants costs the stub more than
// the loop that makes them, and making them costs microseconds against the
// milliseconds of each entry's key derivation.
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

static uint32_t Rotl32(uint32_t x, int n) { return x << n | x >> ((32 - n) & 31); }

// The table entry of b, from S(b).
static uint32_t Column(uint8_t s) {
  uint8_t twice = Xtime(s);
  return (uint32_t)twice | (uint32_t)s << 8 | (uint32_t)s << 16 |
         (uint32_t)(uint8_t)(twice ^ s) << 24;
}

static uint8_t Sub(const AesKey* k, uint8_t b) { return (uint8_t)(k->table[b] >> 8); }

// S(b) is the affine transformation of b's multiplicative inverse. 3
// generates every nonzero element: p runs through 3^k while q runs through
// 3^-k, its inverse (3^-1 is 0xf6).
static void ComputeTable(uint32_t table[256]) {
  uint8_t p = 1, q = 1;
  for (int k = 0; k < 255; k++) {
    table[p] = Column(
        (uint8_t)(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ AES_AFFINE_CONSTANT));
    p = Multiply(p, 3);
    q = Multiply(q, 0xf6);
  }
  table[0] = Column(AES_AFFINE_CONSTANT);  // 0 has no inverse and stands for itself
}

// KeyExpansion: w[i] = w[i - Nk] ^ temp, where temp is w[i - 1], rotated,
// substituted and given Rcon at the start of each key's length, and only
// substituted halfway through a 256-bit key's.
void AesStart(AesKey* k, const uint8_t* key, uint32_t keyBytes) {
  ComputeTable(k->table);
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
      for (int j = 0; j < 4; j++) temp[j] = Sub(k, previous[(j + 1) & 3]);
      temp[0] ^= rcon;
      rcon = Xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      for (int j = 0; j < 4; j++) temp[j] = Sub(k, temp[j]);
    }
    for (int j = 0; j < 4; j++) w[4 * i + j] = (uint8_t)(w[4 * (i - nk) + j] ^ temp[j]);
  }
}

static uint32_t ReadLittle32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// AddRoundKey on the four columns.
static void AddRoundKey(uint32_t columns[4], const uint8_t* roundKey) {
  for (int c = 0; c < 4; c++) columns[c] ^= ReadLittle32(roundKey + 4 * c);
}

// Row r of column c + r: the byte a round's new column c takes from row r.
static uint8_t Shifted(const uint32_t state[4], int c, int r) {
  return (uint8_t)(state[(c + r) & 3] >> 8 * r);
}

void AesEncrypt(const AesKey* k, uint8_t block[AES_BLOCK_SIZE]) {
  uint32_t state[4], next[4];
  for (int c = 0; c < 4; c++) state[c] = ReadLittle32(block + 4 * c);
  AddRoundKey(state, k->roundKeys);
  const uint32_t* t = k->table;
  for (uint32_t round = 1; round < k->rounds; round++) {
    for (int c = 0; c < 4; c++)
      next[c] = t[Shifted(state, c, 0)] ^ Rotl32(t[Shifted(state, c, 1)], 8) ^
                Rotl32(t[Shifted(state, c, 2)], 16) ^ Rotl32(t[Shifted(state, c, 3)], 24);
    for (int c = 0; c < 4; c++) state[c] = next[c];
    AddRoundKey(state, k->roundKeys + AES_BLOCK_SIZE * round);
  }
  // The last round has no MixColumns: the substituted bytes alone.
  for (int c = 0; c < 4; c++) {
    uint32_t column = 0;
    for (int r = 0; r < 4; r++) column |= (uint32_t)Sub(k, Shifted(state, c, r)) << 8 * r;
    next[c] = column;
  }
  AddRoundKey(next, k->roundKeys + AES_BLOCK_SIZE * k->rounds);
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) block[4 * c + r] = (uint8_t)(next[c] >> 8 * r);
}
