// Encrypting a plain archive's file entries as they stand (the compressed
// bytes, never decompressed), and opening encrypted entries again for
// --verify: AES entries in the AE-2 form, or traditional ZIP encryption for
// readers that know nothing else.
#ifndef MKSFX_ENCRYPTION_H
#define MKSFX_ENCRYPTION_H

#include <stdint.h>

#include <string>

#include "core/zip_records.h"
#include "crypt/zip_aes.h"
#include "mksfx/bytes.h"
#include "mksfx/zip_input.h"

namespace mksfx {

enum class Cipher { NONE, ZIPCRYPTO, AES128, AES256 };

// "aes256", "aes128" or "zipcrypto"; false for anything else.
bool ParseCipher(const std::string& word, Cipher* cipher);
// How the summary line names it.
std::string CipherName(Cipher cipher);

// What traditional ZIP encryption is worth, for the warnings: "(it)
// protects nothing against ...".
extern const char kTraditionalWeakness[];

// Why a password cannot be used, or an empty text. Printable ASCII only:
// readers turn other characters into different bytes (7-Zip refuses them
// in ZIP archives, the stub's box gives them in the system's code page),
// and so a password that works here would fail there. At most 254
// characters, all the stub's box takes.
std::string PasswordProblem(const std::string& password);

// A copy of the archive with every file entry encrypted under `password`,
// salts and headers from the system's random source; folder entries stay
// as they are. AES entries are AE-2: CRC 0 in both headers, which for a
// short file would give its content away, the MAC being the check. Bit 3
// is dropped, the sizes being known. Refuses an archive that holds an
// encrypted entry already. `encrypted` gets the number of entries encrypted.
Bytes EncryptArchive(const SourceArchive& archive, const Bytes& file, Cipher cipher,
                     const std::string& password, size_t* encrypted);

// The AES field of an extra area: 0 when there is none, 1 when `field`
// holds it, -1 when it is there but damaged (cut short, or not a field the
// format defines).
int FindAesField(const uint8_t* extra, size_t size, ZipAesField* field);

// What the stub reads whole before it decrypts any of an entry's data (the
// traditional 12-byte header, or an AES entry's salt and verifier) and at
// the end of it (an AES entry's MAC): a set keeps each on one disk. Zero
// for an unencrypted entry; `extra` holds the local extra field.
void EncryptionStretches(const ZipLocalHeader& h, const uint8_t* extra, uint32_t* front,
                         uint32_t* back);

// Why an encrypted entry cannot be what the stub decrypts, judged from its
// local header and extra field alone; or an empty text. `*aes` tells
// which encryption it uses.
std::string EncryptedEntryProblem(const ZipLocalHeader& h, const uint8_t* extra, bool* aes,
                                  ZipAesField* field);

// Decrypts an entry's data with the password and checks it whole: password
// check, MAC for AES, then size and CRC (none for AE-2) of the content.
// Empty text when all holds; else what is wrong.
std::string CheckEncryptedEntryData(const uint8_t* data, const ZipLocalHeader& h,
                                    const uint8_t* extra, const std::string& password);

}  // namespace mksfx

#endif
