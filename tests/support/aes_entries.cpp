#include "support/aes_entries.h"

#include <string.h>
#include <zlib.h>

namespace fixture {

namespace {

uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(Get16(b, at)) | uint32_t(Get16(b, at + 2)) << 16;
}

Bytes Slice(const Bytes& b, size_t at, size_t count) {
  return Bytes(b.begin() + long(at), b.begin() + long(at + count));
}

}  // namespace

std::string ListArchive(const Bytes& zip, std::vector<ListedZipEntry>* entries) {
  if (zip.size() < 22) return "too short for an end record";
  size_t end = zip.size() - 22;
  while (end > 0 && Get32(zip, end) != 0x06054B50) end--;
  if (Get32(zip, end) != 0x06054B50) return "no end record";
  size_t at = Get32(zip, end + 16);
  for (uint16_t i = 0; i < Get16(zip, end + 10); i++) {
    if (at + 46 > end || Get32(zip, at) != 0x02014B50)
      return "central header " + std::to_string(i) + " missing";
    ListedZipEntry e;
    uint16_t nameLength = Get16(zip, at + 28), extraLength = Get16(zip, at + 30);
    e.centralFlags = Get16(zip, at + 8);
    e.method = Get16(zip, at + 10);
    e.crc = Get32(zip, at + 16);
    e.compressedSize = Get32(zip, at + 20);
    e.uncompressedSize = Get32(zip, at + 24);
    e.name.assign(reinterpret_cast<const char*>(&zip[at + 46]), nameLength);
    e.centralExtra = Slice(zip, at + 46 + nameLength, extraLength);
    size_t local = Get32(zip, at + 42);
    if (local + 30 > zip.size() || Get32(zip, local) != 0x04034B50)
      return e.name + ": no local header";
    e.localFlags = Get16(zip, local + 6);
    size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    e.localExtra = Slice(zip, local + 30 + Get16(zip, local + 26), Get16(zip, local + 28));
    if (data + e.compressedSize > zip.size()) return e.name + ": data runs off the end";
    e.data = Slice(zip, data, e.compressedSize);
    entries->push_back(e);
    at += 46 + nameLength + extraLength + Get16(zip, at + 32);
  }
  return "";
}

int FindAesField(const Bytes& extra, ZipAesField* field) {
  for (size_t at = 0; at + 4 <= extra.size(); at += 4 + Get16(extra, at + 2)) {
    if (Get16(extra, at) != ZIP_AES_EXTRA_TAG) continue;
    uint16_t size = Get16(extra, at + 2);
    if (at + 4 + size > extra.size()) return -1;
    return ZipAesReadField(&extra[at + 4], size, field) ? 1 : -1;
  }
  return 0;
}

bool InflateRaw(const Bytes& packed, Bytes* out) {
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(packed.size());
  int result;
  do {
    uint8_t chunk[16384];
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
  } while (result == Z_OK);
  inflateEnd(&z);
  return result == Z_STREAM_END && z.avail_in == 0;
}

std::string OpenAesEntry(const Bytes& stored, const ZipAesField& field, const std::string& password,
                         size_t step, Bytes* plain) {
  uint32_t salt = ZipAesSaltSize(field.strength);
  if (salt == 0) return "strength " + std::to_string(field.strength);
  if (stored.size() < ZipAesOverhead(field.strength)) return "short";
  ZipAesContext c;
  if (!ZipAesStartDecrypt(&c, reinterpret_cast<const uint8_t*>(password.data()),
                          uint32_t(password.size()), field.strength, stored.data(),
                          stored.data() + salt))
    return "verifier";
  size_t begin = salt + ZIP_AES_VERIFIER_SIZE, end = stored.size() - ZIP_AES_MAC_SIZE;
  Bytes data(stored.begin() + long(begin), stored.begin() + long(end));
  for (size_t at = 0; at < data.size(); at += step) {
    size_t take = data.size() - at < step ? data.size() - at : step;
    ZipAesDecrypt(&c, data.data() + at, uint32_t(take));
  }
  if (!ZipAesCheckMac(&c, stored.data() + end)) return "MAC";
  plain->clear();
  if (field.method == 0) {
    *plain = data;
  } else if (field.method == 8) {
    if (!InflateRaw(data, plain)) return "damaged Deflate data";
  } else {
    return "method " + std::to_string(field.method);
  }
  return "";
}

}  // namespace fixture
