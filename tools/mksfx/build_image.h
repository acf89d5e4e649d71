// Putting an image together: stub, header strings, archive, section header,
// configuration block and, last, the stub checksum.
#ifndef MKSFX_BUILD_IMAGE_H
#define MKSFX_BUILD_IMAGE_H

#include <stdint.h>

#include "mksfx/bytes.h"
#include "mksfx/pe_image.h"
#include "mksfx/sfx_layout.h"
#include "mksfx/zip_input.h"

namespace mksfx {

struct ImageOptions {
  HeaderStrings strings;
  uint32_t flags = 0;
  bool checksum = true;  // false: stubCrc stays 0
};

// The stub, checked and located, with the header strings behind it: how
// every image begins, a whole one or the first disk of a set.
struct ImageStart {
  Bytes bytes;  // stub and header area
  PeLayout layout;
  uint32_t config;  // offset of the configuration block
  uint32_t headerStart;
  uint32_t archiveStart;
};
ImageStart StartImage(const Bytes& stub, const HeaderStrings& strings);

struct ImageFields {
  uint32_t endRecordOffset;  // 0: the stub does not test the end record
  uint32_t totalUncompressed;
};
// Adds the archive section over `sectionSize` bytes from headerStart (a
// multiple of 512 within the file, or 0), fills in the configuration block and,
// last, the stub checksum.
void FinishImage(Bytes& image, const ImageStart& start, uint32_t sectionSize, const ImageFields& fields,
                 const ImageOptions& options);

// `archiveFile` holds the input archive that `archive` was parsed from.
Bytes BuildImage(const Bytes& stub, const SourceArchive& archive, const Bytes& archiveFile,
                 const ImageOptions& options);

}  // namespace mksfx

#endif
