/*
 * Judges one entry's unencrypted data against its declared sizes and CRC, giving text for the
 * first thing that fails. CheckEntryData chooses by compression method: stored bytes go straight
 * to the CRC, while a Deflate stream is inflated piece by piece in CheckDeflate, which keeps only
 * a running count and CRC. Both paths end in CrcProblem, which accepts any CRC when the facts mark
 * it as not known.
 */
#include "mksfx/entry_data.h"

#include <string.h>
#include <zlib.h>

#include "core/zip_records.h"
#include "mksfx/bytes.h"

namespace mksfx {

namespace {

enum { INFLATE_CHUNK = 65536 };

std::string CrcProblem(uint32_t crc, const EntryFacts& facts) {
  uint32_t declared = facts.crc32;
  if (crc == declared || !facts.crcKnown) return "";
  return "CRC " + Hex32(crc) + ", header says " + Hex32(declared);
}

// The stream must end exactly where the declared data ends: bytes after its
// end would be read as records by a reader that stops with the stream.
std::string CheckDeflate(const uint8_t* data, const EntryFacts& facts, DataProgress progress,
                         void* context) {
  z_stream z;
  // Zeroed allocator fields make zlib use its own allocator; the negative window size selects a
  // bare Deflate stream, without zlib header or trailer.
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) != Z_OK) return "zlib failed to start";
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = facts.compressedSize;
  uint8_t chunk[INFLATE_CHUNK];
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t count = 0;
  int result;
  // Each chunk overwrites the one before. A stream that outgrows its declared size is given up
  // early: with 10 bytes declared, a full first chunk of 65536 ends the loop.
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    size_t produced = sizeof chunk - z.avail_out;
    crc = crc32(crc, chunk, uInt(produced));
    count += produced;
    if (progress && produced > 0) progress(count, context);
  } while (result == Z_OK && count <= facts.uncompressedSize &&
           (z.avail_in > 0 || z.avail_out == 0));
  uInt left = z.avail_in;
  inflateEnd(&z);
  if (count > facts.uncompressedSize)
    return "it inflates to more than the " + std::to_string(facts.uncompressedSize) +
           " bytes its header declares";
  // The result is still Z_OK here when the input ran out before the stream's end.
  if (result != Z_STREAM_END) return "the Deflate data is damaged or cut short";
  if (left != 0)
    return std::to_string(left) +
           " bytes of its declared data follow the end of its Deflate stream";
  if (count != facts.uncompressedSize)
    return std::to_string(count) + " bytes inflated, header says " +
           std::to_string(facts.uncompressedSize);
  return CrcProblem(uint32_t(crc), facts);
}

}  // namespace

std::string CheckEntryData(const uint8_t* data, const EntryFacts& facts, DataProgress progress,
                           void* context) {
  if (facts.method == ZIP_METHOD_STORED) {
    if (facts.compressedSize != facts.uncompressedSize) return "stored sizes differ";
    // With equal sizes, compressedSize covers the whole content.
    std::string problem = CrcProblem(Crc32(data, facts.compressedSize), facts);
    if (progress) progress(facts.compressedSize, context);
    return problem;
  }
  if (facts.method != ZIP_METHOD_DEFLATE) {
    if (facts.compressedSize == 0 && facts.uncompressedSize == 0) return "";
    return "compression method " + std::to_string(facts.method) + " cannot be extracted";
  }
  // No data at all: the stub inflates nothing and compares the CRC of nothing.
  if (facts.compressedSize == 0)
    return facts.uncompressedSize == 0 ? CrcProblem(0, facts) : "no Deflate data";
  return CheckDeflate(data, facts, progress, context);
}

}  // namespace mksfx
