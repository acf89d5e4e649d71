// PBKDF2 with HMAC-SHA1 as its pseudorandom function (RFC 8018, 5.2):
// the key derivation of AES entries.
#ifndef SFX_CRYPT_PBKDF2_H
#define SFX_CRYPT_PBKDF2_H

#include <stdint.h>

// Writes `keyBytes` bytes of key derived from the password and the salt
// with `iterations` rounds (at least 1).
void Pbkdf2HmacSha1(const uint8_t* password, uint32_t passwordBytes, const uint8_t* salt,
                    uint32_t saltBytes, uint32_t iterations, uint8_t* key, uint32_t keyBytes);

#endif
