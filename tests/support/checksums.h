// The checksums the tests compute independently of the code under test:
// ZIP's CRC-32 (zlib's), one step of its register as traditional encryption
// uses it, and the stub checksum as the builder writes it.
#ifndef SFX_TESTS_SUPPORT_CHECKSUMS_H
#define SFX_TESTS_SUPPORT_CHECKSUMS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace checksums {

uint32_t Crc32(const uint8_t* bytes, size_t count);
// The CRC register after one more byte (no pre- or post-inversion).
uint32_t CrcStep(uint32_t reg, uint8_t byte);

// Where the configuration block starts in `image`, or -1: the first copy
// of its signature.
long FindConfig(const std::vector<uint8_t>& image);
// The stub checksum of `image` with its configuration block at `config`:
// CRC-32 of the bytes before the archive with the checksum field counted as
// zero, from the start of the file or, when the flags say so, from the end
// of the PE headers, and with the fields signing rewrites counted as zero
// when the flags say so. 0 when the block's offsets do not fit the image.
uint32_t StubChecksum(const std::vector<uint8_t>& image, size_t config);
// Writes StubChecksum into the block's field; returns it.
uint32_t ResealStubChecksum(std::vector<uint8_t>* image, size_t config);

}  // namespace checksums

#endif
