// HMAC-SHA1 (RFC 2104): the authentication code of an AES entry and the
// function PBKDF2 iterates.
#ifndef SFX_CRYPT_HMAC_SHA1_H
#define SFX_CRYPT_HMAC_SHA1_H

#include <stdint.h>

#include "crypt/sha1.h"

struct HmacSha1 {
  Sha1 inner;  // H((K0 ^ ipad) || message so far)
  Sha1 outer;  // H(K0 ^ opad), waiting for the inner digest
};

// Keys the context. A key longer than a block is hashed first, as the RFC
// says. A keyed context may be copied to start several messages.
void HmacSha1Start(HmacSha1* h, const uint8_t* key, uint32_t keyBytes);
void HmacSha1Update(HmacSha1* h, const uint8_t* bytes, uint32_t count);
// Writes the code; the context is spent (and still holds keyed state).
void HmacSha1Finish(HmacSha1* h, uint8_t mac[SHA1_DIGEST_SIZE]);

#endif
