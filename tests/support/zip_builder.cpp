/*
 * Writes RawEntry values out as ZIP bytes, with CRC and sizes computed from an entry's data unless
 * the entry gives its own. BuildArchive makes one pass that writes local records and collects
 * central headers, so each header can hold its record's offset; the directory and end record
 * follow. StoredEntry and DeflatedEntry make entries, and Encrypted converts one whose data is
 * final, as it fixes the CRC and size first. ZipEncrypt and ZipDecrypt run the same key state over
 * plain bytes, so decryption has to start at the first byte.
 */
#include "support/zip_builder.h"

#include "support/checksums.h"

#include <zlib.h>

#include "support/fixture.h"

namespace fixture {
namespace {

// Little-endian, keeping the low 16 bits only: 0x5A2F becomes 2F 5A.
void Put16(Bytes& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

void Append(Bytes& b, const std::string& more) { b.insert(b.end(), more.begin(), more.end()); }

uint32_t CrcOf(const RawEntry& e) {
  return e.crcGiven ? e.crc : Crc32(e.data.data(), e.data.size());
}

// The size of the data as it stands in the archive, so after any compression or encryption.
uint32_t CompressedOf(const RawEntry& e) {
  return e.compressedGiven ? e.compressedSize : (uint32_t)e.data.size();
}

uint32_t UncompressedOf(const RawEntry& e) {
  return e.uncompressedGiven ? e.uncompressedSize : (uint32_t)e.data.size();
}

void AppendLocalHeader(Bytes& out, const RawEntry& e) {
  Put32(out, 0x04034B50);
  Put16(out, 20);
  Put16(out, e.flags);
  Put16(out, e.method);
  Put16(out, e.time);
  Put16(out, e.date);
  Put32(out, e.localSizesZero ? 0 : CrcOf(e));
  Put32(out, e.localSizesZero ? 0 : CompressedOf(e));
  Put32(out, e.localSizesZero ? 0 : UncompressedOf(e));
  Put16(out, (uint32_t)e.name.size());
  Put16(out, (uint32_t)e.extra.size());
  Append(out, e.name);
  Append(out, e.extra);
}

// The three keys of traditional ZIP encryption.
struct CryptKeys {
  // The format's fixed starting values, which the password's bytes then stir.
  uint32_t k[3] = {0x12345678u, 0x23456789u, 0x34567890u};

  explicit CryptKeys(const std::string& password) {
    for (char c : password) Update((uint8_t)c);
  }
  // The order matters: k[1] takes in the new k[0], and k[2] the new k[1]. The argument is the
  // plain byte in both directions, never the encrypted one.
  void Update(uint8_t plain) {
    k[0] = checksums::CrcStep(k[0], plain);
    k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
    k[2] = checksums::CrcStep(k[2], (uint8_t)(k[1] >> 24));
  }
  uint8_t Stream() const {
    uint16_t t = (uint16_t)(k[2] | 2);
    // Widened first: t can reach 65,535, and the product of two such values overflows a signed
    // int.
    return (uint8_t)(((uint32_t)t * (t ^ 1)) >> 8);
  }
};

}  // namespace

Bytes ZipEncrypt(const std::string& password, const Bytes& data, uint8_t check) {
  CryptKeys keys(password);
  // Constant header bytes, where the format calls for random ones, make the output repeatable. The
  // result is 12 bytes longer than `data`.
  Bytes plain = {0x3A, 0x91, 0x07, 0xC4, 0x5E, 0x22, 0xF0, 0x68, 0x1D, 0xB3, 0x4F, check};
  Append(plain, data);
  Bytes out;
  for (uint8_t p : plain) {
    // The key byte is taken before the update, so it depends on earlier plain bytes only and
    // decryption can compute it too.
    out.push_back((uint8_t)(p ^ keys.Stream()));
    keys.Update(p);
  }
  return out;
}

Bytes ZipDecrypt(const std::string& password, const Bytes& data) {
  CryptKeys keys(password);
  // The 12 header bytes stay at the front of the result. A wrong password gives other bytes, not
  // an error.
  Bytes out;
  for (uint8_t c : data) {
    uint8_t p = (uint8_t)(c ^ keys.Stream());
    keys.Update(p);
    out.push_back(p);
  }
  return out;
}

RawEntry Encrypted(RawEntry entry, const std::string& password) {
  // Taken before the data is replaced; afterwards both would describe the encrypted bytes. The
  // compressed size is left to follow the data: 10 stored bytes give 22 compressed and 10
  // uncompressed.
  uint32_t crc = CrcOf(entry);
  uint32_t size = UncompressedOf(entry);
  // The top byte of either value: time 0x6C66 gives 0x6C, CRC 0x12345678 gives 0x12.
  uint8_t check = (entry.flags & 8) ? (uint8_t)(entry.time >> 8) : (uint8_t)(crc >> 24);
  entry.data = ZipEncrypt(password, entry.data, check);
  entry.flags |= 1;
  entry.crcGiven = true;
  entry.crc = crc;
  entry.uncompressedGiven = true;
  entry.uncompressedSize = size;
  return entry;
}

Bytes LocalRecord(const RawEntry& entry) {
  Bytes out;
  AppendLocalHeader(out, entry);
  return out;
}

Bytes BuildArchive(const std::vector<RawEntry>& entries) {
  Bytes out;
  Bytes directory;
  uint16_t listedCount = 0;
  for (const RawEntry& e : entries) {
    uint32_t offset = (uint32_t)out.size();
    AppendLocalHeader(out, e);
    Append(out, e.data);
    if (e.flags & 8) {
      if (e.descriptor.empty()) {
        Put32(out, 0x08074B50);
        Put32(out, CrcOf(e));
        Put32(out, CompressedOf(e));
        Put32(out, UncompressedOf(e));
      } else {
        Append(out, e.descriptor);
      }
    }

    // The local record is already written at this point; only the directory and the counts in the
    // end record leave the entry out.
    if (!e.listed) continue;
    listedCount++;
    Put32(directory, 0x02014B50);
    Put16(directory, 20);
    Put16(directory, 20);
    Put16(directory, e.flags);
    Put16(directory, e.method);
    Put16(directory, e.time);
    Put16(directory, e.date);
    Put32(directory, CrcOf(e));
    Put32(directory, CompressedOf(e));
    Put32(directory, UncompressedOf(e));
    // The walk refuses long names here too; keep the directory readable.
    // A name marked UTF-8 may take three bytes a character.
    std::string name = e.listedName.empty() ? e.name : e.listedName;
    size_t longest = (e.flags & 0x0800) ? 600 : 200;
    // Cuts the directory's copy only; the local header keeps the full name.
    if (name.size() > longest) name.resize(longest);
    Put16(directory, (uint32_t)name.size());
    Put16(directory, (uint32_t)e.centralExtra.size());
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    Append(directory, name);
    Append(directory, e.centralExtra);
  }
  // Taken before the directory is appended, while the size of `out` is still where the directory
  // will start.
  uint32_t directoryOffset = (uint32_t)out.size();
  Append(out, directory);
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, listedCount);
  Put16(out, listedCount);
  Put32(out, (uint32_t)directory.size());
  Put32(out, directoryOffset);
  Put16(out, 0);
  return out;
}

RawEntry StoredEntry(const std::string& name, const Bytes& data) {
  RawEntry e;
  e.name = name;
  e.data = data;
  return e;
}

RawEntry DeflatedEntry(const std::string& name, const Bytes& data) {
  z_stream z = {};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // At least deflateBound bytes of room let the single Z_FINISH call below complete the stream.
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  RawEntry e;
  e.name = name;
  e.data = out;
  e.method = 8;
  // `data` now holds compressed bytes, so the CRC and size of the plain ones must be given
  // explicitly.
  e.crcGiven = true;
  e.crc = Crc32(data.data(), data.size());
  e.uncompressedGiven = true;
  e.uncompressedSize = (uint32_t)data.size();
  return e;
}

}  // namespace fixture
