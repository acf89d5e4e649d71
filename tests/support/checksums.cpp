#include "support/checksums.h"

#include <stddef.h>
#include <string.h>
#include <zlib.h>

#include "core/config.h"

namespace checksums {
namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}

const size_t kPeOffsetField = 60;  // e_lfanew in the DOS header

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt at a time.
  while (count > 0) {
    // Feeding the previous result back in chains the parts, so the split does not change the
    // checksum.
    uInt part = count > 0x40000000u ? 0x40000000u : (uInt)count;
    crc = crc32(crc, bytes, part);
    bytes += part;
    count -= part;
  }
  return (uint32_t)crc;
}

uint32_t CrcStep(uint32_t reg, uint8_t byte) {
  // zlib inverts the register on entry and on exit; the two XORs cancel that and leave the bare
  // register step.
  return (uint32_t)crc32(reg ^ 0xFFFFFFFFu, &byte, 1) ^ 0xFFFFFFFFu;
}

long FindConfig(const std::vector<uint8_t>& image) {
  const size_t length = sizeof SFX_CONFIG_SIGNATURE - 1;
  for (size_t p = 0; p + length <= image.size(); p++)
    if (memcmp(&image[p], SFX_CONFIG_SIGNATURE, length) == 0) return (long)p;
  return -1;
}

uint32_t StubChecksum(const std::vector<uint8_t>& image, size_t config) {
  if (config + sizeof(SfxConfig) > image.size()) return 0;
  uint32_t end = Get32(image, config + offsetof(SfxConfig, archiveStart));
  uint32_t flags = Get32(image, config + offsetof(SfxConfig, flags));
  uint32_t start = 0;
  if (flags & SFX_CRC_AFTER_PE_HEADERS) start = Get32(image, kPeOffsetField) + SFX_PE_HEADERS_SIZE;
  if (start >= end || end > image.size()) return 0;
  std::vector<uint8_t> covered(image.begin() + start, image.begin() + end);
  auto clear = [&](size_t at, size_t size) {
    for (size_t i = at; i < at + size; i++)
      if (i >= start && i < end) covered[i - start] = 0;
  };
  clear(config + offsetof(SfxConfig, stubCrc), 4);
  if (flags & SFX_CRC_SKIPS_SIGNING_FIELDS) {
    // The PE checksum and the certificate-table entry count as zero.
    size_t pe = Get32(image, kPeOffsetField);
    if (pe + SFX_PE32_SECURITY_ENTRY_AT + SFX_PE32_PLUS_EXTRA <= end) {
      clear(pe + SFX_PE_CHECKSUM_AT, SFX_PE_CHECKSUM_SIZE);
      bool plus = (image[pe + SFX_PE_MAGIC_AT] | image[pe + SFX_PE_MAGIC_AT + 1] << 8) ==
                  SFX_PE_MAGIC_PE32_PLUS;
      size_t extra = plus ? SFX_PE32_PLUS_EXTRA : 0;
      if (Get32(image, pe + SFX_PE32_DIRECTORY_COUNT_AT + extra) > SFX_PE_SECURITY_DIRECTORY)
        clear(pe + SFX_PE32_SECURITY_ENTRY_AT + extra, SFX_PE_SECURITY_ENTRY_SIZE);
    }
  }
  return Crc32(covered.data(), covered.size());
}

uint32_t ResealStubChecksum(std::vector<uint8_t>* image, size_t config) {
  uint32_t crc = StubChecksum(*image, config);
  size_t field = config + offsetof(SfxConfig, stubCrc);
  if (field + 4 <= image->size())
    for (int i = 0; i < 4; i++) (*image)[field + i] = (uint8_t)(crc >> (8 * i));
  return crc;
}

}  // namespace checksums
