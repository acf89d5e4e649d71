// Hand-made ZIP archives for the cases real zippers refuse to write: odd
// methods, wrong CRCs, impossible times, names of any length or shape,
// folder entries that carry data, descriptors with any content.
#ifndef SFX_TESTS_SUPPORT_ZIP_BUILDER_H
#define SFX_TESTS_SUPPORT_ZIP_BUILDER_H

#include <stdint.h>

#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

struct RawEntry {
  std::string name;
  Bytes data;  // the entry's bytes exactly as they stand in the archive
  uint16_t method = 0;
  uint16_t flags = 0;      // bit 3 also writes a 16-byte descriptor
  uint16_t time = 0x6C66;  // 13:35:12
  uint16_t date = 0x5A2F;  // 2025-01-15
  bool crcGiven = false;   // else the CRC-32 of data
  uint32_t crc = 0;
  bool uncompressedGiven = false;  // else data.size()
  uint32_t uncompressedSize = 0;
  Bytes extra;
  Bytes centralExtra;  // the central header's extra field (AES entries carry theirs in both)
  Bytes descriptor;    // written after the data when bit 3 is set; empty: a
                       // proper descriptor with signature, CRC and sizes
  // A streaming writer's local header: CRC and sizes 0, left to the
  // descriptor and the central directory.
  bool localSizesZero = false;
  bool compressedGiven = false;  // else data.size(), in both headers
  uint32_t compressedSize = 0;
  bool listed = true;      // false: a local record the directory leaves out
  std::string listedName;  // when not empty, the name the directory lists
};

// Local headers in order, then a central directory and the end record.
Bytes BuildArchive(const std::vector<RawEntry>& entries);

// A stored entry of `data` under `name`.
RawEntry StoredEntry(const std::string& name, const Bytes& data);
// A Deflate entry of `data` under `name` (zlib, raw stream).
RawEntry DeflatedEntry(const std::string& name, const Bytes& data);
// The bytes of a local header with its name, as BuildArchive writes one.
Bytes LocalRecord(const RawEntry& entry);

// Traditional ZIP encryption from freshly keyed state: a 12-byte header
// whose last plain byte is `check`, then `data`.
Bytes ZipEncrypt(const std::string& password, const Bytes& data, uint8_t check);
// The plain bytes of `data` decrypted from freshly keyed state.
Bytes ZipDecrypt(const std::string& password, const Bytes& data);
// `entry` encrypted under `password` (bit 0 set, the header's check byte
// taken from the CRC, or from the time when bit 3 is set).
RawEntry Encrypted(RawEntry entry, const std::string& password);

}  // namespace fixture

#endif
