// AES entries of ZIP archives (the AE-1 and AE-2 format): method 99, the
// real method in an extra field of tag 0x9901, and data made of a salt, a
// two-byte password verifier, the data encrypted by AES in counter mode
// and a ten-byte HMAC-SHA1 over the encrypted data. The keys and the
// verifier come from PBKDF2-HMAC-SHA1 over the password and the salt.
//
// An entry is read as: ZipAesReadField on its extra field, ZipAesStartDecrypt
// with the salt and verifier that begin its data, ZipAesDecrypt on each
// block of the rest as it arrives, ZipAesCheckMac with the ten bytes that
// end it. Pure functions over the context: the builder compiles them too.
#ifndef SFX_CRYPT_ZIP_AES_H
#define SFX_CRYPT_ZIP_AES_H

#include <stdint.h>

#include "crypt/aes.h"
#include "crypt/hmac_sha1.h"

enum {
  ZIP_METHOD_AES = 99,  // every AES entry's method; the real one is in its field
  ZIP_AES_EXTRA_TAG = 0x9901,
  ZIP_AES_EXTRA_SIZE = 7,  // version 2, vendor id 2, strength 1, method 2
  ZIP_AES_VERIFIER_SIZE = 2,
  ZIP_AES_MAC_SIZE = 10,
  ZIP_AES_SALT_MAX = 16,
  ZIP_AES_ITERATIONS = 1000,
  ZIP_AES_VERSION_NEEDED = 51,  // the "version needed to extract" of AES entries
};

// The field's vendor version: AE-1 entries keep the CRC of the plain data,
// AE-2 entries store 0 there and rely on the MAC alone.
enum { ZIP_AES_AE1 = 1, ZIP_AES_AE2 = 2 };
// The field's strength: the key size.
enum { ZIP_AES_128 = 1, ZIP_AES_192 = 2, ZIP_AES_256 = 3 };

struct ZipAesField {
  uint16_t version;  // ZIP_AES_AE1 or ZIP_AES_AE2
  uint8_t strength;  // ZIP_AES_128, _192 or _256
  uint16_t method;   // the compression method of the plain data
};

// Reads the data of one 0x9901 field (`size` bytes after its tag and size).
// False for anything else than 7 bytes of vendor id "AE", version 1 or 2
// and strength 1 to 3; the method is not judged here.
bool ZipAesReadField(const uint8_t* data, uint32_t size, ZipAesField* field);
void ZipAesWriteField(const ZipAesField* field, uint8_t data[ZIP_AES_EXTRA_SIZE]);

// The salt of a strength: 8, 12 or 16 bytes; 0 for an unknown strength.
uint32_t ZipAesSaltSize(uint32_t strength);
// What an entry's data holds besides the encrypted bytes: salt, verifier
// and MAC; 0 for an unknown strength.
uint32_t ZipAesOverhead(uint32_t strength);

struct ZipAesContext {
  AesKey cipher;                      // the entry's AES key
  HmacSha1 mac;                       // keyed with its MAC key, over the encrypted bytes so far
  uint8_t counter[AES_BLOCK_SIZE];    // the last counter block, a little-endian number
  uint8_t keyStream[AES_BLOCK_SIZE];  // that block encrypted
  uint32_t keyStreamUsed;             // bytes of keyStream used; AES_BLOCK_SIZE: none left
};

// Derives the entry's keys from the password and its salt
// (ZipAesSaltSize bytes) and readies the context for the first byte of
// data; writes the password verifier that comes with the keys. False, and
// nothing derived, for an unknown strength. Costs the PBKDF2: 2,000 SHA-1
// blocks per 20 bytes of keys and verifier (4 of those for AES-256).
bool ZipAesStart(ZipAesContext* c, const uint8_t* password, uint32_t passwordBytes,
                 uint32_t strength, const uint8_t* salt, uint8_t verifier[ZIP_AES_VERIFIER_SIZE]);
// ZipAesStart, then the verifier compared with the entry's. False, with the
// context wiped, when they differ (a wrong password; one wrong password in
// 65,536 passes it and fails the MAC) or the strength is unknown.
bool ZipAesStartDecrypt(ZipAesContext* c, const uint8_t* password, uint32_t passwordBytes,
                        uint32_t strength, const uint8_t* salt,
                        const uint8_t storedVerifier[ZIP_AES_VERIFIER_SIZE]);
// Both take any count; the calls of one entry continue each other.
// Decrypting takes the bytes into the MAC as they come, then decrypts them
// in place; encrypting does the reverse.
void ZipAesDecrypt(ZipAesContext* c, uint8_t* bytes, uint32_t count);
void ZipAesEncrypt(ZipAesContext* c, uint8_t* bytes, uint32_t count);
// Writes the entry's MAC and wipes the context.
void ZipAesFinish(ZipAesContext* c, uint8_t mac[ZIP_AES_MAC_SIZE]);
// True when the stored MAC is the entry's; all ten bytes are compared
// whatever the first difference. Wipes the context.
bool ZipAesCheckMac(ZipAesContext* c, const uint8_t storedMac[ZIP_AES_MAC_SIZE]);
// Wipes the context of an entry left before its end.
void ZipAesWipe(ZipAesContext* c);

#endif
