// Traditional PKWARE decryption.
#ifndef SFX_CRYPT_CRYPT_H
#define SFX_CRYPT_CRYPT_H

#include <stdint.h>

void UpdateKeys(uint8_t plain);
uint8_t DecryptByte();
// 1 when the stored password fits the current entry, else 0.
int CheckPassword();

#endif
