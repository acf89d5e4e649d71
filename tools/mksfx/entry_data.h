// Checking one entry's data the way the stub will meet it: stored bytes or
// one Deflate stream that fills exactly the declared compressed size and
// gives the declared size and CRC.
#ifndef MKSFX_ENTRY_DATA_H
#define MKSFX_ENTRY_DATA_H

#include <stdint.h>

#include <string>

namespace mksfx {

struct EntryFacts {
  uint16_t method;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  bool crcKnown = true;  // false: an AE-2 entry's data, which the MAC vouches for instead
};

// Reports the bytes inflated so far, for a progress display.
typedef void (*DataProgress)(uint64_t bytesDone, void* context);

// An empty text when the data holds; else what is wrong. `data` holds
// `facts.compressedSize` bytes of unencrypted data.
std::string CheckEntryData(const uint8_t* data, const EntryFacts& facts,
                           DataProgress progress = nullptr, void* context = nullptr);

}  // namespace mksfx

#endif
