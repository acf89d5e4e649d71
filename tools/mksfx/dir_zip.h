// Zipping a folder: raw Deflate at level 9 (stored where that does not
// shrink), '/' separators, folders as entries, DOS times from the
// modification times taken in UTC, entries sorted by name. The same folder
// always gives the same bytes.
#ifndef MKSFX_DIR_ZIP_H
#define MKSFX_DIR_ZIP_H

#include <string>

#include "mksfx/bytes.h"

namespace mksfx {

Bytes ZipDirectory(const std::string& root);

}  // namespace mksfx

#endif
