// Reading AES entries in tests: an archive's entries as its central
// directory lists them, and an AES entry's data opened through the crypt
// layer (crypt/zip_aes.h), block by block as the stub will read it.
#ifndef SFX_TESTS_SUPPORT_AES_ENTRIES_H
#define SFX_TESTS_SUPPORT_AES_ENTRIES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "crypt/zip_aes.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

// One entry, its sizes and CRC from the central directory (streaming
// writers leave them out of the local header).
struct ListedZipEntry {
  std::string name;
  uint16_t localFlags, centralFlags;
  uint16_t method;
  uint32_t crc, compressedSize, uncompressedSize;
  Bytes localExtra, centralExtra;
  Bytes data;  // the entry's bytes as they stand in the archive
};

// Every entry of a single-disk archive without Zip64; empty text, or what
// is wrong with the archive.
std::string ListArchive(const Bytes& zip, std::vector<ListedZipEntry>* entries);

// The 0x9901 field of an extra area: 0 none, 1 read, -1 there but not
// one the format defines.
int FindAesField(const Bytes& extra, ZipAesField* field);

// The plain data of an AES entry's stored bytes: decrypted in pieces of
// `step` bytes, then inflated when `field.method` says Deflate. Empty text,
// or "verifier" (the password does not fit), "MAC" (the data was changed),
// "short" (less than salt, verifier and MAC), or what else failed.
std::string OpenAesEntry(const Bytes& stored, const ZipAesField& field, const std::string& password,
                         size_t step, Bytes* plain);

// Raw Deflate, inflated whole; false when it is damaged.
bool InflateRaw(const Bytes& packed, Bytes* out);

}  // namespace fixture

#endif
