// Traditional PKWARE decryption.
#ifndef SFX_CRYPT_CRYPT_H
#define SFX_CRYPT_CRYPT_H

#include <stdint.h>

void InitKeys(const char* password);
void UpdateKeys(uint8_t plain);
uint8_t DecryptByte();
// 0 when the 12th plain byte matches the entry's check byte, -1 otherwise.
int TestEncryptionHeader(const uint8_t header[12]);
// 1 when the stored password fits the current entry, else 0.
int CheckPassword();

#endif
