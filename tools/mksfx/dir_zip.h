// Zipping a folder: raw Deflate at level 9 (stored where that does not
// shrink), '/' separators, folders as entries, names in UTF-8 (marked so),
// entries sorted by name, DOS times from the modification times in local
// time as Info-ZIP stores them. With SOURCE_DATE_EPOCH set, times after it
// are clamped to it and taken in UTC, so that the same folder gives the
// same bytes on any machine.
#ifndef MKSFX_DIR_ZIP_H
#define MKSFX_DIR_ZIP_H

#include <stdint.h>

#include <string>

#include "mksfx/bytes.h"

namespace mksfx {

struct FolderTimes {
  bool reproducible = false;  // SOURCE_DATE_EPOCH is set
  int64_t latest = 0;         // its value
};

Bytes ZipDirectory(const std::string& root, const FolderTimes& times);

}  // namespace mksfx

#endif
