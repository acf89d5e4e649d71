// Traditional ZIP encryption: the three keys, driven by the plain bytes, and
// the stored password they start from. A leaf: it reads no archive; the
// extraction takes the bytes and hands them here.
#ifndef SFX_CRYPT_CRYPT_H
#define SFX_CRYPT_CRYPT_H

#include <stdint.h>

enum { ENCRYPTION_HEADER_SIZE = 12 };  // the random bytes before an entry's data

// The cipher's state: what the password and every plain byte so far made.
struct ZipKeys {
  uint32_t k[3];
};

// The keys of `password` (a NUL-terminated text).
void InitKeys(ZipKeys* keys, const char* password);
// Decrypts `count` bytes in place, each advancing the keys.
void DecryptBytes(ZipKeys* keys, uint8_t* bytes, uint32_t count);
// Wipes the keys, which tell as much as the password.
void ForgetKeys(ZipKeys* keys);

// Replaces the stored password with a copy of text; false (and no password
// stored) when no block for it can be had.
bool StorePassword(const char* text);
// The stored password, or null when there is none.
const char* StoredPassword();
// Wipes and frees the stored password.
void ForgetPassword();
// Zeroes bytes in a way the compiler keeps (secrets about to be released).
void WipeBytes(void* bytes, uint32_t count);

#endif
