// The data of every unencrypted entry, checked before an image is written.
#ifndef MKSFX_ARCHIVE_CHECKS_H
#define MKSFX_ARCHIVE_CHECKS_H

#include "mksfx/bytes.h"
#include "mksfx/zip_input.h"

namespace mksfx {

// Inflates (or reads) every unencrypted entry and compares size and CRC;
// refuses the first damaged one, naming it. Shows progress while it works.
void CheckArchiveData(const SourceArchive& archive, const Bytes& file);

}  // namespace mksfx

#endif
