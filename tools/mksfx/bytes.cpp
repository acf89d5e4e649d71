/*
 * Builds the shared byte tools: little-endian appends, rounding, CRC-32 and file reading. The
 * three readers go through the host layer to open a file and close the handle before they report a
 * failed read. Errors leave by the exception that Fail throws, so a caller gets either a buffer or
 * no return at all.
 */
#include "mksfx/bytes.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include "mksfx/host.h"

namespace mksfx {

void Fail(const std::string& message) { throw BuildError(message); }

void Append16(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Append32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

void AppendBytes(Bytes& out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// Adding alignment - 1 before the division makes it round up: 0x201 with alignment 0x200 gives
// 0x400 / 0x200 * 0x200 = 0x400, while 0x200 stays 0x200. The alignment must not be 0, but need
// not be a power of two.
uint64_t RoundUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt; feed large ranges in pieces.
  while (size > 0) {
    uInt piece = size > 0x40000000u ? 0x40000000u : uInt(size);
    crc = crc32(crc, data, piece);
    data += piece;
    size -= piece;
  }
  return uint32_t(crc);
}

Bytes ReadWholeFile(const std::string& path) {
  PathInfo info = ExaminePath(path);
  if (info.exists && !info.regular) Fail(path + " is not a regular file");
  if (info.size > 0xFFFFFFFFull)
    Fail(path + " is larger than 4 GiB; such archives need Zip64, which the stub cannot read");
  FILE* file = OpenHostFile(path, "rb");
  if (!file) Fail("cannot open " + path + ": " + strerror(errno));
  Bytes bytes(size_t(info.size));
  size_t got = bytes.empty() ? 0 : fread(bytes.data(), 1, bytes.size(), file);
  // The size was taken before the file was opened. A short read means the file has shrunk since,
  // and a byte still left after it means it has grown; both are refused, so the buffer matches the
  // whole file.
  bool failed = got != bytes.size() || ferror(file) || fgetc(file) != EOF;
  fclose(file);
  if (failed) Fail("cannot read " + path);
  return bytes;
}

Bytes ReadFileHead(const std::string& path, size_t limit) {
  Bytes bytes(limit);
  FILE* file = OpenHostFile(path, "rb");
  if (!file) Fail("cannot open " + path + ": " + strerror(errno));
  size_t got = fread(bytes.data(), 1, bytes.size(), file);
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) Fail("cannot read " + path);
  bytes.resize(got);
  return bytes;
}

Bytes ReadFileRange(const std::string& path, uint64_t offset, size_t count) {
  Bytes bytes(count);
  FILE* file = OpenHostFile(path, "rb");
  if (!file) Fail("cannot open " + path + ": " + strerror(errno));
  bool failed = !SeekHostFile(file, offset);
  size_t got = failed ? 0 : fread(bytes.data(), 1, bytes.size(), file);
  failed = failed || ferror(file) != 0;
  fclose(file);
  if (failed) Fail("cannot read " + path);
  bytes.resize(got);
  return bytes;
}

std::string Hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace mksfx
