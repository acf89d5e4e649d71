// PBKDF2: the key is T_1 || T_2 || ..., cut to length, where
// T_i = U_1 ^ U_2 ^ ... ^ U_c, U_1 = PRF(P, S || INT(i)) and
// U_j = PRF(P, U_{j-1}). The HMAC is keyed with the password once; every U
// starts from a copy of that keyed state, so each costs two SHA-1 blocks.
#include "crypt/pbkdf2.h"

#include "crypt/hmac_sha1.h"
#include "crypt/wipe.h"

// The work of one T_i, secrets all.
struct Pbkdf2Block {
  HmacSha1 prf;                 // the PRF of the U being computed
  uint8_t u[SHA1_DIGEST_SIZE];  // U_j
  uint8_t t[SHA1_DIGEST_SIZE];  // U_1 ^ ... ^ U_j
};

static void ComputeBlock(const HmacSha1* keyed, const uint8_t* salt, uint32_t saltBytes,
                         uint32_t iterations, uint32_t index, Pbkdf2Block* w) {
  uint8_t big[4] = {(uint8_t)(index >> 24), (uint8_t)(index >> 16), (uint8_t)(index >> 8),
                    (uint8_t)index};
  w->prf = *keyed;
  HmacSha1Update(&w->prf, salt, saltBytes);
  HmacSha1Update(&w->prf, big, sizeof big);
  HmacSha1Finish(&w->prf, w->u);
  for (int i = 0; i < SHA1_DIGEST_SIZE; i++) w->t[i] = w->u[i];
  for (uint32_t j = 1; j < iterations; j++) {
    w->prf = *keyed;
    HmacSha1Update(&w->prf, w->u, SHA1_DIGEST_SIZE);
    HmacSha1Finish(&w->prf, w->u);
    for (int i = 0; i < SHA1_DIGEST_SIZE; i++) w->t[i] ^= w->u[i];
  }
}

void Pbkdf2HmacSha1(const uint8_t* password, uint32_t passwordBytes, const uint8_t* salt,
                    uint32_t saltBytes, uint32_t iterations, uint8_t* key, uint32_t keyBytes) {
  HmacSha1 keyed;
  HmacSha1Start(&keyed, password, passwordBytes);
  Pbkdf2Block work;
  for (uint32_t index = 1; keyBytes > 0; index++) {
    ComputeBlock(&keyed, salt, saltBytes, iterations, index, &work);
    uint32_t take = keyBytes < (uint32_t)SHA1_DIGEST_SIZE ? keyBytes : (uint32_t)SHA1_DIGEST_SIZE;
    for (uint32_t i = 0; i < take; i++) key[i] = work.t[i];
    key += take;
    keyBytes -= take;
  }
  WipeSecret(&work, sizeof work);
  WipeSecret(&keyed, sizeof keyed);
}
