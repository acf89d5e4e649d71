// ZIP records as the walk reads them: fixed fields after the 4-byte signature.
#ifndef SFX_CORE_ZIP_RECORDS_H
#define SFX_CORE_ZIP_RECORDS_H

#include <stdint.h>

#pragma pack(push, 1)
struct ZipLocalHeader {
  uint16_t versionNeeded;
  uint16_t generalFlags;  // bit 0 encrypted, bit 3 data descriptor follows
  uint16_t method;        // 0 stored, 8 Deflate
  uint16_t modTime;
  uint16_t modDate;
  uint32_t crc32;
  uint32_t compressedSize;  // counted down in place while the data is read
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
};

struct ZipCentralHeader {
  uint16_t versionMadeBy;
  uint16_t versionNeeded;
  uint16_t generalFlags;
  uint16_t method;
  uint16_t modTime;
  uint16_t modDate;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
  uint16_t commentLength;
  uint16_t diskNumberStart;
  uint16_t internalAttributes;
  uint32_t externalAttributes;
  uint32_t localHeaderOffset;
};

struct ZipEndRecord {
  uint16_t diskNumber;
  uint16_t centralDirectoryDisk;
  uint16_t entriesOnDisk;
  uint16_t totalEntries;
  uint32_t centralDirectorySize;
  uint32_t centralDirectoryOffset;
  uint16_t commentLength;
};

struct ZipDataDescriptor {
  uint8_t signature[4];
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
};
#pragma pack(pop)

static_assert(sizeof(ZipLocalHeader) == 26, "local header");
static_assert(sizeof(ZipCentralHeader) == 42, "central header");
static_assert(sizeof(ZipEndRecord) == 18, "end record");
static_assert(sizeof(ZipDataDescriptor) == 16, "data descriptor");

enum { ZIP_FLAG_ENCRYPTED = 0x0001, ZIP_FLAG_DESCRIPTOR = 0x0008, ZIP_FLAG_UTF8 = 0x0800 };
enum { ZIP_METHOD_STORED = 0, ZIP_METHOD_DEFLATE = 8 };
enum {
  ZIP_NAME_MAX = 200,
  // A UTF-8 name: as many characters, at up to three bytes each.
  ZIP_UTF8_NAME_MAX = 3 * ZIP_NAME_MAX,
};

// Indexes into recordSignatures. The signatures themselves are assembled at
// run time so that the stub's own bytes never contain one.
enum {
  SIG_LOCAL_HEADER,
  SIG_CENTRAL_HEADER,
  SIG_END_RECORD,
  SIG_SPANNING,
  SIG_SPANNING_TEMP,
  SIG_COUNT
};

#endif
