// The stub's record walk over a finished image, done by the builder: local
// headers in file order from archiveStart, each entry's declared data (and
// its 16-byte descriptor) passed over, central headers passed over, the end
// record ends it. What this walk finds is what the stub extracts.
#ifndef MKSFX_RECORD_WALK_H
#define MKSFX_RECORD_WALK_H

#include <stdint.h>

#include <string>
#include <vector>

#include "core/zip_records.h"
#include "mksfx/bytes.h"

namespace mksfx {

struct WalkedEntry {
  uint32_t offset;  // of the local header's signature
  ZipLocalHeader header;
  std::string name;
  uint32_t dataOffset;
};

struct Walk {
  std::vector<WalkedEntry> entries;
  bool reachedEnd = false;
  uint32_t endRecord = 0;
  uint16_t commentLength = 0;
  std::string problem;  // why the walk stopped early
};

// `nameMax`: the longest stored name the stub takes from such an image
// (ZIP_UTF8_NAME_MAX for an image of UTF-8 names).
Walk WalkImage(const Bytes& image, uint32_t archiveStart, uint32_t nameMax = ZIP_NAME_MAX);

// The central directory as other tools read it: each header's local header
// offset and name, from the end record at `endRecord`.
struct CentralListing {
  struct Item {
    uint32_t localOffset;
    std::string name;
  };
  std::vector<Item> items;
  std::string problem;  // why it could not be read whole
};

CentralListing ReadCentralListing(const Bytes& image, uint32_t endRecord);

// Empty when the walk meets exactly the entries the central directory lists,
// at the same offsets and under the same names; else the first difference.
std::string CompareWalkWithCentral(const Walk& walk, const CentralListing& central);

}  // namespace mksfx

#endif
