// Decryption of traditional ZIP encryption.
#ifndef SFX_CRYPT_CRYPT_H
#define SFX_CRYPT_CRYPT_H

#include <stdint.h>

void UpdateKeys(uint8_t plain);
uint8_t DecryptByte();
// 1 when the stored password fits the current entry, else 0.
int CheckPassword();

// Replaces the stored password with a copy of text; false (and no password
// stored) when no block for it can be had.
bool StorePassword(const char* text);
// Wipes and frees the stored password, and wipes the keys.
void ForgetPassword();
// Wipes the keys, which tell as much as the password: after every run.
void ForgetKeys();
// Zeroes bytes in a way the compiler keeps (secrets about to be released).
void WipeBytes(void* bytes, uint32_t count);

#endif
