// Byte buffers, little-endian fields, whole-file I/O and the error path shared
// by the builder's parts.
#ifndef MKSFX_BYTES_H
#define MKSFX_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace mksfx {

using Bytes = std::vector<uint8_t>;

// Every refusal travels to main() as one of these; the text is shown as is.
struct BuildError : std::runtime_error {
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] void Fail(const std::string& message);

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void Append16(Bytes& out, uint16_t v);
void Append32(Bytes& out, uint32_t v);
void AppendBytes(Bytes& out, const void* data, size_t size);

// True when [offset, offset + size) lies inside a buffer of `limit` bytes.
inline bool Fits(uint64_t offset, uint64_t size, uint64_t limit) {
  return offset <= limit && size <= limit - offset;
}

uint64_t RoundUp(uint64_t value, uint64_t alignment);

// Standard ZIP CRC-32 of a byte range.
uint32_t Crc32(const uint8_t* data, size_t size);

// Reads a whole file; refuses files over 4 GiB before reading them.
Bytes ReadWholeFile(const std::string& path);
// The first `limit` bytes of a file (fewer when it is shorter).
Bytes ReadFileHead(const std::string& path, size_t limit);
// `count` bytes of a file from `offset`; fewer when it ends first.
Bytes ReadFileRange(const std::string& path, uint64_t offset, size_t count);

std::string Hex32(uint32_t value);

}  // namespace mksfx

#endif
