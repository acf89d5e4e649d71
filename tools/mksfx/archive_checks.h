// What the builder checks in a parsed archive before it writes an image:
// names the stub would refuse and the data of every unencrypted entry.
#ifndef MKSFX_ARCHIVE_CHECKS_H
#define MKSFX_ARCHIVE_CHECKS_H

#include "mksfx/bytes.h"
#include "mksfx/zip_input.h"

namespace mksfx {

// Refuses the first entry whose name the stub would refuse, naming it.
void CheckEntryNames(const SourceArchive& archive);

// Inflates (or reads) every unencrypted entry and compares size and CRC;
// refuses the first damaged one, naming it.
void CheckArchiveData(const SourceArchive& archive, const Bytes& file);

}  // namespace mksfx

#endif
