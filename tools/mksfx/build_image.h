// Putting an image together: stub, header strings, archive as plain data
// after the stub's last section, configuration block and, last, the stub
// checksum.
#ifndef MKSFX_BUILD_IMAGE_H
#define MKSFX_BUILD_IMAGE_H

#include <stdint.h>

#include "mksfx/bytes.h"
#include "mksfx/pe_image.h"
#include "mksfx/sfx_layout.h"
#include "mksfx/zip_input.h"

namespace mksfx {

// The stub seeks from the start of the file with a signed 32-bit offset, so
// the end record it looks for must start at or before this byte.
enum : uint32_t { SFX_FARTHEST_SEEK = 0x7FFFFFFF };

struct ImageOptions {
  HeaderStrings strings;
  uint32_t flags = 0;
  bool checksum = true;   // false: stubCrc stays 0
  uint16_t codePage = 0;  // of the header strings and of names without SFX_UTF8_NAMES
};

// The stub, checked and located, with the header strings behind it: how
// every image begins, a whole one or the first disk of a set. A set's
// image keeps room for its piece table between the stub and the strings.
struct ImageStart {
  Bytes bytes;  // stub, room for the piece table (zeros) and header area
  PeLayout layout;
  uint32_t config;      // offset of the configuration block
  uint32_t pieceTable;  // where the piece table goes
  uint16_t pieceCount;  // the entries it has room for; 0: no table
  uint32_t headerStart;
  uint32_t archiveStart;
};
ImageStart StartImage(const Bytes& stub, const HeaderStrings& strings, uint16_t pieceCount = 0);

struct ImageFields {
  uint32_t endRecordOffset;  // 0: the stub does not test the end record
  uint32_t totalUncompressed;
  uint16_t setPieces = 0;  // a set's mark for copies of it (span_set.h)
  uint32_t setMark = 0;
  std::vector<SetPiece> pieces = {};  // a set's piece table, as many as StartImage left room for
};
// Fills in the configuration block, the stub checksum and the PE checksum.
// The section table stays the stub's: the loader neither maps nor reads what
// follows it.
void FinishImage(Bytes& image, const ImageStart& start, const ImageFields& fields,
                 const ImageOptions& options);

// Refuses an end record at `offset` that the stub could not seek to; with
// `atLeast`, the offset is the least it could be, from the end records.
void CheckStubReaches(uint64_t endRecordOffset, bool atLeast = false);

// `archiveFile` holds the input archive that `archive` was parsed from.
Bytes BuildImage(const Bytes& stub, const SourceArchive& archive, const Bytes& archiveFile,
                 const ImageOptions& options);
// The same image, or an empty one when it would take more than `sizeLimit`
// bytes; nothing is refused for its size then.
Bytes BuildImageUpTo(const Bytes& stub, const SourceArchive& archive, const Bytes& archiveFile,
                     const ImageOptions& options, uint64_t sizeLimit);

}  // namespace mksfx

#endif
