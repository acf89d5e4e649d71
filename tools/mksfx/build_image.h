// Putting an image together: stub, header strings, archive, section header,
// configuration block and, last, the stub checksum.
#ifndef MKSFX_BUILD_IMAGE_H
#define MKSFX_BUILD_IMAGE_H

#include <stdint.h>

#include "mksfx/bytes.h"
#include "mksfx/sfx_layout.h"
#include "mksfx/zip_input.h"

namespace mksfx {

struct ImageOptions {
  HeaderStrings strings;
  uint32_t flags = 0;
  bool checksum = true;  // false: stubCrc stays 0
};

// `archiveFile` holds the input archive that `archive` was parsed from.
Bytes BuildImage(const Bytes& stub, const SourceArchive& archive, const Bytes& archiveFile,
                 const ImageOptions& options);

}  // namespace mksfx

#endif
